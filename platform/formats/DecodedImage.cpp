// What the decode-only pictures share: the kept bytes, the shared bitmap, copying and drawing.
#include "platform/formats/DecodedImage.h"

#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Canvas.h"
#include "platform/io/Stream.h"

TDecodedImage::TDecodedImage() = default;
TDecodedImage::~TDecodedImage() = default;

void TDecodedImage::Assign(const TPersistent* source) {
    if (source == nullptr) {
        FData.clear();
        FBitmap.reset();
        Changed(this);
        return;
    }
    // Only a picture of the same format is copied: another one goes the way of any foreign
    // source (through its AssignTo, which refuses).
    if (const auto* other = dynamic_cast<const TDecodedImage*>(source);
        other != nullptr && other->ClassName() == ClassName()) {
        FData = other->FData;
        FBitmap = other->FBitmap;
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}

void TDecodedImage::AssignTo(TPersistent* dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(dest); bitmap != nullptr && FBitmap) {
        bitmap->Assign(FBitmap.get());
        return;
    }
    TGraphic::AssignTo(dest);
}

void TDecodedImage::Draw(TCanvas& canvas, const TRect& rect) {
    if (!FBitmap) return;
    // The decoded bitmap is shared between copies and never written, so a view sharing its
    // pixels serves as the source of the stretch.
    TBitmap source;
    source.Assign(FBitmap.get());
    canvas.StretchDraw(rect, source);
}

std::int32_t TDecodedImage::GetHeight() const { return FBitmap ? FBitmap->Height() : 0; }
std::int32_t TDecodedImage::GetWidth() const { return FBitmap ? FBitmap->Width() : 0; }

void TDecodedImage::SetHeight(std::int32_t) { throw EInvalidGraphic(SizeChangeMessage()); }
void TDecodedImage::SetWidth(std::int32_t) { throw EInvalidGraphic(SizeChangeMessage()); }

std::vector<std::uint8_t> TDecodedImage::ReadWholeFile(TStream& stream, std::size_t maxBytes,
                                                       void (*tooLarge)()) {
    const std::int64_t available = stream.Size() - stream.Position();
    if (available < 0 || static_cast<std::uint64_t>(available) > maxBytes) tooLarge();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(available));
    stream.ReadBuffer(bytes.data(), available);
    return bytes;
}

void TDecodedImage::SetContents(std::vector<std::uint8_t> bytes,
                                std::shared_ptr<const TBitmap> bitmap) noexcept {
    FData = std::move(bytes);
    FBitmap = std::move(bitmap);
}

void TDecodedImage::LoadFromStream(TStream& stream) {
    std::vector<std::uint8_t> bytes = ReadWholeFile(
        stream, kMaxFileBytes, [] { throw EOutOfResources(PlatformMessages::kOutOfResources); });
    std::shared_ptr<const TBitmap> bitmap = Decode(bytes, FMaxPixels);
    SetContents(std::move(bytes), std::move(bitmap));
    Changed(this);
}

void TDecodedImage::SaveToStream(TStream& stream) {
    stream.WriteBuffer(FData.data(), static_cast<std::int64_t>(FData.size()));
}
