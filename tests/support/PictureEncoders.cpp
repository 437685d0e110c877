// Test pictures written by libpng and libjpeg.
#include "tests/support/PictureEncoders.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Builds PNG and JPEG files in memory for tests and changes them at byte level. EncodePNG lets
// libpng write through AppendPNG, which adds each piece to the vector registered as the I/O
// pointer; EncodeJPEG lets libjpeg fill a buffer that it allocates itself. For damaged PNG files,
// FindPNGChunk gives a chunk's offset, the caller changes the data there, and FixPNGChunkCrc makes
// the checksum match again. For rotated JPEG files, the result of ExifOrientationPayload is passed
// to WithApp1.
void AppendPNG(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A vector needs no flushing, but the function must exist: given null, libpng falls back to its
// default flush, which treats the I/O pointer as a FILE.
void FlushPNG(png_structp) {}

// libpng requires that its error handler does not return, and EncodePNG sets no jump target for
// it.
[[noreturn]] void FailPNG(png_structp, png_const_charp message) {
    // Test data only: the writer is given well-formed specs, so any error is a test bug.
    std::fprintf(stderr, "libpng: %s\n", message);
    std::abort();
}

std::uint32_t LoadU32BE(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
}

}  // namespace

std::vector<std::uint8_t> EncodePNG(const TPNGSpec& spec) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, FailPNG, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendPNG, FlushPNG);
    png_set_IHDR(png, info, spec.Width, spec.Height, spec.BitDepth, spec.ColorType,
                 spec.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes whole triples only: 7 bytes give two entries and the last byte is ignored.
    for (std::size_t i = 0; i + 2 < spec.Palette.size(); i += 3)
        palette.push_back({spec.Palette[i], spec.Palette[i + 1], spec.Palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_color_16 transparent{};
    // TransparentColor wins when PaletteAlpha is filled as well. It must hold one value for grey
    // or three for true colour.
    if (spec.TransparentColor) {
        const std::vector<std::uint16_t>& c = *spec.TransparentColor;
        if (c.size() == 1) {
            transparent.gray = c[0];
        } else {
            transparent.red = c[0];
            transparent.green = c[1];
            transparent.blue = c[2];
        }
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    } else if (!spec.PaletteAlpha.empty()) {
        png_set_tRNS(png, info, spec.PaletteAlpha.data(),
                     static_cast<int>(spec.PaletteAlpha.size()), nullptr);
    }
    png_write_info(png, info);
    // libpng derives the row size from the header fields set above: 5 grey pixels of 2 bits take
    // 10 bits, so 2 bytes.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (spec.Samples.size() != rowBytes * spec.Height)
        throw std::logic_error("PNG samples do not match the size: " +
                               std::to_string(spec.Samples.size()));
    std::vector<png_bytep> rows(spec.Height);
    for (std::uint32_t y = 0; y < spec.Height; ++y)
        rows[y] = const_cast<png_bytep>(spec.Samples.data() + y * rowBytes);
    // Needs pointers to all rows at once, because for an interlaced picture libpng goes over them
    // several times.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::size_t FindPNGChunk(const std::vector<std::uint8_t>& png, const char* type) {
    // Chunks after the 8-byte signature: length (u32, high byte first), type, data, CRC.
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
        // Length, type and CRC take 12 bytes beside the data. IHDR at offset 8 has 13 data bytes,
        // so the next chunk is at 33.
        at += 12 + LoadU32BE(&png[at]);
    }
    throw std::logic_error(std::string("no chunk ") + type);
}

// The offset is that of the length field, as FindPNGChunk returns it. For IHDR at 8 the CRC is
// written at 8 + 8 + 13 = 29, high byte first.
void FixPNGChunkCrc(std::vector<std::uint8_t>& png, std::size_t offset) {
    const std::uint32_t length = LoadU32BE(&png[offset]);
    // The CRC covers the type and the data.
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, &png[offset + 4], static_cast<uInt>(length + 4)));
    std::uint8_t* at = &png[offset + 8 + length];
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

std::vector<std::uint8_t> EncodeJPEG(const TBitmap& picture, int quality) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer of size 0 makes libjpeg allocate the memory, which the caller then has to
    // free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.Width());
    info.image_height = static_cast<JDIMENSION>(picture.Height());
    info.input_components = 3;
    // The rows hold blue, green, red; this colour space is an extension of libjpeg-turbo. It must
    // be set before jpeg_set_defaults, which picks the file's colour space from it.
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg takes non-const rows but only reads them.
        JSAMPROW row =
            const_cast<JSAMPROW>(picture.ScanLine(static_cast<std::int32_t>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer and size are final only after jpeg_finish_compress. Destroying the compressor
    // does not free the buffer.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

std::vector<std::uint8_t> WithApp1(const std::vector<std::uint8_t>& jpeg,
                                   const std::vector<std::uint8_t>& payload) {
    // APP1: FF E1, length (u16, high byte first, counting itself), payload.
    const std::size_t length = payload.size() + 2;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(jpeg.size() + length + 2);
    bytes.push_back(jpeg[0]);
    bytes.push_back(jpeg[1]);
    for (const std::size_t b : {std::size_t{0xFF}, std::size_t{0xE1}, length >> 8, length & 0xFF})
        bytes.push_back(static_cast<std::uint8_t>(b));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    bytes.insert(bytes.end(), jpeg.begin() + 2, jpeg.end());
    return bytes;
}

std::vector<std::uint8_t> ExifOrientationPayload(int orientation, bool bigEndian) {
    auto u16 = [&](std::uint16_t v) -> std::vector<std::uint8_t> {
        const auto hi = static_cast<std::uint8_t>(v >> 8);
        const auto lo = static_cast<std::uint8_t>(v & 0xFF);
        return bigEndian ? std::vector<std::uint8_t>{hi, lo} : std::vector<std::uint8_t>{lo, hi};
    };
    // Orders the halves as well as the bytes in them: 8 becomes 00 00 00 08 or 08 00 00 00.
    auto u32 = [&](std::uint32_t v) {
        std::vector<std::uint8_t> hi = u16(static_cast<std::uint16_t>(v >> 16));
        std::vector<std::uint8_t> lo = u16(static_cast<std::uint16_t>(v & 0xFFFF));
        if (bigEndian) {
            hi.insert(hi.end(), lo.begin(), lo.end());
            return hi;
        }
        lo.insert(lo.end(), hi.begin(), hi.end());
        return lo;
    };
    std::vector<std::uint8_t> bytes = {'E', 'x', 'i', 'f', 0, 0};
    auto add = [&](const std::vector<std::uint8_t>& part) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    };
    // TIFF header, then the first directory right after it at offset 8.
    add(bigEndian ? std::vector<std::uint8_t>{'M', 'M'} : std::vector<std::uint8_t>{'I', 'I'});
    add(u16(42));
    // Counted from the byte order mark, not from the Exif identifier in front of it.
    add(u32(8));
    // One entry: orientation, SHORT, count 1, the value in the first two of four bytes.
    add(u16(1));
    add(u16(0x0112));
    add(u16(3));
    add(u32(1));
    // Orientation 6 fills the four-byte field as 00 06 00 00 or 06 00 00 00; a SHORT sits at its
    // start in both byte orders.
    add(u16(static_cast<std::uint16_t>(orientation)));
    add(u16(0));
    // No next directory.
    add(u32(0));
    return bytes;
}
