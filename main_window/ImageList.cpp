// Simple 16 x 16 command pictures: folder, disk, zoom glass, grids, ruler, copy, close.
#include "main_window/ImageList.h"

#include <QPainter>
#include <QPixmap>

namespace {

// Paints the command pictures on demand from a few drawing helpers, so no image files are needed.
// CommandImage picks the drawing by index, and the command table and the menu code refer to
// pictures by the same numbers. Renumbering a case here means changing those users too.
constexpr int kSide = 16;

// The multiplication comes before the division to spread the rounding: three rows put lines at 1 +
// 14 / 3 = 5 and 1 + 28 / 3 = 10, two columns one at 8. A 1 by 1 grid draws just the frame.
void DrawGrid(QPainter& p, int columns, int rows) {
    p.setPen(QColor(0, 0, 128));
    p.setBrush(QColor(255, 255, 224));
    p.drawRect(1, 1, 13, 13);
    for (int c = 1; c < columns; ++c) p.drawLine(1 + 14 * c / columns, 1, 1 + 14 * c / columns, 14);
    for (int r = 1; r < rows; ++r) p.drawLine(1, 1 + 14 * r / rows, 14, 1 + 14 * r / rows);
}

void DrawDisk(QPainter& p, bool withPen) {
    p.setPen(Qt::black);
    p.setBrush(QColor(0, 64, 160));
    p.drawRect(1, 1, 13, 13);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(3, 9, 9, 5);
    if (withPen) {
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(9, 14, 15, 8);
    }
}

// The middle bar is drawn for every sign, so a negative sign gives a minus. A positive one adds
// the upright of a plus, and 0 adds a bar above and one below.
void DrawGlass(QPainter& p, int sign) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(10, 10, 14, 14);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(224, 240, 255));
    p.drawEllipse(QPointF(6.5, 6.5), 5, 5);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
    if (sign > 0) p.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
    if (sign == 0) {
        p.drawLine(QPointF(4, 4.5), QPointF(9, 4.5));
        p.drawLine(QPointF(4, 8.5), QPointF(9, 8.5));
    }
}

}  // namespace

QIcon CommandImage(int index) {
    // The count is an exclusive bound, so 27 is the last index let through. Gaps in the numbering
    // reach the default case and give a null icon as well.
    if (index < 0 || index >= kImageListCount) return QIcon();
    QPixmap pixmap(kSide, kSide);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    switch (index) {
        case 1:  // copy: two sheets
            p.setPen(Qt::black);
            p.setBrush(Qt::white);
            p.drawRect(1, 1, 8, 10);
            p.drawRect(6, 4, 8, 10);
            break;
        case 5:  // close: a red cross
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(192, 0, 0), 2.5));
            p.drawLine(3, 3, 12, 12);
            p.drawLine(12, 3, 3, 12);
            break;
        case 7:  // open: a folder
            p.setPen(Qt::black);
            p.setBrush(QColor(240, 200, 80));
            p.drawRect(1, 4, 13, 10);
            p.drawRect(1, 2, 5, 2);
            break;
        case 8:
        case 18:
            DrawDisk(p, false);
            break;
        case 19:
            DrawDisk(p, true);
            break;
        case 20:
            DrawGlass(p, -1);
            break;
        case 21:
            DrawGlass(p, 0);
            break;
        case 22:
            DrawGlass(p, 1);
            break;
        case 23:
            DrawGrid(p, 2, 3);
            break;
        case 24:
            DrawGrid(p, 2, 2);
            break;
        case 25:
            DrawGrid(p, 1, 2);
            break;
        case 26:
            DrawGrid(p, 1, 1);
            break;
        case 27:  // ruler: a strip with ticks
            p.setPen(Qt::black);
            p.setBrush(QColor(255, 255, 200));
            p.drawRect(0, 5, 15, 6);
            // Ticks fall at 2, 5, 8, 11 and 14; the even ones reach down to 9, the odd ones stop
            // at 7.
            for (int x = 2; x < 15; x += 3) p.drawLine(x, 5, x, x % 2 == 0 ? 9 : 7);
            break;
        default:
            return QIcon();
    }
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(pixmap);
}
