// Reading the size a picture claims: the first header of each format the registry reads.
#include "platform/formats/PictureHeader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>

#include "platform/io/LittleEndian.h"

namespace {

constexpr std::size_t kProbeBytes = 30;
// A JPEG's frame header follows its tables and metadata; a file of more segments than this
// before it is not worth planning for.
constexpr int kMaxJPEGSegments = 4096;

std::uint16_t LoadU16BE(const std::uint8_t* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

std::uint32_t LoadU32BE(const std::uint8_t* at) {
    return (std::uint32_t{LoadU16BE(at)} << 16) | LoadU16BE(at + 2);
}

// Bitmap file header (14 bytes), then the info header: its size (u32 LE); a core header of
// 12 bytes has width, height (u16), planes and depth (u16); the others width, height (i32,
// a negative height for top-down rows), planes and depth (u16).
std::optional<TPictureHeader> BitmapHeader(const std::array<std::uint8_t, kProbeBytes>& b) {
    TPictureHeader header;
    if (LoadU32LE(&b[14]) == 12) {
        header.Width = LoadU16LE(&b[18]);
        header.Height = LoadU16LE(&b[20]);
        header.BitsPerPixel = LoadU16LE(&b[24]);
        return header;
    }
    header.Width = static_cast<std::int32_t>(LoadU32LE(&b[18]));
    header.Height = static_cast<std::int32_t>(LoadU32LE(&b[22]));
    header.BitsPerPixel = LoadU16LE(&b[28]);
    if (header.Width < 0) return std::nullopt;
    header.Height = std::llabs(header.Height);
    return header;
}

// Segments from the start marker on: FF, the marker, a length (u16 high byte first, counting
// itself) and the payload; a frame header (SOF0 to SOF15 but DHT, JPG and DAC) holds the
// precision, then height and width (u16 high byte first).
std::optional<TPictureHeader> JPEGHeader(TStream& stream) {
    std::int64_t at = 2;
    for (int segment = 0; segment < kMaxJPEGSegments; ++segment) {
        std::array<std::uint8_t, 9> b{};
        stream.SetPosition(at);
        if (stream.Read(b.data(), 4) != 4 || b[0] != 0xFF) return std::nullopt;
        const std::uint8_t marker = b[1];
        const std::uint16_t length = LoadU16BE(&b[2]);
        if (length < 2 || marker == 0xD9 || marker == 0xDA) return std::nullopt;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || stream.Read(&b[4], 5) != 5) return std::nullopt;
            TPictureHeader header;
            header.Height = LoadU16BE(&b[5]);
            header.Width = LoadU16BE(&b[7]);
            header.Progressive = (marker & 0x03) == 0x02;
            return header;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<TPictureHeader> ReadPictureHeader(TStream& stream) {
    std::array<std::uint8_t, kProbeBytes> b{};
    stream.SetPosition(0);
    const std::int64_t got = stream.Read(b.data(), static_cast<std::int64_t>(b.size()));
    if (got >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return JPEGHeader(stream);
    if (got < static_cast<std::int64_t>(b.size())) {
        // Only a GIF's logical screen comes early enough for a shorter file.
        if (got < 10 || !(b[0] == 'G' && b[1] == 'I' && b[2] == 'F')) return std::nullopt;
    }
    if (b[0] == 'B' && b[1] == 'M') return BitmapHeader(b);
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8') {
        // Signature and version (6 bytes), then the logical screen's width and height (u16 LE).
        TPictureHeader header;
        header.Width = LoadU16LE(&b[6]);
        header.Height = LoadU16LE(&b[8]);
        header.BitsPerPixel = 8;
        return header;
    }
    constexpr std::array<std::uint8_t, 8> kPNGSignature = {0x89, 'P',  'N',  'G',
                                                           '\r', '\n', 0x1A, '\n'};
    if (std::equal(kPNGSignature.begin(), kPNGSignature.end(), b.begin()) && b[12] == 'I' &&
        b[13] == 'H' && b[14] == 'D' && b[15] == 'R') {
        // Signature, the chunk's length and type, then width and height (u32 high byte first).
        TPictureHeader header;
        header.Width = LoadU32BE(&b[16]);
        header.Height = LoadU32BE(&b[20]);
        return header;
    }
    return std::nullopt;
}

std::optional<TPictureHeader> ReadPictureHeader(const std::string& fileName) {
    try {
        TFileStream stream(fileName, TFileMode::fmOpenRead);
        return ReadPictureHeader(stream);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
