// Outer bounds of top-level windows under a window manager.
#include "platform/qt/OuterBoundsKeeper.h"

#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// Every 10 ms for at most 5 s; the bounds must hold for 200 ms.
constexpr int kWatchInterval = 10;
constexpr int kWatchTicks = 500;
constexpr int kHeldTicks = 20;

}  // namespace

QMargins FrameMargins(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

QRect OuterBounds(const QWidget& window) {
    return window.geometry().marginsAdded(FrameMargins(window));
}

void SetOuterBounds(QWidget& window, const QRect& outer) {
    const QMargins frame = FrameMargins(window);
    window.setGeometry(outer.left() + frame.left(), outer.top() + frame.top(),
                       std::max(0, outer.width() - frame.left() - frame.right()),
                       std::max(0, outer.height() - frame.top() - frame.bottom()));
}

TOuterBoundsKeeper::TOuterBoundsKeeper(QWidget& window) : QObject(&window), FWindow(window) {
    FWatch.setInterval(kWatchInterval);
    QObject::connect(&FWatch, &QTimer::timeout, this, [this] { Check(); });
}

void TOuterBoundsKeeper::Keep(const QRect& outer) {
    FWanted = outer;
    FTicksLeft = kWatchTicks;
    FHeldTicks = 0;
    FWatch.start();
}

void TOuterBoundsKeeper::Stop() {
    FWanted.reset();
    FWatch.stop();
}

void TOuterBoundsKeeper::Check() {
    if (!FWanted || --FTicksLeft < 0) {
        Stop();
        return;
    }
    // The window manager shows the window once it has framed and placed it; bounds applied
    // before that may be overridden by its placement.
    const QWindow* handle = FWindow.windowHandle();
    if (handle == nullptr || !handle->isExposed() || FrameMargins(FWindow).isNull()) return;
    if (OuterBounds(FWindow) != *FWanted) {
        SetOuterBounds(FWindow, *FWanted);
        FHeldTicks = 0;
    } else if (++FHeldTicks >= kHeldTicks) {
        Stop();
    }
}
