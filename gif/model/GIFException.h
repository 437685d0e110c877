// GIFException, the codec's error, and the model's fixed messages.
#pragma once

#include <string>

#include "platform/core/Exceptions.h"

/// The codec's error: an invalid graphic carrying one of the codec's English messages.
class GIFException : public EInvalidGraphic {
  public:
    using EInvalidGraphic::EInvalidGraphic;
};

/// Severity of every warning the codec reports.
inline constexpr int kGIFWarningSeverity = 1;

/// Messages of the document model, the colour tables, the import and the reduction.
namespace GIFMessages {
inline constexpr const char* kImageEmpty = "Image is empty";
inline constexpr const char* kWidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* kHeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* kExceedsScreen = "Image exceeds Logical Screen size";
inline constexpr const char* kNoColorTable = "No global or local color table defined";
inline constexpr const char* kUnsupportedObject = "Object type not supported for operation";
inline constexpr const char* kInvalidColorIndex = "Invalid color index";
inline constexpr const char* kColorTableOverflow = "Color table overflow";
inline constexpr const char* kColorTableEmpty = "Color table is empty";
inline constexpr const char* kPrematureEnd = "Premature end of data";
inline constexpr const char* kUnsupportedPixelFormat = "Unsupported PixelFormat";
inline constexpr const char* kInvalidDimensions = "Invalid image dimensions";
inline constexpr const char* kFrameOverPixelLimit = "Frame exceeds the pixel limit";
inline constexpr const char* kImageOverPixelLimit = "Image exceeds the pixel limit";
inline constexpr const char* kNoDIB = "Image has no DIB";
inline constexpr const char* kDIBAllocFailed = "Failed to allocate memory for GIF DIB";
}  // namespace GIFMessages
