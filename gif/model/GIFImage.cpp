// The document: creation from the defaults, clearing, frames, size, palette and copying.
#include "gif/model/GIFImage.h"

#include <algorithm>

#include "gif/model/GIFException.h"
#include "gif/model/GIFSubImage.h"
#include "platform/graphics/Picture.h"

namespace {

constexpr const char* kCopying = "Copying...";
// Also guards the uint16_t casts in SetWidth and SetHeight: 65535 is accepted, while 65536 would
// be stored as 0.
constexpr std::int32_t kMaxScreenSide = 0xFFFF;  // the screen descriptor holds 16 bits

/// Clears a flag on every way out of a scope.
class TFlagGuard {
  public:
    // The flag is held by reference and must outlive the guard. Guards do not nest: an inner one
    // would set the flag to false while the outer scope still runs, so test the flag before making
    // one.
    explicit TFlagGuard(bool& flag) noexcept : FFlag(flag) { FFlag = true; }
    ~TFlagGuard() { FFlag = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

  private:
    bool& FFlag;
};

// Adding half of the divisor rounds to the nearest percent, halves upwards: 1 of 3 gives 203 / 6 =
// 33, 2 of 3 gives 403 / 6 = 67, 1 of 8 gives 208 / 16 = 13. An empty whole counts as finished.
std::uint8_t RoundedPercent(std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return 100;
    return static_cast<std::uint8_t>((part * 200 + whole) / (whole * 2));
}

}  // namespace

// The frame list, header and painter list must exist before the body runs, because ClearDocument
// uses them. The settings are copied, so a later change to the defaults table does not reach a
// document that already exists.
TGIFImage::TGIFImage()
    : FFrames(std::make_unique<TGIFImageList>(this)),
      FDocumentHeader(std::make_unique<TGIFHeader>(this)),
      FActivePainters(std::make_unique<TGIFPainterList>()) {
    const TGIFDefaults& defaults = GIFDefaults();
    FRenderOptions = defaults.RenderOptions;
    FReductionMethod = defaults.ReductionMethod;
    FPaletteBits = defaults.PaletteBits;
    FDitherKind = defaults.DitherKind;
    FCompressionKind = defaults.CompressionKind;
    FPainterPriority = defaults.PainterPriority;
    FAnimationSpeed = defaults.AnimationSpeed;
    // The setters turn a negative default into 0, which ReservePixels relies on.
    SetMaxFramePixels(defaults.MaxFramePixels);
    SetMaxDocumentPixels(defaults.MaxDocumentPixels);
    ClearDocument();
}

TGIFImage::~TGIFImage() {
    StopAllPainters();
    DetachPainters();
    // A destructor must not throw; a change handler that raises while the document goes
    // away has nobody left to tell.
    OnChange = nullptr;
    OnProgress = nullptr;
    FWarningHandler = nullptr;
    try {
        ClearDocument();
    } catch (...) {
    }
    // Freed here by hand, since members are destroyed in reverse order of declaration: left to
    // that, the frames would go after FHeldPixels and FRenderLock, which they may still need
    // through their document.
    FFrames.reset();
    FDocumentHeader.reset();
    FActivePainters.reset();
}

void TGIFImage::Assign(const TPersistent* source) {
    // Needed before any copying: CopyDocument clears the target first, which would wipe the source
    // too.
    if (source == this) return;
    if (source == nullptr) {
        ClearDocument();
        return;
    }
    // Tested before the general case because a document is itself a TGraphic and would otherwise
    // be turned into a single frame.
    if (const auto* document = dynamic_cast<const TGIFImage*>(source)) {
        CopyDocument(*document);
        return;
    }
    AssignPicture(source);
}

void TGIFImage::AssignTo(TPersistent* dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
        // The rendered bitmap is a cache built on demand, not part of the document's state.
        bitmap->Assign(const_cast<TGIFImage*>(this)->RenderedBitmap());
        return;
    }
    TGraphic::AssignTo(dest);
}

bool TGIFImage::Equals(TGraphic* graphic) { return graphic == this; }

bool TGIFImage::GetEmpty() const { return FFrames->ItemCount() == 0; }

std::int32_t TGIFImage::GetHeight() const {
    return FDocumentHeader->ScreenDescriptor().LogicalHeight;
}

std::int32_t TGIFImage::GetWidth() const {
    return FDocumentHeader->ScreenDescriptor().LogicalWidth;
}

void TGIFImage::SetWidth(std::int32_t value) {
    if (value < 0 || value > kMaxScreenSide) throw GIFException(GIFMessages::kInvalidDimensions);
    // All frames are checked before anything is written, so a refused width leaves the screen as
    // it was. A frame at left 10 with width 50 allows 60 but not 59.
    for (std::int32_t i = 0; i < FFrames->ItemCount(); ++i) {
        const TGIFSubImage* frame = FFrames->FrameAt(i);
        if (frame->FrameLeft() + frame->FrameWidth() > value)
            throw GIFException(GIFMessages::kWidthTooSmall);
    }
    if (value != GetWidth()) {
        FDocumentHeader->ScreenDescriptor().LogicalWidth = static_cast<std::uint16_t>(value);
        DropCachedBitmap();
        Changed(this);
    }
}

