// The fixture of the window tests of Save As, dropped files, Copy and cancelled drags: the main
// window fixture, with pictures of a pattern (so that every section differs from the next), a
// second window of its own, and keys as the keyboard delivers them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <memory>
#include <string>

#include "main_window/Main.h"
#include "platform/graphics/Bitmap.h"
#include "platform/os/RegIniFile.h"
#include "tests/main_window/MainFormTestSupport.h"

class FormTest : public formtest::MainFormTest {
  protected:
    /// Creates and shows a 640 x 480 window.
    TMainForm& Start() { return formtest::MainFormTest::Start(); }

    /// Another window with dialogs of its own, sharing nothing with the first.
    std::unique_ptr<TMainForm> NewForm(formtest::FakeDialogs*& dialogs) {
        TFormServices services;
        auto owned = std::make_unique<formtest::FakeDialogs>();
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

    /// A key as the keyboard delivers it: to the widget that has the focus.
    void Key(Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr) target = FForm.get();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
};
