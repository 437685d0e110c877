// The main window tests' fixture: the window on the offscreen platform with recording fakes
// for its dialogs and settings, and helpers that drive its actions and mouse events.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main_window/ImageView.h"
#include "main_window/Main.h"
#include "main_window/PaintBox.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/os/RegIniFile.h"
#include "platform/qt/Timer.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace formtest {

// Stands in for the user: a test queues the answers before it triggers a command and reads the
// recorded calls afterwards. An empty queue acts as a cancelled dialog.
class FakeDialogs : public TFormDialogs {
  public:
    std::optional<std::string> ExecuteOpenDialog(QWidget*, const std::string& filter,
                                                 const std::string& initialDir) override {
        // Counted before the queue is checked, so a test can tell a cancelled dialog from one that
        // was never asked for.
        ++OpenCalls;
        LastFilter = filter;
        LastInitialDir = initialDir;
        if (OpenResults.empty()) return std::nullopt;
        std::optional<std::string> result = OpenResults.front();
        OpenResults.pop_front();
        return result;
    }
    std::optional<std::string> ExecuteSaveDialog(QWidget*, const std::string& filter,
                                                 const std::string& initialDir,
                                                 const std::string& fileName) override {
        SaveCalls.push_back({filter, initialDir, fileName});
        if (SaveResults.empty()) return std::nullopt;
        std::optional<std::string> result = SaveResults.front();
        SaveResults.pop_front();
        return result;
    }
    void ShowMessage(QWidget*, const std::string& text, const std::string& caption) override {
        // The caption goes first although it is the second text argument: text "Done" with caption
        // "Info" is stored as "Info: Done".
        Messages.push_back(caption + ": " + text);
    }
    void ShowError(QWidget*, const std::string& message) override { Errors.push_back(message); }

    struct SaveCall {
        std::string Filter, InitialDir, FileName;
    };
    // Each call uses up one entry from the front. With "a.bmp" and then nullopt queued, the first
    // call returns "a.bmp" and the second nullopt, as does every later call until more is queued.
    std::deque<std::optional<std::string>> OpenResults;
    std::deque<std::optional<std::string>> SaveResults;
    std::vector<SaveCall> SaveCalls;
    int OpenCalls = 0;
    std::string LastFilter;
    std::string LastInitialDir;
    std::vector<std::string> Messages;
    std::vector<std::string> Errors;
};

// One settings key shared by every opening, as the registry is.
class SharedSettings : public TRegIniFile {
  public:
    explicit SharedSettings(std::shared_ptr<TMemoryRegIniFile> store) : FStore(std::move(store)) {}

  protected:
    std::optional<std::string> ReadValue(const std::string& section,
                                         const std::string& ident) override {
        return FStore->Peek(section, ident);
    }
    void WriteValue(const std::string& section, const std::string& ident,
                    const std::string& value) override {
        FStore->WriteString(section, ident, value);
    }

  private:
    // Shared ownership keeps the values alive when one opening is destroyed, so the next opening
    // still reads them.
    std::shared_ptr<TMemoryRegIniFile> FStore;
};

class MainFormTest : public testing::Test {
  protected:
    /// Creates and shows the window; the settings give it the outer size.
    TMainForm& Start(int width = 640, int height = 480, bool memorySettings = true) {
        // Only a size that differs from the default is stored: Start(800) writes WindowWidth and
        // leaves WindowHeight untouched. This comes before the window is built, so the values are
        // there whenever it first opens its settings.
        if (width != 640) FStore->WriteInteger("Tilbrook", "WindowWidth", width);
        if (height != 480) FStore->WriteInteger("Tilbrook", "WindowHeight", height);
        TFormServices services;
        auto dialogs = std::make_unique<FakeDialogs>();
        // The raw pointer has to be taken before the move, which leaves the local pointer null.
        // Ownership goes on to the window through the services; FDialogs only borrows.
        FDialogs = dialogs.get();
        services.Dialogs = std::move(dialogs);
        // The lambda holds its own share of the store, and each call wraps that same store in a
        // new object.
        if (memorySettings)
            services.OpenSettings = [store = FStore] {
                return std::make_unique<SharedSettings>(store);
            };
        // On a second Start, the new window is constructed before the assignment destroys the old
        // one.
        FForm = std::make_unique<TMainForm>(std::move(services));
        FForm->show();
        // Handles the events that showing the window has queued, before a test sends input.
        QCoreApplication::processEvents();
        return *FForm;
    }

