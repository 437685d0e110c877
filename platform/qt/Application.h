// TApplication: the application object with the default error box as the last line of defence.
#pragma once

#include <QApplication>

#include "platform/qt/ErrorBox.h"

/// The program's application object. Exceptions that escape an event handler despite the
/// handlers' own guards are caught in notify and shown in the default error box (or given to
/// OnException when set); the program goes on. While it exists, a cross-thread call queued by
/// a worker (Synchronize) wakes the event loop, which runs it; ProcessMessages handles Qt's
/// events; and the screen's depth comes from the primary screen.
class TApplication : public QApplication {
    Q_OBJECT
  public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    /// True once the application was asked to quit.
    [[nodiscard]] bool QuitRequested() const noexcept { return FQuitRequested; }

    /// Shows the error as the default error box does (or through OnException).
    void ShowException(const std::string& message);

    /// Replaces the error box, for tests; empty restores it.
    TErrorReporter OnException;

  protected:
    bool event(QEvent* event) override;

  private:
    bool FQuitRequested = false;
};
