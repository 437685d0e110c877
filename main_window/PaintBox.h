// TPaintBox: a transparent drawing surface with mouse events and XOR focus rectangles.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/core/Types.h"

/// A paint box: what is drawn on its canvas stays until the canvas is cleared or the box is
/// resized; focus rectangles are inverted dotted outlines, so drawing one a second time
/// removes it. Both are kept as state and painted from it on every paint event. The canvas
/// exists only once something asks for it: a box that only carries outlines (the selection
/// over a zoomed picture) holds no pixels, however large it is.
class TPaintBox : public QWidget {
    Q_OBJECT
  public:
    explicit TPaintBox(QWidget* parent);
    ~TPaintBox() override;

    /// Inverts the dotted outline of rect (right and bottom exclusive); a second call with
    /// the same rectangle removes it again.
    void DrawFocusRect(const TRect& rect);
    /// Removes every focus rectangle and what the canvas holds (the box shows what lies
    /// beneath it), as a full repaint does.
    void ClearCanvas();
    /// The drawing surface of the box's size (transparent where nothing was drawn), made on
    /// first use; a null image while the box has no area.
    [[nodiscard]] QImage& Canvas();
    /// True while the box holds a canvas.
    [[nodiscard]] bool HasCanvas() const noexcept { return !FCanvas.isNull(); }
    /// Schedules a repaint after drawing on Canvas().
    void CanvasChanged() { update(); }
    /// The focus rectangles drawn now, in drawing order.
    [[nodiscard]] const std::vector<TRect>& FocusRects() const noexcept { return FFocusRects; }

    std::function<void(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y)> OnMouseDown;
    std::function<void(Qt::MouseButtons buttons, int x, int y)> OnMouseMove;
    std::function<void(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y)> OnMouseUp;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void InvalidateOutline(const TRect& rect);

    QImage FCanvas;
    std::vector<TRect> FFocusRects;
};
