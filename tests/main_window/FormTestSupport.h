// A fixture for window tests: the main window with recording dialogs and in-memory settings,
// pictures written into a test folder, and the mouse and key events a user makes.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main_window/Main.h"
#include "main_window/PaintBox.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/os/RegIniFile.h"
#include "tests/support/TempDir.h"

/// Dialogs that answer from queues and record what they were asked and shown.
class RecordingDialogs : public TFormDialogs {
  public:
    std::optional<std::string> ExecuteOpenDialog(QWidget*, const std::string&,
                                                 const std::string&) override {
        return Next(OpenResults);
    }
    std::optional<std::string> ExecuteSaveDialog(QWidget*, const std::string& filter,
                                                 const std::string& initialDir,
                                                 const std::string& fileName) override {
        SaveCalls.push_back({filter, initialDir, fileName});
        return Next(SaveResults);
    }
    void ShowMessage(QWidget*, const std::string& text, const std::string& caption) override {
        Messages.push_back(caption + ": " + text);
    }
    void ShowError(QWidget*, const std::string& message) override { Errors.push_back(message); }

    struct SaveCall {
        std::string Filter, InitialDir, FileName;
    };
    std::deque<std::optional<std::string>> OpenResults;
    std::deque<std::optional<std::string>> SaveResults;
    std::vector<SaveCall> SaveCalls;
    std::vector<std::string> Messages;
    std::vector<std::string> Errors;

  private:
    static std::optional<std::string> Next(std::deque<std::optional<std::string>>& queue) {
        if (queue.empty()) return std::nullopt;
        std::optional<std::string> result = queue.front();
        queue.pop_front();
        return result;
    }
};

class FormTest : public testing::Test {
  protected:
    /// Creates and shows a 640 x 480 window.
    TMainForm& Start() { return *(FForm = NewForm(FDialogs)); }

    /// Another window with dialogs of its own, sharing nothing with the first.
    std::unique_ptr<TMainForm> NewForm(RecordingDialogs*& dialogs) {
        TFormServices services;
        auto owned = std::make_unique<RecordingDialogs>();
        dialogs = owned.get();
        services.Dialogs = std::move(owned);
        services.OpenSettings = [] { return std::make_unique<TMemoryRegIniFile>(); };
        auto form = std::make_unique<TMainForm>(std::move(services));
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    /// Writes a 24-bit bitmap file with a pattern, so every section differs from the next.
    std::string Picture(const std::string& name, int width, int height) {
        TBitmap bitmap(width, height, TPixelFormat::pf24bit);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = bitmap.ScanLine(y);
            for (int x = 0; x < width; ++x) {
                row[3 * x] = static_cast<std::uint8_t>(x * 5);
                row[3 * x + 1] = static_cast<std::uint8_t>(y * 3);
                row[3 * x + 2] = static_cast<std::uint8_t>((x / 16 + y / 16) * 40);
            }
        }
        const std::string path = FDir.File(name);
        bitmap.SaveToFile(path);
        return path;
    }

    /// Opens a file through the Open command and its dialog.
    void Open(const std::string& path) {
        FDialogs->OpenResults.push_back(path);
        FForm->Components().FileOpen1->trigger();
    }

    void Mouse(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* box = FForm->Components().ScrollBox;
        QMouseEvent event(type, QPointF(x, y), QPointF(box->mapToGlobal(QPoint(x, y))), button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(box, &event);
    }
    void Press(int x, int y) {
        Mouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
    }
    void Move(int x, int y) { Mouse(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton); }
    void Release(int x, int y) {
        Mouse(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
    }
    void Drag(TPoint from, TPoint to) {
        Press(from.X, from.Y);
        Move(to.X, to.Y);
        Release(to.X, to.Y);
    }
    /// A key as the keyboard delivers it: to the widget that has the focus.
    void Key(Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr) target = FForm.get();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }

    TempDir FDir;
    RecordingDialogs* FDialogs = nullptr;
    std::unique_ptr<TMainForm> FForm;
};
