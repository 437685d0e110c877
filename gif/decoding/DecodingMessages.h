// The fixed messages of the GIF reader and the LZW decoder ("Premature end of data" is the
// model's GIFMessages::kPrematureEnd).
#pragma once

namespace DecodingMessages {
inline constexpr const char* kInvalidSignature = "Invalid GIF signature";
inline constexpr const char* kUnknownExtension = "Unknown extension type";
inline constexpr const char* kUnsupportedAppBlockSize =
    "Unsupported Application Extension block size";
inline constexpr const char* kInvalidData = "Invalid GIF data";
inline constexpr const char* kCircularEntry = "Circular decoder table entry";
inline constexpr const char* kInvalidCodeSize = "Invalid LZW code size";
inline constexpr const char* kBitBufferUnderRun = "Decoder bit buffer under-run";
inline constexpr const char* kUnknownBlockType = "Unknown GIF block type";
inline constexpr const char* kInvalidIntroducer = "Invalid extension introducer";
inline constexpr const char* kExtensionMismatch =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* kInvalidTrailer = "Invalid Image trailer";
inline constexpr const char* kLoading = "Loading...";
}  // namespace DecodingMessages
