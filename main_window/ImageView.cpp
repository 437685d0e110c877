// Image view painting through the region renderer.
#include "main_window/ImageView.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/qt/QtImage.h"

TImageView::TImageView(QWidget* parent) : QWidget(parent) {}

TImageView::~TImageView() = default;

void TImageView::SetPicture(const TBitmap& picture) {
    FPicture.Assign(&picture);
    FHasPicture = true;
    // A picture covers the whole view, so nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent, !FPicture.Empty());
    update();
}

void TImageView::ClearPicture() {
    FPicture.Assign(nullptr);
    FHasPicture = false;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

void TImageView::paintEvent(QPaintEvent* event) {
    if (!FHasPicture || FPicture.Empty()) return;
    QPainter painter(this);
    // Each rectangle of the exposed region on its own: a moving selection outline exposes
    // thin strips, whose bounding box may be the whole window.
    for (const QRect& exposed : event->region()) {
        const QRect part = exposed & rect();
        if (!part.isEmpty())
            painter.drawImage(part.topLeft(), RenderStretched(FPicture, size(), part));
    }
}
