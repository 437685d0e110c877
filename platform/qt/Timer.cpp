// The window timer: a precise Qt timer held to the desktop's minimum interval.
#include "platform/qt/Timer.h"

#include <algorithm>

TTimer::TTimer(QObject* parent) : QObject(parent) {
    // Precise, so a tick never comes before its interval is over (a coarse timer may be early).
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(std::max(FInterval, kMinimumInterval));
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
        if (OnTimer) OnTimer();
    });
}

void TTimer::SetEnabled(bool enabled) {
    if (!enabled)
        FTimer.stop();
    else if (!FTimer.isActive())
        FTimer.start();
}

void TTimer::SetInterval(int milliseconds) {
    FInterval = std::max(1, milliseconds);
    FTimer.setInterval(std::max(FInterval, kMinimumInterval));
}
