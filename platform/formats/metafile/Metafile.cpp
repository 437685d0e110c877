// TMetafile: loading, sizing, drawing through the system's player, and registration.
#include "platform/formats/metafile/Metafile.h"

#include <algorithm>
#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/formats/metafile/MetafilePlayer.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/io/Stream.h"

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

// Emptying leaves FPixelsPerInch and FMaxDrawPixels as they are. Copying shares the byte vector
// instead of duplicating it; this works because FData points to const data and LoadFromStream
// replaces the pointer rather than writing into the old vector, so a later load does not show in
// the copies.
void TMetafile::Assign(const TPersistent* source) {
    if (source == nullptr) {
        FData.reset();
        FHeader = TMetafileHeader{};
        FWidth = FHeight = 0;
        Changed(this);
        return;
    }
    if (const auto* other = dynamic_cast<const TMetafile*>(source)) {
        FData = other->FData;
        FHeader = other->FHeader;
        FPixelsPerInch = other->FPixelsPerInch;
        FWidth = other->FWidth;
        FHeight = other->FHeight;
        FMaxDrawPixels = other->FMaxDrawPixels;
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}

void TMetafile::AssignTo(TPersistent* dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(dest); bitmap != nullptr && FData) {
        // Drawn into a bitmap of its own first, so dest stays as it was if Draw throws. The white
        // fill is needed because the records may leave parts of the picture blank.
        TBitmap drawn(FWidth, FHeight, TPixelFormat::pf24bit);
        drawn.Canvas().Brush.Color = clWhite;
        drawn.Canvas().FillRect(Rect(0, 0, FWidth, FHeight));
        // Drawing reads the picture only; Draw is not const because every graphic's is not.
        const_cast<TMetafile*>(this)->Draw(drawn.Canvas(), Rect(0, 0, FWidth, FHeight));
        bitmap->Assign(&drawn);
        return;
    }
    TGraphic::AssignTo(dest);
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) {
    if (!FData || rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
    TBitmap& target = canvas.Bitmap();
    // clip bounds the surface, while the whole rect goes to the player to set the scale. A rect
    // from -50 to 150 on a target 100 wide gives a clip from 0 to 100, and the picture is still
    // stretched over 200 pixels.
    const TRect clip =
        Rect(std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, target.Width()),
             std::min(rect.Bottom, target.Height()));
    if (clip.Left >= clip.Right || clip.Top >= clip.Bottom) return;
    // The surface covers only the visible part, so the budget is about what is drawn.
    if (std::int64_t{clip.Width()} * clip.Height() > FMaxDrawPixels)
        throw EOutOfResources(PlatformMessages::kOutOfResources);
    PlayMetafile(*FData, FHeader, target, rect, clip);
    canvas.Changed();
}

std::int32_t TMetafile::GetHeight() const { return FHeight; }
std::int32_t TMetafile::GetWidth() const { return FWidth; }

void TMetafile::SetHeight(std::int32_t value) {
    if (value < 0) value = 0;
    if (value == FHeight) return;
    FHeight = value;
    Changed(this);
}

void TMetafile::SetWidth(std::int32_t value) {
    if (value < 0) value = 0;
    if (value == FWidth) return;
    FWidth = value;
    Changed(this);
}

void TMetafile::SetPixelsPerInch(std::int32_t value) {
    FPixelsPerInch = std::clamp(value, 1, kMaxPixelsPerInch);
    ResetSize();
    Changed(this);
}

// Has to run after FHeader is set. Without data the width and height stay as they are, so
// SetPixelsPerInch on an empty picture changes the resolution alone.
void TMetafile::ResetSize() {
    if (!FData) return;
    const TPoint size = NaturalSize(FHeader, FPixelsPerInch);
    FWidth = size.X;
    FHeight = size.Y;
}

void TMetafile::LoadFromStream(TStream& stream) {
    const std::int64_t available = stream.Size() - stream.Position();
    if (available < 0 || static_cast<std::uint64_t>(available) > MetafileLimits::kMaxFileBytes)
        throw EOutOfResources(PlatformMessages::kOutOfResources);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(available));
    stream.ReadBuffer(bytes->data(), available);
    // The header is read from the local bytes before a member is touched. If the stream or the
    // reader throws up to here, the picture keeps its old data, header and size.
    const TMetafileHeader header = ReadMetafileHeader(*bytes);
    FData = std::move(bytes);
    FHeader = header;
    ResetSize();
    Changed(this);
}

void TMetafile::SaveToStream(TStream& stream) {
    if (!FData) return;
    stream.WriteBuffer(FData->data(), static_cast<std::int64_t>(FData->size()));
}

// The static is built on the first call and lives to the end of the process, so both registrations
// below refer to the same class object.
const TGraphicClass& MetafileGraphicClass() {
    static const TGraphicClass kMetafile{
        "TMetafile", []() -> std::unique_ptr<TGraphic> { return std::make_unique<TMetafile>(); }};
    return kMetafile;
}

void RegisterMetafile() {
    TPicture::RegisterFileFormat("emf", "Erweiterte Metadateien", MetafileGraphicClass());
    TPicture::RegisterFileFormat("wmf", "Metadateien", MetafileGraphicClass());
}
