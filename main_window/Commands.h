// The window's command table: each command's caption, hint, shortcut, picture, enabled rule and
// handler, in list order.
#pragma once

#include <QKeySequence>
#include <array>
#include <cstdint>
#include <string>

#include "main_window/Main.h"

/// A shortcut stored as 16384 (Ctrl) + the letter's code; 0 is none.
using TShortCut = std::int32_t;
inline constexpr TShortCut kCtrl = 16384;
[[nodiscard]] constexpr TShortCut CtrlKey(char letter) { return kCtrl + letter; }

/// When a command is enabled.
enum class TEnabledWhen : std::uint8_t {
    Always,        ///< Open and Exit
    PictureShown,  ///< the picture commands, from an Open to a Close
    Selection,     ///< Save: a finished selection on the shown picture
};

/// One command of the action list.
struct TCommand {
    QAction* TMainFormComponents::*Action;  ///< where the window keeps it
    const char* Name;                       ///< component name (FileOpen1, ZoomIn ...)
    const char* Category;                   ///< "Image", "File" or "Options"
    const char* Caption;  ///< the action's own caption (not shown: menu items have theirs)
    const char* Hint;     ///< "short|long"; empty for none
    TShortCut ShortCut;
    int ImageIndex;  ///< picture in the image list, -1 for none
    TEnabledWhen EnabledWhen;
    bool Checkable;                ///< the handler sets the checked state (Ruler)
    void (TMainForm::*Handler)();  ///< nullptr: the command does nothing
    /// Further keys that run the command, in Qt's portable text separated by "; ".
    const char* MoreKeys = "";
};

/// The commands in list order.
[[nodiscard]] const std::array<TCommand, 14>& Commands();

/// The key of a shortcut (none for 0).
[[nodiscard]] QKeySequence KeyOf(TShortCut shortCut);
/// Every key of a command: its shortcut first (when it has one), then its further keys.
[[nodiscard]] QList<QKeySequence> KeysOf(const TCommand& command);
/// The part of a hint before its "|" (the whole hint when it has none): the tool tip.
[[nodiscard]] std::string GetShortHint(const std::string& hint);
/// The part after the "|" (the whole hint when it has none): the status bar text.
[[nodiscard]] std::string GetLongHint(const std::string& hint);
