// Test pictures in the formats the picture registry reads: PNG files written by libpng, JPEG
// files written by libjpeg, Exif segments and PNG chunk surgery for damaged variants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/graphics/Bitmap.h"

/// A PNG file as libpng is asked to write it.
struct TPNGLayout {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    int ColorType = 0;  ///< PNG_COLOR_TYPE_*
    int BitDepth = 8;
    bool Interlaced = false;
    /// Packed rows, top first, each ceil(Width * channels * BitDepth / 8) bytes; 16-bit
    /// samples high byte first, as the file stores them.
    std::vector<std::uint8_t> Samples;
    /// Red, green, blue triples of a palette picture.
    std::vector<std::uint8_t> Palette;
    /// tRNS: alpha per palette entry, or for grey and true colour one sample value per
    /// channel (grey; or red, green, blue) that is transparent.
    std::vector<std::uint8_t> PaletteAlpha;
    std::optional<std::vector<std::uint16_t>> TransparentColor;
};

/// The PNG bytes of layout.
[[nodiscard]] std::vector<std::uint8_t> EncodePNG(const TPNGLayout& layout);

/// Offset of the first chunk of this type ("IHDR", "IDAT") in PNG bytes; throws when absent.
[[nodiscard]] std::size_t FindPNGChunk(const std::vector<std::uint8_t>& png, const char* type);
/// Recomputes the CRC of the chunk at offset after its data was changed.
void FixPNGChunkCrc(std::vector<std::uint8_t>& png, std::size_t offset);

/// JPEG bytes of a 24-bit bitmap written by libjpeg at the quality (0-100).
[[nodiscard]] std::vector<std::uint8_t> EncodeJPEG(const TBitmap& picture, int quality = 95);
/// The JPEG with an APP1 segment carrying payload inserted right after its start marker.
[[nodiscard]] std::vector<std::uint8_t> WithApp1(const std::vector<std::uint8_t>& jpeg,
                                                 const std::vector<std::uint8_t>& payload);
/// An Exif APP1 payload whose first directory holds just the orientation tag (a SHORT),
/// in the byte order asked for.
[[nodiscard]] std::vector<std::uint8_t> ExifOrientationPayload(int orientation, bool bigEndian);
