// The fixed messages of frame rendering, the painter, the registration and the clipboard.
#pragma once

namespace DisplayMessages {
inline constexpr const char* kInvalidPixelCoordinates = "Invalid pixel coordinates";
inline constexpr const char* kRendering = "Rendering...";
inline constexpr const char* kClipboardStoreFailed = "Failed to store GIF on clipboard";
/// The picture format's description and the clipboard format's name.
inline constexpr const char* kFormatName = "GIF Image";
/// The file extension the format is registered for.
inline constexpr const char* kExtension = "GIF";
}  // namespace DisplayMessages
