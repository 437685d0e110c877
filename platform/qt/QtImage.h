// Conversions between TBitmap and QImage, and the nearest-neighbour view of a bitmap region.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <memory>

class TBitmap;

/// A deep copy of the whole bitmap: indexed bitmaps become Format_Indexed8 with their colour
/// table, all others Format_RGB32.
[[nodiscard]] QImage ImageFromBitmap(const TBitmap& bitmap);

/// A new 24-bit bitmap with the image's pixels (alpha is dropped); nullptr for a null image.
[[nodiscard]] std::unique_ptr<TBitmap> BitmapFromImage(const QImage& image);

/// The part `region` of the bitmap stretched to viewSize, as Format_RGB32 of region's size:
/// view pixel (x, y) shows picture pixel (x * width / viewWidth, y * height / viewHeight), the
/// sampling of the canvas stretch. Only the region is converted, so the cost follows the
/// region's size, not the zoomed size. Parts of the region outside the view are black.
[[nodiscard]] QImage RenderStretched(const TBitmap& bitmap, QSize viewSize, QRect region);