void TGIFImage::SetHeight(std::int32_t value) {
    if (value < 0 || value > kMaxScreenSide) throw GIFException(GIFMessages::kInvalidDimensions);
    for (std::int32_t i = 0; i < FFrames->ItemCount(); ++i) {
        const TGIFSubImage* frame = FFrames->FrameAt(i);
        if (frame->FrameTop() + frame->FrameHeight() > value)
            throw GIFException(GIFMessages::kHeightTooSmall);
    }
    if (value != GetHeight()) {
        FDocumentHeader->ScreenDescriptor().LogicalHeight = static_cast<std::uint16_t>(value);
        DropCachedBitmap();
        Changed(this);
    }
}

TPaletteHandle TGIFImage::GetPalette() {
    // The lock is re-entrant, so a nested query on the same thread gets past it and reaches the
    // flag test below instead of blocking on itself.
    std::lock_guard render(FRenderLock);
    // A first frame without a local table asks the document again; the guard turns that
    // loop into an error instead of endless recursion.
    if (FInPaletteQuery) throw GIFException(GIFMessages::kNoColorTable);
    // Made only after the test, so the refused inner call leaves the flag to the outer one. It is
    // destroyed before the lock, so the flag changes only while the lock is held.
    TFlagGuard guard(FInPaletteQuery);
    if (FCachedBitmap != nullptr) {
        TPaletteHandle palette = FCachedBitmap->GetPalette();
        if (palette != nullptr) return palette;
    }
    if (FCachedPalette != nullptr) return FCachedPalette;
    if (UsesWebPalette()) {
        FCachedPalette = WebCubePalette();
        return FCachedPalette;
    }
    if (GlobalColors().EntryCount() > 0) {
        FCachedPalette = GlobalColors().MakePaletteHandle();
        return FCachedPalette;
    }
    // The frame's palette is returned without being kept in FCachedPalette, so the next query asks
    // the frame again.
    if (FFrames->ItemCount() > 0) return FFrames->FrameAt(0)->GetPaletteHandle();
    return nullptr;
}

void TGIFImage::SetPalette(TPaletteHandle palette) {
    if (palette == FCachedPalette) return;
    FCachedPalette = std::move(palette);
    // Without a cached bitmap there is nothing drawn in the old colours, so the palette changes
    // without a notification.
    if (FCachedBitmap != nullptr && FCachedBitmap->GetPalette() != FCachedPalette) {
        DropCachedBitmap();
        SetPaletteModified(true);
        Changed(this);
    }
}

void TGIFImage::ReportWarning(TObject* sender, int severity, const std::string& message) {
    if (FWarningHandler) FWarningHandler(sender, severity, message);
}

void TGIFImage::SetMaxFramePixels(std::int64_t value) noexcept {
    FMaxFramePixels = std::max<std::int64_t>(value, 0);
}

void TGIFImage::SetMaxDocumentPixels(std::int64_t value) noexcept {
    FMaxDocumentPixels = std::max<std::int64_t>(value, 0);
}

void TGIFImage::ReservePixels(std::int64_t count) {
    if (count <= 0) return;
    // Both checks come before the count is added, so a refused reservation leaves FHeldPixels
    // unchanged and must not be released.
    if (count > FMaxFramePixels) throw GIFException(GIFMessages::kFrameOverPixelLimit);
    // Written so that nothing overflows: both sides stay within the limit's range.
    if (FHeldPixels > FMaxDocumentPixels || count > FMaxDocumentPixels - FHeldPixels)
        throw GIFException(GIFMessages::kImageOverPixelLimit);
    // With a limit of 100 and 70 held, a count of 30 fits and 31 is refused. If the limit is
    // lowered below what is held, further reservations fail until enough has been released.
    FHeldPixels += count;
}

void TGIFImage::ReleasePixels(std::int64_t count) noexcept {
    if (count > 0) FHeldPixels = std::max<std::int64_t>(FHeldPixels - count, 0);
}

// Painters stop first because they may be drawing the frames freed below. The bitmap is gone
// before SetPalette runs, so that call raises no change notification.
void TGIFImage::ClearDocument() {
    StopAllPainters();
    DropCachedBitmap();
    FFrames->FreeAll();
    GlobalColors().RemoveAll();
    // Written directly instead of through SetHeight and SetWidth, which would call Changed for
    // each side.
    FDocumentHeader->ScreenDescriptor().LogicalHeight = 0;
    FDocumentHeader->ScreenDescriptor().LogicalWidth = 0;
    FDocumentHeader->UpdateScreenFlags();
    SetPalette(nullptr);
}

std::int32_t TGIFImage::AddFrame(std::unique_ptr<TGIFSubImage> frame) {
    // A frame of another document would report to, and detach from, the wrong one.
    if (frame == nullptr || frame->OwnerImage() != this)
        throw GIFException(GIFMessages::kUnsupportedObject);
    // The list owns the frame from here on; a frame refused above is destroyed with the parameter.
    // The cached bitmap goes because it was made before this frame existed.
    const std::int32_t index = FFrames->AppendItem(std::move(frame));
    DropCachedBitmap();
    Changed(this);
    return index;
}

