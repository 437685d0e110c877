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
    const QRect region = event->rect() & rect();
    if (region.isEmpty()) return;
    QPainter painter(this);
    painter.drawImage(region.topLeft(), RenderStretched(FPicture, size(), region));
}
