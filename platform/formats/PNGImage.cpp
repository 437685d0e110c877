// PNG decoding through libpng, with its error exits turned into our exceptions.
#include "platform/formats/PNGImage.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>

#include "platform/core/Exceptions.h"

namespace {

// Everything the decoder touches lives here, in the caller's frame, so the longjmp out of
// libpng's error exit skips no destructor, and the destructor frees libpng's memory on every
// way out.
struct DecodeContext {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::jmp_buf Jump{};
    std::span<const std::uint8_t> Bytes;
    std::size_t Offset = 0;
    std::int64_t MaxPixels = 0;
    // Fixed storage: the error exit runs inside libpng, where nothing may throw.
    std::array<char, 128> Reason{};
    std::vector<std::uint8_t> Row;
    // The whole picture of an interlaced file with alpha, left unzeroed: libpng writes every
    // byte before it is read, and a file that claims a large picture and then ends touches
    // only the rows it reached.
    std::unique_ptr<std::uint8_t[]> Picture;
    std::vector<png_bytep> RowPointers;

    DecodeContext() = default;
    DecodeContext(const DecodeContext&) = delete;
    DecodeContext& operator=(const DecodeContext&) = delete;
    ~DecodeContext() {
        if (Png != nullptr)
            png_destroy_read_struct(&Png, Info != nullptr ? &Info : nullptr, nullptr);
    }
};

[[noreturn]] void ErrorExit(png_structp png, png_const_charp message) {
    auto* context = static_cast<DecodeContext*>(png_get_error_ptr(png));
    const std::size_t length =
        message != nullptr ? std::min(std::strlen(message), context->Reason.size() - 1) : 0;
    if (length > 0) std::memcpy(context->Reason.data(), message, length);
    context->Reason[length] = '\0';
    std::longjmp(context->Jump, 1);
}

// Damage libpng repairs or skips (a bad CRC in an ancillary chunk, an odd profile) is not an
// error: the picture is shown as libpng read it.
void Warning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* context = static_cast<DecodeContext*>(png_get_io_ptr(png));
    if (count > context->Bytes.size() - context->Offset) png_error(png, PNGMessages::kTruncated);
    std::memcpy(out, context->Bytes.data() + context->Offset, count);
    context->Offset += count;
}

// One row of 8-bit blue, green, red, alpha samples composited over white into 24-bit pixels.
void StoreOverWhite(const std::uint8_t* in, std::uint8_t* out, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x, in += 4, out += 3) {
        const unsigned alpha = in[3];
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<std::uint8_t>((in[c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
}

// Returns false after a libpng error exit (its reason is in context.Reason). No object with a
// destructor is created in this frame after setjmp.
bool Decode(DecodeContext& context, std::unique_ptr<TBitmap>& result) {
    if (setjmp(context.Jump) != 0) return false;
    context.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, ErrorExit, Warning);
    if (context.Png == nullptr) throw EOutOfMemory(PlatformMessages::kOutOfMemory);
    context.Info = png_create_info_struct(context.Png);
    if (context.Info == nullptr) throw EOutOfMemory(PlatformMessages::kOutOfMemory);
    png_set_read_fn(context.Png, &context, ReadBytes);
    png_read_info(context.Png, context.Info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(context.Png, context.Info, &width, &height, &bitDepth, &colorType, &interlace,
                 nullptr, nullptr);
    // libpng keeps both sizes within 31 bits, so the product fits; the budget comes before
    // any buffer, and the bitmap refuses what exceeds its memory limit before any row is
    // decoded.
    if (std::uint64_t{width} * height >
        static_cast<std::uint64_t>(std::max<std::int64_t>(context.MaxPixels, 0)))
        throw EOutOfResources(PlatformMessages::kPictureOverPixelLimit);
    result = std::make_unique<TBitmap>(static_cast<std::int32_t>(width),
                                       static_cast<std::int32_t>(height), TPixelFormat::pf24bit);

    // Every colour type becomes 8-bit blue, green, red (and alpha when the file has any).
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 ||
                       png_get_valid(context.Png, context.Info, PNG_INFO_tRNS) != 0;
    png_set_expand(context.Png);
    if (bitDepth == 16) png_set_scale_16(context.Png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(context.Png);
    png_set_bgr(context.Png);
    const int passes = png_set_interlace_handling(context.Png);
    png_read_update_info(context.Png, context.Info);

    const std::size_t rowBytes = png_get_rowbytes(context.Png, context.Info);
    const std::span<std::uint8_t> pixels = result->MutablePixels();
    const std::size_t stride = result->Stride();
    if (!alpha) {
        // Three samples a pixel: libpng writes straight into the bitmap's rows, all passes of
        // an interlaced file into the same rows.
        context.RowPointers.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) context.RowPointers[y] = &pixels[y * stride];
        png_read_image(context.Png, context.RowPointers.data());
    } else if (passes == 1) {
        context.Row.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(context.Png, context.Row.data(), nullptr);
            StoreOverWhite(context.Row.data(), &pixels[y * stride], width);
        }
    } else {
        // Interlaced with alpha: the passes fill the whole picture before any pixel is final.
        // Four bytes a pixel, a third more than the bitmap the size check above allowed.
        context.Picture = std::make_unique_for_overwrite<std::uint8_t[]>(rowBytes * height);
        context.RowPointers.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            context.RowPointers[y] = context.Picture.get() + y * rowBytes;
        png_read_image(context.Png, context.RowPointers.data());
        for (png_uint_32 y = 0; y < height; ++y)
            StoreOverWhite(context.RowPointers[y], &pixels[y * stride], width);
    }
    return true;
}

}  // namespace

std::unique_ptr<TBitmap> DecodePNG(std::span<const std::uint8_t> bytes, std::int64_t maxPixels) {
    DecodeContext context;
    context.Bytes = bytes;
    context.MaxPixels = maxPixels;
    std::unique_ptr<TBitmap> result;
    if (!Decode(context, result))
        throw EInvalidGraphic(FormatMessage(PNGMessages::kPNGError, context.Reason.data()));
    return result;
}

TPNGImage::TPNGImage() = default;
TPNGImage::~TPNGImage() = default;

std::unique_ptr<TBitmap> TPNGImage::Decode(const std::vector<std::uint8_t>& bytes,
                                           std::int64_t maxPixels) const {
    return DecodePNG(bytes, maxPixels);
}

const TGraphicClass& PNGGraphicClass() {
    static const TGraphicClass kPNG{
        "TPNGImage", []() -> std::unique_ptr<TGraphic> { return std::make_unique<TPNGImage>(); }};
    return kPNG;
}

void RegisterPNGImage() { TPicture::RegisterFileFormat("png", "PNG Bilddatei", PNGGraphicClass()); }
