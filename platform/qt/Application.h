// TApplication: the application object with the default error box as the last line of defence.
#pragma once

#include <QApplication>

#include "platform/qt/ErrorBox.h"

/// The program's application object. Exceptions that escape an event handler despite the
/// handlers' own guards are caught in notify and shown in the default error box (or given to
/// OnException when set); the program goes on.
class TApplication : public QApplication {
    Q_OBJECT
  public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    /// Shows the error as the default error box does (or through OnException).
    void ShowException(const std::string& message);

    /// Replaces the error box, for tests; empty restores it.
    TErrorReporter OnException;
};
