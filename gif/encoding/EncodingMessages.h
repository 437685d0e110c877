// The fixed messages raised by the GIF writing side, defined once.
#pragma once

namespace EncodingMessages {
inline constexpr const char* kColorNotInColorTable = "Color not in color table";
inline constexpr const char* kUnsupportedVersion = "Unsupported GIF version";
inline constexpr const char* kInvalidStreamOperation = "Invalid stream operation";
inline constexpr const char* kInvalidReductionMethod = "Invalid reduction method";
inline constexpr const char* kSaving = "Saving...";
inline constexpr const char* kOptimizing = "Optimizing...";
}  // namespace EncodingMessages
