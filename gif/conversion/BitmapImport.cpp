// Importing bitmaps and other pictures into a frame (being written; not yet usable).
#include "gif/model/GIFException.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/Bitmap.h"

void TGIFSubImage::ImportBitmap(const TBitmap&) { throw GIFException(GIFMessages::kNotAvailable); }
void TGIFSubImage::ImportPicture(const TGraphic&) {
    throw GIFException(GIFMessages::kNotAvailable);
}
void TGIFSubImage::ApplyTransparencyMask(TBitmap&) {
    throw GIFException(GIFMessages::kNotAvailable);
}
void TGIFSubImage::ImportRows(TBitmap&, int) { throw GIFException(GIFMessages::kNotAvailable); }
TPaletteHandle TGIFImage::WebCubePalette() { throw GIFException(GIFMessages::kNotAvailable); }
