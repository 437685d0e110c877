// The command table, and hint splitting.
#include "main_window/Commands.h"

namespace {

using C = TMainFormComponents;
using F = TMainForm;
using enum TEnabledWhen;

// Holds the window's commands as one constant table and turns a row's shortcut and hint into Qt
// keys, tool tip and status text. The form walks the table to enable each action and, for keypad
// keys, to trigger the first enabled one that carries the key, so row order matters there. The row
// count is part of the type here and in the header: a row removed without lowering it leaves an
// entry whose null Action the form would dereference.
const std::array<TCommand, 14> kCommands{{
    {&C::FileOpen1, "FileOpen1", "Image", "Ö&ffnen", "Open|Open Image", CtrlKey('O'), 7, Always,
     false, &F::FileOpen1Execute},
    {&C::FileSave1, "FileSave1", "File", "&Speichern", "Save|Save current Image", CtrlKey('S'), 8,
     Selection, false, &F::FileSave1Execute},
    {&C::FileSaveAs1, "FileSaveAs1", "File", "Speichern &unter...",
     "Save As|Save Image as new Filename", 0, -1, PictureShown, false, &F::FileSaveAs1Execute},
    {&C::FileExit1, "FileExit1", "File", "&Beenden", "Exit|Exit Program", 0, -1, Always, false,
     &F::FileExit1Execute},
    {&C::ZoomIn, "ZoomIn", "Image", "ZoomIn", "Zoom In|Zoom Into Image", CtrlKey('G'), 22,
     PictureShown, false, &F::ZoomInExecute, "Ctrl++; Ctrl+=; Num++"},
    {&C::ZoomNormal, "ZoomNormal", "Image", "ZoomNormal",
     "Original Size|Image is shown in original size", CtrlKey('O'), 21, PictureShown, false,
     &F::ZoomNormalExecute, "Ctrl+0"},
    {&C::ZoomOut, "ZoomOut", "Image", "ZoomOut", "Zoom Out|Zoom Out from Image", CtrlKey('K'), 20,
     PictureShown, false, &F::ZoomOutExecute, "Ctrl+-; Num+-"},
    {&C::EditCopy, "EditCopy", "Image", "EditCopy", "Copy| Copy Image into Clipboard", CtrlKey('C'),
     1, PictureShown, false, &F::EditCopyExecute},
    {&C::puzzle6, "puzzle6", "Options", "Sechsteilig",
     "Six-Sections|Image is fragmented into six-sections", 0, 23, PictureShown, false,
     &F::puzzle6Execute},
    {&C::puzzle4, "puzzle4", "Options", "Vierteilig",
     "Four-Sections|Image is fragmented into four-sections", 0, 24, PictureShown, false,
     &F::puzzle4Execute},
    {&C::puzzle2, "puzzle2", "Options", "Zweiteilig",
     "Two-Sections|Image is fragmented into two-sections", 0, 25, PictureShown, false,
     &F::puzzle2Execute},
    {&C::FileClose, "FileClose", "File", "Schließen", "", 0, 5, PictureShown, false,
     &F::FileCloseExecute},
    {&C::puzzle1, "puzzle1", "Options", "Einteilig",
     "One-Section|Image is fragmented into one-section", 0, 26, PictureShown, false,
     &F::puzzle1Execute},
    {&C::rulers, "rulers", "Options", "Lineal", "Ruler|show / hide Ruler", 0, 27, PictureShown,
     true, &F::rulersExecute},
}};

}  // namespace

const std::array<TCommand, 14>& Commands() { return kCommands; }

QKeySequence KeyOf(TShortCut shortCut) {
    if (shortCut == 0) return {};
    // Taking kCtrl off leaves the letter's code, which for capitals is also Qt's key code: 'O' is
    // stored as 16384 + 79 = 16463 and gives Ctrl with key 79.
    return QKeySequence(static_cast<int>(Qt::CTRL) | (shortCut - kCtrl));
}

QList<QKeySequence> KeysOf(const TCommand& command) {
    QList<QKeySequence> keys;
    // Without this test a command with no shortcut would get an empty sequence as its first key.
    // ZoomIn yields Ctrl+G, then Ctrl++, Ctrl+= and Num++.
    if (command.ShortCut != 0) keys.push_back(KeyOf(command.ShortCut));
    keys += QKeySequence::listFromString(QString::fromUtf8(command.MoreKeys));
    return keys;
}

std::string GetShortHint(const std::string& hint) {
    const std::size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(0, bar);
}

std::string GetLongHint(const std::string& hint) {
    const std::size_t bar = hint.find('|');
    // A bar at the very end is fine: substr accepts a start equal to the length and returns an
    // empty text. Blanks after the bar stay, so EditCopy's text begins with a space.
    return bar == std::string::npos ? hint : hint.substr(bar + 1);
}
