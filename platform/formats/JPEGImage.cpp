// JPEG decoding through libjpeg, with its error exits turned into our exceptions.
#include "platform/formats/JPEGImage.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "platform/core/Exceptions.h"
#include "platform/io/LittleEndian.h"

// jpeglib.h needs FILE and size_t declared first; jerror.h names its messages.
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace {

// Exif orientation as the steps that turn the stored pixels upright: swap the axes, then
// mirror across the upright picture's width and height.
struct TOrientation {
    bool Transpose = false;
    bool MirrorX = false;
    bool MirrorY = false;
};

TOrientation OrientationSteps(int orientation) {
    switch (orientation) {
        case 2:
            return {false, true, false};
        case 3:
            return {false, true, true};
        case 4:
            return {false, false, true};
        case 5:
            return {true, false, false};
        case 6:
            return {true, true, false};
        case 7:
            return {true, true, true};
        case 8:
            return {true, false, true};
        default:
            return {};
    }
}

// Rows decoded ahead of a reordering placement: enough to fill whole cache lines of the
// upright rows a stored row is spread over.
constexpr JDIMENSION kBatchRows = 16;

// Everything the decoder touches lives here, in the caller's frame, so the longjmp out of
// libjpeg's error exit skips no destructor, and the destructor frees libjpeg's memory on
// every way out.
struct DecodeContext {
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Errors{};
    std::jmp_buf Jump{};
    bool Created = false;
    std::int64_t MaxPixels = 0;
    // libjpeg's own text of what stopped it; fixed storage, as the exits run inside libjpeg.
    std::array<char, JMSG_LENGTH_MAX> Message{};
    TOrientation Steps;
    std::vector<JSAMPLE> Row;
    std::vector<std::uint8_t> Batch;

    DecodeContext() = default;
    DecodeContext(const DecodeContext&) = delete;
    DecodeContext& operator=(const DecodeContext&) = delete;
    ~DecodeContext() {
        if (Created) jpeg_destroy_decompress(&Info);
    }
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
    auto* context = static_cast<DecodeContext*>(info->client_data);
    info->err->format_message(info, context->Message.data());
    std::longjmp(context->Jump, 1);
}

// libjpeg reports damage to the data as a warning and goes on: a file cut short is padded
// with grey, corrupt data decoded as whatever it gives. Such a picture is not the file's, so
// its warnings stop it as errors do; only notes about the header's metadata pass (an unknown
// JFIF revision or Adobe transform code), which leave the pixels as they are.
void EmitMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    const int code = info->err->msg_code;
    if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM) return;
    ErrorExit(info);
}

void CheckedSize(JDIMENSION width, JDIMENSION height, std::int64_t maxPixels) {
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    // libjpeg refuses these itself; a picture without pixels is never a bitmap.
    if (w == 0 || h == 0) throw EInvalidGraphic(JPEGMessages::kEmptyImage);
    // The budget before the size of the bitmap: both sizes are below 2^16, so the product
    // cannot overflow.
    if (w * h > static_cast<std::uint64_t>(std::max<std::int64_t>(maxPixels, 0)))
        throw EOutOfResources(PlatformMessages::kPictureOverPixelLimit);
    if (w > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
        h > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
        RowBytes(static_cast<std::int64_t>(w), 24) > TBitmap::kMaxPixelBytes / h)
        throw EOutOfResources(PlatformMessages::kOutOfResources);
}

// CMYK files from print tools store inverted ink values (Adobe); the product of the ink's
// complement with the key's gives the screen colour.
void StoreCMYKRow(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
        auto ink = [&](int i) { return inverted ? in[i] : static_cast<JSAMPLE>(255 - in[i]); };
        const unsigned k = ink(3);
        out[0] = static_cast<std::uint8_t>(ink(2) * k / 255);
        out[1] = static_cast<std::uint8_t>(ink(1) * k / 255);
        out[2] = static_cast<std::uint8_t>(ink(0) * k / 255);
    }
}

