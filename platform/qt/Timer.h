// TTimer: the platform's window timer, with an interval, an enabled state and a tick event.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

/// A timer whose ticks arrive on the user-interface thread while it is enabled. Like the window
/// timers of the desktop the window was designed for, it never ticks more often than every
/// kMinimumInterval milliseconds, whatever its interval says; the interval is kept as set.
/// Disabled, with an interval of 1000 ms, when made.
class TTimer : public QObject {
  public:
    static constexpr int kMinimumInterval = 10;

    /// The parent owns the timer.
    explicit TTimer(QObject* parent);

    /// Starts or stops the ticks; enabling a running timer leaves it running as it is.
    void SetEnabled(bool enabled);
    [[nodiscard]] bool Enabled() const { return FTimer.isActive(); }
    /// The interval in milliseconds (at least 1); the ticks come every
    /// max(interval, kMinimumInterval) milliseconds.
    void SetInterval(int milliseconds);
    [[nodiscard]] int Interval() const noexcept { return FInterval; }

    /// Called on every tick.
    std::function<void()> OnTimer;

  private:
    QTimer FTimer;
    int FInterval = 1000;
};
