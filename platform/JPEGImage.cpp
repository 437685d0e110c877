// JPEG decoding through libjpeg, with its error exits turned into our exceptions.
#include "platform/JPEGImage.h"

#include <csetjmp>
#include <cstdio>
#include <limits>

#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace {

// Everything the decoder touches lives here, in the caller's frame, so the longjmp out of
// libjpeg's error exit skips no destructor, and the destructor frees libjpeg's memory on
// every way out.
struct DecodeContext {
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Errors{};
    std::jmp_buf Jump{};
    bool Created = false;
    int MessageCode = 0;
    std::vector<JSAMPLE> Row;

    DecodeContext() = default;
    DecodeContext(const DecodeContext&) = delete;
    DecodeContext& operator=(const DecodeContext&) = delete;
    ~DecodeContext() {
        if (Created) jpeg_destroy_decompress(&Info);
    }
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
    auto* context = static_cast<DecodeContext*>(info->client_data);
    context->MessageCode = info->err->msg_code;
    std::longjmp(context->Jump, 1);
}

// Warnings about recoverable damage (extra bytes, premature end padded with grey) are not
// errors: the picture is shown as libjpeg repaired it.
void EmitMessage(j_common_ptr, int) {}

void CheckedSize(JDIMENSION width, JDIMENSION height) {
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    if (w == 0 || h == 0) throw EInvalidGraphic(FormatMessage(JPEGMessages::kJPEGError, "0"));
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

// Returns false after a libjpeg error exit (its code is in context.MessageCode). No object
// with a destructor is created in this frame after setjmp.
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
    jpeg_read_header(&context.Info, TRUE);
    const bool cmyk =
        context.Info.jpeg_color_space == JCS_CMYK || context.Info.jpeg_color_space == JCS_YCCK;
    context.Info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&context.Info);
    const JDIMENSION width = context.Info.output_width;
    const JDIMENSION height = context.Info.output_height;
    CheckedSize(width, height);
    result = std::make_unique<TBitmap>(static_cast<std::int32_t>(width),
                                       static_cast<std::int32_t>(height), TPixelFormat::pf24bit);
    if (cmyk) context.Row.resize(static_cast<std::size_t>(width) * 4);
    const bool inverted = context.Info.saw_Adobe_marker != 0;
    while (context.Info.output_scanline < height) {
        const auto row = static_cast<std::int32_t>(context.Info.output_scanline);
        std::uint8_t* out = result->ScanLine(row);
        JSAMPROW target = cmyk ? context.Row.data() : out;
        if (jpeg_read_scanlines(&context.Info, &target, 1) != 1) break;
        if (cmyk) StoreCMYKRow(context.Row.data(), out, width, inverted);
    }
    jpeg_finish_decompress(&context.Info);
    return true;
}

}  // namespace

std::unique_ptr<TBitmap> DecodeJPEG(const std::vector<std::uint8_t>& bytes) {
    DecodeContext context;
    std::unique_ptr<TBitmap> result;
    if (!Decode(context, bytes, result))
        throw EInvalidGraphic(
            FormatMessage(JPEGMessages::kJPEGError, std::to_string(context.MessageCode)));
    return result;
}

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Assign(const TPersistent* source) {
    if (source == nullptr) {
        FData.clear();
        FBitmap.reset();
        Changed(this);
        return;
    }
    if (const auto* other = dynamic_cast<const TJPEGImage*>(source)) {
        FData = other->FData;
        FBitmap = other->FBitmap;
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) {
    if (!FBitmap) return;
    // The decoded bitmap is shared between copies and never written, so a const view of it
    // serves as the source of the stretch.
    TBitmap source;
    source.Assign(FBitmap.get());
    canvas.StretchDraw(rect, source);
}

std::int32_t TJPEGImage::GetHeight() const { return FBitmap ? FBitmap->Height() : 0; }
std::int32_t TJPEGImage::GetWidth() const { return FBitmap ? FBitmap->Width() : 0; }

void TJPEGImage::SetHeight(std::int32_t) { throw EInvalidGraphic(JPEGMessages::kChangeJPGSize); }
void TJPEGImage::SetWidth(std::int32_t) { throw EInvalidGraphic(JPEGMessages::kChangeJPGSize); }

void TJPEGImage::LoadFromStream(TStream& stream) {
    const std::int64_t available = stream.Size() - stream.Position();
    if (available < 0 || static_cast<std::uint64_t>(available) > kMaxFileBytes)
        throw EOutOfResources(PlatformMessages::kOutOfResources);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(available));
    stream.ReadBuffer(bytes.data(), available);
    std::shared_ptr<const TBitmap> bitmap = DecodeJPEG(bytes);
    FData = std::move(bytes);
    FBitmap = std::move(bitmap);
    Changed(this);
}

void TJPEGImage::SaveToStream(TStream& stream) {
    stream.WriteBuffer(FData.data(), static_cast<std::int64_t>(FData.size()));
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