// Puts count stored rows (24-bit, rowBytes apart, the first being stored row first) where the
// upright picture has them. Without a swap of axes a stored row stays a row, perhaps mirrored
// or moved; with one, stored row y becomes upright column y and stored column x upright row x,
// each counted from the far side when mirrored.
void PlaceRows(TBitmap& upright, const std::uint8_t* rows, std::size_t rowBytes, JDIMENSION first,
               JDIMENSION count, JDIMENSION width, JDIMENSION height, const TOrientation& steps) {
    const std::span<std::uint8_t> pixels = upright.MutablePixels();
    const std::size_t stride = upright.Stride();
    if (!steps.Transpose) {
        for (JDIMENSION i = 0; i < count; ++i) {
            const JDIMENSION y = steps.MirrorY ? height - 1 - (first + i) : first + i;
            const std::uint8_t* in = rows + i * rowBytes;
            std::uint8_t* out = &pixels[y * stride];
            if (!steps.MirrorX) {
                std::memcpy(out, in, std::size_t{width} * 3);
                continue;
            }
            for (JDIMENSION x = 0; x < width; ++x)
                std::memcpy(out + std::size_t{width - 1 - x} * 3, in + std::size_t{x} * 3, 3);
        }
        return;
    }
    for (JDIMENSION x = 0; x < width; ++x) {
        const JDIMENSION y = steps.MirrorY ? width - 1 - x : x;
        std::uint8_t* out = &pixels[y * stride];
        for (JDIMENSION i = 0; i < count; ++i) {
            const JDIMENSION column = steps.MirrorX ? height - 1 - (first + i) : first + i;
            std::memcpy(out + std::size_t{column} * 3, rows + i * rowBytes + std::size_t{x} * 3, 3);
        }
    }
}

constexpr std::uint8_t kExifIdentifier[] = {'E', 'x', 'i', 'f', 0, 0};

bool IsExifSegment(std::span<const std::uint8_t> app1) {
    return app1.size() >= sizeof kExifIdentifier &&
           std::equal(std::begin(kExifIdentifier), std::end(kExifIdentifier), app1.begin());
}

// Returns false after a libjpeg error exit (its text is in context.Message). No object with
// a destructor is created in this frame after setjmp.
bool Decode(DecodeContext& context, const std::vector<std::uint8_t>& bytes,
            std::unique_ptr<TBitmap>& result) {
    context.Info.err = jpeg_std_error(&context.Errors);
    context.Errors.error_exit = ErrorExit;
    context.Errors.emit_message = EmitMessage;
    context.Info.client_data = &context;
    if (setjmp(context.Jump) != 0) return false;
    jpeg_create_decompress(&context.Info);
    context.Created = true;
    jpeg_mem_src(&context.Info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // APP1 segments are kept for the Exif orientation; libjpeg skips every other marker.
    jpeg_save_markers(&context.Info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&context.Info, TRUE);
    for (jpeg_saved_marker_ptr marker = context.Info.marker_list; marker != nullptr;
         marker = marker->next) {
        const std::span<const std::uint8_t> payload(marker->data, marker->data_length);
        if (marker->marker != JPEG_APP0 + 1 || !IsExifSegment(payload)) continue;
        context.Steps = OrientationSteps(ExifOrientation(payload));
        break;
    }
    const bool cmyk =
        context.Info.jpeg_color_space == JCS_CMYK || context.Info.jpeg_color_space == JCS_YCCK;
    context.Info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    // The size is checked before the decompressor starts: for a progressive file it then
    // allocates a buffer of coefficients for the whole picture, gigabytes for a file of a
    // kilobyte that claims 65500 x 65500.
    jpeg_calc_output_dimensions(&context.Info);
    const JDIMENSION width = context.Info.output_width;
    const JDIMENSION height = context.Info.output_height;
    CheckedSize(width, height, context.MaxPixels);
    jpeg_start_decompress(&context.Info);
    const TOrientation steps = context.Steps;
    const bool upright = !steps.Transpose && !steps.MirrorX && !steps.MirrorY;
    result = std::make_unique<TBitmap>(static_cast<std::int32_t>(steps.Transpose ? height : width),
                                       static_cast<std::int32_t>(steps.Transpose ? width : height),
                                       TPixelFormat::pf24bit);
    if (cmyk) context.Row.resize(static_cast<std::size_t>(width) * 4);
    const bool inverted = context.Info.saw_Adobe_marker != 0;
    // An upright picture is decoded straight into its rows; any other goes through a batch of
    // stored rows that are then spread to their upright places.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    if (!upright) context.Batch.resize(rowBytes * kBatchRows);
    while (context.Info.output_scanline < height) {
        const JDIMENSION first = context.Info.output_scanline;
        const JDIMENSION count = upright ? 1 : std::min(kBatchRows, height - first);
        JDIMENSION done = 0;
        for (; done < count; ++done) {
            std::uint8_t* out = upright ? result->ScanLine(static_cast<std::int32_t>(first))
                                        : context.Batch.data() + done * rowBytes;
            JSAMPROW target = cmyk ? context.Row.data() : out;
            if (jpeg_read_scanlines(&context.Info, &target, 1) != 1) break;
            if (cmyk) StoreCMYKRow(context.Row.data(), out, width, inverted);
        }
        if (!upright)
            PlaceRows(*result, context.Batch.data(), rowBytes, first, done, width, height, steps);
        if (done < count) break;
    }
    jpeg_finish_decompress(&context.Info);
    return true;
}

}  // namespace