    /// Writes a 24-bit bitmap file of one colour into the test folder.
    std::string Picture(const std::string& name, int width, int height,
                        TColor color = RGBColor(10, 20, 30)) {
        TBitmap bitmap(width, height, TPixelFormat::pf24bit);
        bitmap.Canvas().Brush.Color = color;
        bitmap.Canvas().FillRect(Rect(0, 0, width, height));
        const std::string path = FDir.File(name);
        bitmap.SaveToFile(path);
        return path;
    }

    /// Opens a file through the Open command and its (fake) dialog.
    void Open(const std::string& path) {
        // Queued before the trigger because the dialog may be asked for while trigger() runs.
        // Start must have been called, and any answer left over from earlier is used first.
        FDialogs->OpenResults.push_back(path);
        FForm->Components().FileOpen1->trigger();
    }

    // The position is relative to ScrollBox, and the event is delivered to it directly and
    // synchronously. `button` is the one that changed; `buttons` are those held after the change.
    void Mouse(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* box = FForm->Components().ScrollBox;
        QMouseEvent event(type, QPointF(x, y), QPointF(box->mapToGlobal(QPoint(x, y))), button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(box, &event);
    }
    void Press(int x, int y) {
        Mouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
    }
    // No button changes during a move, but the left one stays held, so this is a drag and not a
    // hover.
    void Move(int x, int y) { Mouse(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton); }
    void Release(int x, int y) {
        Mouse(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
    }
    /// A wheel turn over the scroll box's client area at (x, y).
    void Wheel(int x, int y, int delta, Qt::KeyboardModifiers modifiers) {
        // The event goes to the viewport, where a Qt scroll area receives its wheel input. The
        // delta is vertical, in eighths of a degree: 120 is one notch of a common mouse.
        QWidget* viewport = FForm->Components().ScrollBox1->viewport();
        QWheelEvent event(QPointF(x, y), QPointF(viewport->mapToGlobal(QPoint(x, y))), QPoint(),
                          QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
    // One move jumps straight to the end point, with no positions in between.
    void Drag(TPoint from, TPoint to) {
        Press(from.X, from.Y);
        Move(to.X, to.Y);
        Release(to.X, to.Y);
    }

    /// The commands that are enabled, in list order.
    std::vector<std::string> EnabledCommands() const {
        std::vector<std::string> names;
        // This order fixes the order of the result, so expected lists must follow it. Each name
        // has to match an action below the window, as the lookup is dereferenced at once.
        for (const char* name : {"FileOpen1", "FileSave1", "FileSaveAs1", "FileExit1", "ZoomIn",
                                 "ZoomNormal", "ZoomOut", "EditCopy", "puzzle6", "puzzle4",
                                 "puzzle2", "FileClose", "puzzle1", "rulers"})
            if (FForm->findChild<QAction*>(QString::fromUtf8(name))->isEnabled())
                names.push_back(name);
        return names;
    }

    // Members are destroyed in reverse order, so the window goes before the store and the folder.
    TempDir FDir;
    std::shared_ptr<TMemoryRegIniFile> FStore = std::make_shared<TMemoryRegIniFile>();
    // Null until Start runs.
    FakeDialogs* FDialogs = nullptr;
    std::unique_ptr<TMainForm> FForm;
};

// Keeps the relative order of EnabledCommands, leaving out FileOpen1 and FileSave1, so the vectors
// can be compared directly.
inline const std::vector<std::string> kPictureCommands = {
    "FileSaveAs1", "FileExit1", "ZoomIn",  "ZoomNormal", "ZoomOut", "EditCopy",
    "puzzle6",     "puzzle4",   "puzzle2", "FileClose",  "puzzle1", "rulers"};

// Works on a copy, so the constant stays unchanged. FileSave1 goes in second, right after
// FileOpen1, to match EnabledCommands: kPictureCommands with save set gives that method's full
// list.
inline std::vector<std::string> WithOpen(std::vector<std::string> names, bool save = false) {
    names.insert(names.begin(), "FileOpen1");
    if (save) names.insert(names.begin() + 1, "FileSave1");
    return names;
}

}  // namespace formtest
