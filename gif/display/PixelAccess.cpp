// Checked access to a frame's pixel indices by row and by column.
#include "gif/display/DisplayMessages.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFSubImage.h"

std::uint8_t* TGIFSubImage::ScanlineAt(std::int32_t row) {
    if (row < 0 || row >= FrameHeight())
        throw GIFException(DisplayMessages::kInvalidPixelCoordinates);
    EnsurePixels();
    return PixelIndices() + static_cast<std::size_t>(row) * static_cast<std::size_t>(FrameWidth());
}

std::uint8_t TGIFSubImage::PixelAt(std::int32_t x, std::int32_t y) {
    if (x < 0 || x >= FrameWidth()) throw GIFException(DisplayMessages::kInvalidPixelCoordinates);
    return ScanlineAt(y)[x];
}
