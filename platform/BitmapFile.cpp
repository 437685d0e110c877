// Windows bitmap file reader and writer (placeholder until the reader lands).
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"

void TBitmap::LoadFromStream(TStream&) { throw EInvalidGraphic(PlatformMessages::kInvalidBitmap); }

void TBitmap::SaveToStream(TStream&) {
    throw EInvalidGraphic(PlatformMessages::kInvalidBitmap);
}

void TBitmap::LoadFromClipboardFormat(TClipboardFormat, const std::vector<std::uint8_t>&,
                                      TPaletteHandle) {
    throw EInvalidGraphic(PlatformMessages::kInvalidBitmap);
}

void TBitmap::SaveToClipboardFormat(TClipboardFormat&, std::vector<std::uint8_t>&,
                                    TPaletteHandle&) {
    throw EInvalidGraphic(PlatformMessages::kInvalidBitmap);
}