std::int32_t TGIFImage::AddFrame(const TPersistent* item) {
    // A null item fails all three casts and is refused as well.
    if (dynamic_cast<const TGraphic*>(item) == nullptr &&
        dynamic_cast<const TPicture*>(item) == nullptr &&
        dynamic_cast<const TGIFSubImage*>(item) == nullptr)
        throw GIFException(GIFMessages::kUnsupportedObject);
    // The new frame belongs to this document even when item is a frame of another, so it passes
    // the owner check in the other overload.
    auto frame = std::make_unique<TGIFSubImage>(this);
    frame->Assign(item);
    return AddFrame(std::move(frame));
}

bool TGIFImage::UsesWebPalette() const {
    return (FRenderOptions & RenderOption::PaintWebPalette) != 0 &&
           ((FRenderOptions & RenderOption::PaintWebPaletteIfPaletted) == 0 || PaletteDisplay());
}

int TGIFImage::RequiredVersion() const {
    int version = 0;
    for (std::int32_t i = 0; i < FFrames->ItemCount(); ++i) {
        version = std::max(version, FFrames->FrameAt(i)->RequiredVersion());
        // 2 is the highest version an item can ask for, so later frames cannot change the result.
        if (version >= 2) break;
    }
    return version;
}

int TGIFImage::MaxColorResolution() const {
    int resolution = FDocumentHeader->GlobalColorResolution();
    for (std::int32_t i = 0; i < FFrames->ItemCount(); ++i)
        resolution = std::max(resolution, FFrames->FrameAt(i)->FrameColorResolution());
    return resolution;
}

int TGIFImage::MaxBitsPerPixel() const {
    if (FSavingBitsPerPixel) return *FSavingBitsPerPixel;
    int bits = FDocumentHeader->GlobalBitsPerPixel();
    for (std::int32_t i = 0; i < FFrames->ItemCount(); ++i)
        bits = std::max(bits, FFrames->FrameAt(i)->FrameBitsPerPixel());
    return bits;
}

TColor TGIFImage::BackgroundColorValue() { return FDocumentHeader->BackgroundColorValue(); }

// The draw painter has to end before the bitmap it may be using is freed.
void TGIFImage::DropCachedBitmap() {
    StopDrawPainter();
    FCachedBitmap.reset();
}

// Frees the previous bitmap without stopping the draw painter, unlike DropCachedBitmap.
void TGIFImage::SetCachedBitmap(std::unique_ptr<TBitmap> bitmap) noexcept {
    FCachedBitmap = std::move(bitmap);
}

void TGIFImage::AssignPicture(const TPersistent* source) {
    ClearDocument();
    auto frame = std::make_unique<TGIFSubImage>(this);
    try {
        frame->Assign(source);
    } catch (const EConvertError&) {
        // No frame import accepts the source: let it assign itself to the document.
        frame.reset();
        ClearDocument();
        TGraphic::Assign(source);
        return;
    } catch (...) {
        // A failed conversion leaves an empty document, also its logical screen.
        frame.reset();
        ClearDocument();
        throw;
    }
    AddFrame(std::move(frame));
}

void TGIFImage::CopyDocument(const TGIFImage& source) {
    ClearDocument();
    // The copy reports to the source's handlers; ours are given back afterwards.
    TProgressEvent ownProgress = std::move(OnProgress);
    TGIFWarningEvent ownWarnings = std::move(FWarningHandler);
    OnProgress = source.OnProgress;
    FWarningHandler = source.FWarningHandler;
    // The closing event still goes to the source's handler; only then are the document's own
    // handlers moved back. The move empties the saved copies, so this may run only once per copy.
    const auto finish = [&](std::uint8_t percent) {
        Progress(this, TProgressStage::psEnding, percent, false, TRect{}, kCopying);
        OnProgress = std::move(ownProgress);
        FWarningHandler = std::move(ownWarnings);
    };
    try {
        Progress(this, TProgressStage::psStarting, 0, false, TRect{}, kCopying);
        FDocumentHeader->Assign(&source.DocumentHeader());
        FPainterPriority = source.FPainterPriority;
        FBackdropColor = source.FBackdropColor;
        FRenderOptions = source.FRenderOptions;
        FReductionMethod = source.FReductionMethod;
        FDitherKind = source.FDitherKind;
        const std::int32_t count = source.Frames().ItemCount();
        // Counting from 1 makes each event report the frames already added: four frames give 25,
        // 50, 75 and 100.
        for (std::int32_t i = 1; i <= count; ++i) {
            auto frame = std::make_unique<TGIFSubImage>(this);
            frame->Assign(source.Frames().FrameAt(i - 1));
            AddFrame(std::move(frame));
            Progress(this, TProgressStage::psRunning, RoundedPercent(i, count), false, TRect{},
                     kCopying);
        }
    } catch (...) {
        finish(0);
        throw;
    }
    finish(100);
}
