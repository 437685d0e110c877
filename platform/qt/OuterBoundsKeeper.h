// TOuterBoundsKeeper, which puts a top-level window's outer bounds (frame included) where they
// were asked to be once a window manager has framed it, and the outer bounds themselves.
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QTimer>
#include <optional>

class QWidget;

/// The frame the window manager puts around a top-level window, as the window system reports
/// it now; none before the window is framed or without a window manager. (The widget's own
/// copy, QWidget::frameGeometry, is refreshed only by move and resize events and is stale when
/// the frame changes after them, as it does when the window manager maximizes the window.)
[[nodiscard]] QMargins FrameMargins(const QWidget& window);
/// The window's inner bounds with its frame.
[[nodiscard]] QRect OuterBounds(const QWidget& window);
/// Sets the inner bounds so that the outer ones become outer, with the frame known now.
void SetOuterBounds(QWidget& window, const QRect& outer);

/// Keeps a window's outer bounds where they were asked to be while its window manager frames it.
/// A window manager frames a window only once it is mapped, and settles its geometry some time
/// after; until then outer and inner bounds look equal, and bounds applied before would put
/// the inside where the outside belongs. No event tells when the frame is there, so a watch
/// looks every few milliseconds: once the window is framed and shown it applies the bounds,
/// and applies them again while the window manager moves them, until they have held for a
/// while. Without a frame (no window manager) the watch ends after a few seconds and leaves
/// the window as it is.
class TOuterBoundsKeeper : public QObject {
  public:
    /// The window owns the keeper.
    explicit TOuterBoundsKeeper(QWidget& window);

    /// Starts keeping the window at outer.
    void Keep(const QRect& outer);
    /// Stops keeping them (the window is closing, or the user takes over).
    void Stop();
    [[nodiscard]] bool Keeping() const { return FWanted.has_value(); }

  private:
    void Check();

    QWidget& FWindow;
    QTimer FWatch;
    std::optional<QRect> FWanted;
    int FTicksLeft = 0;
    int FHeldTicks = 0;
};
