// The window's command list: every action with its caption, hint, shortcut and picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>

/// A shortcut stored as 16384 (Ctrl) + the letter's code; 0 is none.
using TShortCut = std::int32_t;
inline constexpr TShortCut kCtrl = 16384;
[[nodiscard]] constexpr TShortCut CtrlKey(char letter) { return kCtrl + letter; }

/// One command of the action list.
struct TActionDef {
    const char* Name;      ///< component name (FileOpen1, ZoomIn ...)
    const char* Category;  ///< "Image", "File" or "Options"
    const char* Caption;   ///< the action's own caption (not shown: menu items have theirs)
    const char* Hint;      ///< "short|long"; empty for none
    TShortCut ShortCut;
    int ImageIndex;  ///< picture in the image list, -1 for none
    bool Enabled;    ///< state at start
};

/// The commands in list order.
inline constexpr std::array<TActionDef, 14> kActionDefs{{
    {"FileOpen1", "Image", "Ö&ffnen", "Open|Open Image", CtrlKey('O'), 7, true},
    {"FileSave1", "File", "&Speichern", "Save|Save current Image", CtrlKey('S'), 8, false},
    {"FileSaveAs1", "File", "Speichern &unter...", "Save As|Save Image as new Filename", 0, -1,
     false},
    {"FileExit1", "File", "&Beenden", "Exit|Exit Program", 0, -1, true},
    {"ZoomIn", "Image", "ZoomIn", "Zoom In|Zoom Into Image", CtrlKey('G'), 22, false},
    {"ZoomNormal", "Image", "ZoomNormal", "Original Size|Image is shown in original size",
     CtrlKey('O'), 21, false},
    {"ZoomOut", "Image", "ZoomOut", "Zoom Out|Zoom Out from Image", CtrlKey('K'), 20, false},
    {"EditCopy", "Image", "EditCopy", "Copy| Copy Image into Clipboard", CtrlKey('C'), 1, false},
    {"puzzle6", "Options", "Sechsteilig", "Six-Sections|Image is fragmented into six-sections", 0,
     23, false},
    {"puzzle4", "Options", "Vierteilig", "Four-Sections|Image is fragmented into four-sections", 0,
     24, false},
    {"puzzle2", "Options", "Zweiteilig", "Two-Sections|Image is fragmented into two-sections", 0,
     25, false},
    {"FileClose", "File", "Schließen", "", 0, 5, false},
    {"puzzle1", "Options", "Einteilig", "One-Section|Image is fragmented into one-section", 0, 26,
     false},
    {"rulers", "Options", "Lineal", "Ruler|show / hide Ruler", 0, 27, false},
}};

/// The part of a hint before its "|" (the whole hint when it has none): the tool tip.
[[nodiscard]] std::string GetShortHint(const std::string& hint);
/// The part after the "|" (the whole hint when it has none): the status bar text.
[[nodiscard]] std::string GetLongHint(const std::string& hint);
/// The definition of a command by name; throws std::out_of_range for an unknown name.
[[nodiscard]] const TActionDef& ActionDef(const std::string& name);
