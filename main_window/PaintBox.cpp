// Paint box painting: the canvas image, then the focus rectangles inverted over what lies below.
#include "main_window/PaintBox.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>

namespace {

// Dotted like the desktop's focus rectangle: every other pixel of the outline.
bool OnDot(int x, int y) { return (x + y) % 2 == 0; }

void AddDots(QList<QPoint>& points, const TRect& r, const QRect& clip) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    const int right = r.Right - 1;
    const int bottom = r.Bottom - 1;
    auto row = [&](int y) {
        if (y < clip.top() || y > clip.bottom()) return;
        for (int x = std::max(r.Left, clip.left()); x <= std::min(right, clip.right()); ++x)
            if (OnDot(x, y)) points.push_back(QPoint(x, y));
    };
    // Each outline pixel exactly once: a pixel inverted twice would vanish.
    auto column = [&](int x) {
        if (x < clip.left() || x > clip.right()) return;
        for (int y = std::max(r.Top + 1, clip.top()); y <= std::min(bottom - 1, clip.bottom()); ++y)
            if (OnDot(x, y)) points.push_back(QPoint(x, y));
    };
    row(r.Top);
    if (bottom > r.Top) row(bottom);
    column(r.Left);
    if (right > r.Left) column(right);
}

}  // namespace

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {}

TPaintBox::~TPaintBox() = default;

void TPaintBox::DrawFocusRect(const TRect& rect) {
    const auto it = std::find(FFocusRects.begin(), FFocusRects.end(), rect);
    if (it != FFocusRects.end())
        FFocusRects.erase(it);
    else
        FFocusRects.push_back(rect);
    InvalidateOutline(rect);
}

QImage& TPaintBox::Canvas() {
    if (FCanvas.isNull() && width() > 0 && height() > 0) {
        FCanvas = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        FCanvas.fill(Qt::transparent);
    }
    return FCanvas;
}

void TPaintBox::ClearCanvas() {
    FFocusRects.clear();
    // An empty canvas and none look the same; none costs nothing.
    FCanvas = QImage();
    update();
}

void TPaintBox::InvalidateOutline(const TRect& r) {
    // Only the four edges change, which keeps a drag over a large view cheap.
    QRegion region;
    region += QRect(r.Left, r.Top, r.Width(), 1);
    region += QRect(r.Left, r.Bottom - 1, r.Width(), 1);
    region += QRect(r.Left, r.Top, 1, r.Height());
    region += QRect(r.Right - 1, r.Top, 1, r.Height());
    update(region);
}

void TPaintBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (!FCanvas.isNull()) painter.drawImage(event->rect(), FCanvas, event->rect());
    if (FFocusRects.empty()) return;
    QList<QPoint> points;
    for (const TRect& r : FFocusRects) {
        points.clear();
        AddDots(points, r, event->rect());
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(Qt::white, 0));
        painter.drawPoints(points.data(), static_cast<int>(points.size()));
    }
}

void TPaintBox::resizeEvent(QResizeEvent* event) {
    // Like a paint box on the screen, a resized box starts out empty.
    FCanvas = QImage();
    QWidget::resizeEvent(event);
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseDown) OnMouseDown(event->button(), event->buttons(), p.x(), p.y());
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseMove) OnMouseMove(event->buttons(), p.x(), p.y());
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseUp) OnMouseUp(event->button(), event->buttons(), p.x(), p.y());
}
