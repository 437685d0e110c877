// The application object's event backstop, and the window system's side of the threads.
#include "platform/qt/Application.h"

#include <QEvent>
#include <QMetaObject>
#include <QScreen>

#include "platform/os/Screen.h"
#include "platform/os/Thread.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(kApplicationTitle));
    // Called on the worker that queued a call: posting an event is safe from any thread.
    SetWakeMainThread([this] {
        QMetaObject::invokeMethod(
            this, [] { CheckSynchronize(); }, Qt::QueuedConnection);
    });
    SetMessagePump([this] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return FQuitRequested;
    });
    SetScreenDepthQuery([] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return TScreenDepth{screen != nullptr ? screen->depth() : 24, 1};
    });
}

TApplication::~TApplication() {
    SetScreenDepthQuery(nullptr);
    SetMessagePump(nullptr);
    SetWakeMainThread(nullptr);
}

bool TApplication::event(QEvent* event) {
    // The quit itself goes on as usual; a waiting synchronous painter only needs to know.
    if (event->type() == QEvent::Quit) FQuitRequested = true;
    return QApplication::event(event);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunGuarded([&] { handled = QApplication::notify(receiver, event); },
               [this](const std::string& message) { ShowException(message); });
    return handled;
}

void TApplication::ShowException(const std::string& message) {
    if (OnException) {
        OnException(message);
        return;
    }
    ShowErrorBox(activeWindow(), message);
}
