// The icon: a landscape picture cut into a grid of two by three sections, the window's default
// grid, the sections pulled slightly apart.
#include "main_window/ProgramIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Drawn on a 256-unit square, scaled to the side asked for.
constexpr double kUnits = 256.0;
constexpr int kColumns = 2;
constexpr int kRows = 3;
constexpr double kMargin = 20.0;
constexpr double kGap = 10.0;
constexpr int kIconSides[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The landscape over the whole picture area: sky, sun, two hills.
void DrawLandscape(QPainter& p, const QRectF& area) {
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0.0, QColor(66, 133, 214));
    sky.setColorAt(0.6, QColor(170, 210, 245));
    p.fillRect(area, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 204, 51));
    p.drawEllipse(QPointF(area.left() + area.width() * 0.72, area.top() + area.height() * 0.22),
                  area.width() * 0.12, area.width() * 0.12);
    QPainterPath far;
    far.moveTo(area.left(), area.top() + area.height() * 0.62);
    far.quadTo(area.left() + area.width() * 0.35, area.top() + area.height() * 0.42, area.right(),
               area.top() + area.height() * 0.66);
    far.lineTo(area.bottomRight());
    far.lineTo(area.bottomLeft());
    p.setBrush(QColor(92, 160, 72));
    p.drawPath(far);
    QPainterPath near;
    near.moveTo(area.left(), area.top() + area.height() * 0.86);
    near.quadTo(area.left() + area.width() * 0.7, area.top() + area.height() * 0.62, area.right(),
                area.top() + area.height() * 0.8);
    near.lineTo(area.bottomRight());
    near.lineTo(area.bottomLeft());
    p.setBrush(QColor(52, 120, 48));
    p.drawPath(near);
}

}  // namespace

QImage ProgramIconImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / kUnits, side / kUnits);
    const QRectF picture(kMargin, kMargin, kUnits - 2 * kMargin, kUnits - 2 * kMargin);
    const double cellWidth = (picture.width() - (kColumns - 1) * kGap) / kColumns;
    const double cellHeight = (picture.height() - (kRows - 1) * kGap) / kRows;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const QRectF cell(picture.left() + column * (cellWidth + kGap),
                              picture.top() + row * (cellHeight + kGap), cellWidth, cellHeight);
            // Each section shows its part of the one landscape, moved with the section: the
            // landscape is drawn as if the sections touched, shifted by the gaps before it.
            p.save();
            p.setClipRect(cell);
            p.translate(column * kGap, row * kGap);
            DrawLandscape(p, QRectF(kMargin, kMargin, kColumns * cellWidth, kRows * cellHeight));
            p.restore();
            p.setPen(QPen(QColor(40, 40, 40), 4.0));
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell);
        }
    }
    p.end();
    return image;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int side : kIconSides) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(side)));
    return icon;
}