std::unique_ptr<TBitmap> DecodeJPEG(const std::vector<std::uint8_t>& bytes,
                                    std::int64_t maxPixels) {
    DecodeContext context;
    context.MaxPixels = maxPixels;
    std::unique_ptr<TBitmap> result;
    if (!Decode(context, bytes, result)) throw EInvalidGraphic(context.Message.data());
    return result;
}

int ExifOrientation(std::span<const std::uint8_t> app1) {
    constexpr int kAsStored = 1;
    constexpr std::uint16_t kTiffMagic = 42;
    constexpr std::uint16_t kOrientationTag = 0x0112;
    constexpr std::uint16_t kShortType = 3;
    constexpr std::size_t kEntryBytes = 12;
    if (!IsExifSegment(app1)) return kAsStored;
    const std::span<const std::uint8_t> tiff = app1.subspan(sizeof kExifIdentifier);
    // TIFF header: byte order ("II" low byte first, "MM" high byte first), 42, offset of the
    // first directory (u32); every offset counts from the header's first byte.
    if (tiff.size() < 8) return kAsStored;
    const bool lowFirst = tiff[0] == 'I' && tiff[1] == 'I';
    if (!lowFirst && !(tiff[0] == 'M' && tiff[1] == 'M')) return kAsStored;
    auto u16 = [&](std::size_t at) {
        return lowFirst ? LoadU16LE(&tiff[at])
                        : static_cast<std::uint16_t>((tiff[at] << 8) | tiff[at + 1]);
    };
    auto u32 = [&](std::size_t at) {
        return lowFirst ? LoadU32LE(&tiff[at])
                        : (std::uint32_t{u16(at)} << 16) | std::uint32_t{u16(at + 2)};
    };
    if (u16(2) != kTiffMagic) return kAsStored;
    const std::size_t directory = u32(4);
    if (directory > tiff.size() || tiff.size() - directory < 2) return kAsStored;
    // Directory: entry count (u16), then entries of tag, type (u16), count (u32) and a value
    // of up to 4 bytes held in place (a SHORT in its first two).
    const std::size_t entries = u16(directory);
    const std::size_t room = (tiff.size() - directory - 2) / kEntryBytes;
    for (std::size_t i = 0; i < std::min(entries, room); ++i) {
        const std::size_t entry = directory + 2 + i * kEntryBytes;
        if (u16(entry) != kOrientationTag) continue;
        if (u16(entry + 2) != kShortType || u32(entry + 4) == 0) return kAsStored;
        const int value = u16(entry + 8);
        return value >= 1 && value <= 8 ? value : kAsStored;
    }
    return kAsStored;
}

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

std::unique_ptr<TBitmap> TJPEGImage::Decode(const std::vector<std::uint8_t>& bytes,
                                            std::int64_t maxPixels) const {
    return DecodeJPEG(bytes, maxPixels);
}

const TGraphicClass& JPEGGraphicClass() {
    static const TGraphicClass kJPEG{
        "TJPEGImage", []() -> std::unique_ptr<TGraphic> { return std::make_unique<TJPEGImage>(); }};
    return kJPEG;
}

void RegisterJPEGImage() {
    TPicture::RegisterFileFormat("jpg", "JPEG Bilddatei", JPEGGraphicClass());
    TPicture::RegisterFileFormat("jpeg", "JPEG Bilddatei", JPEGGraphicClass());
}
