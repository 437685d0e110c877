// A frame's state: descriptor, pixels, placement on the logical screen, palette, copying.
#include "gif/model/GIFSubImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "gif/model/GIFException.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/io/LittleEndian.h"
#include "platform/io/Stream.h"

namespace {
constexpr std::int32_t kMaxFrameSide = 0xFFFF;  // descriptor fields are 16 bits

std::uint16_t U16(std::int32_t value) { return static_cast<std::uint16_t>(value); }

// The document's render lock (none for a frame without a document).
std::unique_lock<std::recursive_mutex> LockRendering(const TGIFImage* document) {
    return document != nullptr ? std::unique_lock(document->RenderLock())
                               : std::unique_lock<std::recursive_mutex>();
}
}  // namespace

std::array<std::uint8_t, TGIFFrameDescriptor::kSize> TGIFFrameDescriptor::ToBytes() const noexcept {
    return {SeparatorByte,
            static_cast<std::uint8_t>(FrameLeft),
            static_cast<std::uint8_t>(FrameLeft >> 8),
            static_cast<std::uint8_t>(FrameTop),
            static_cast<std::uint8_t>(FrameTop >> 8),
            static_cast<std::uint8_t>(FrameWidth),
            static_cast<std::uint8_t>(FrameWidth >> 8),
            static_cast<std::uint8_t>(FrameHeight),
            static_cast<std::uint8_t>(FrameHeight >> 8),
            FrameFlags};
}

TGIFFrameDescriptor TGIFFrameDescriptor::FromBytes(
    std::span<const std::uint8_t, kSize> bytes) noexcept {
    TGIFFrameDescriptor d;
    d.SeparatorByte = bytes[0];
    d.FrameLeft = LoadU16LE(&bytes[1]);
    d.FrameTop = LoadU16LE(&bytes[3]);
    d.FrameWidth = LoadU16LE(&bytes[5]);
    d.FrameHeight = LoadU16LE(&bytes[7]);
    d.FrameFlags = bytes[9];
    return d;
}

TGIFSubImage::TGIFSubImage(TGIFImage* owner)
    : TGIFItem(owner),
      FLocalColors(std::make_unique<TGIFLocalColorMap>(this)),
      FExtensionItems(std::make_unique<TGIFExtensionList>(owner)) {}

TGIFSubImage::~TGIFSubImage() {
    if (OwnerImage() != nullptr) OwnerImage()->Frames().DetachItem(this);
    ClearFrame();
    FExtensionItems.reset();
    FLocalColors.reset();
    FFramePalette.reset();
}

void TGIFSubImage::Assign(const TPersistent* source) {
    if (source == this) return;
    if (source == nullptr) {
        ClearFrame();
        return;
    }
    if (const auto* frame = dynamic_cast<const TGIFSubImage*>(source)) {
        CopyFrame(*frame);
        return;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        ImportBitmap(*bitmap);
        return;
    }
    if (const auto* holder = dynamic_cast<const TPicture*>(source)) {
        if (holder->Graphic() != nullptr)
            Assign(holder->Graphic());
        else
            ClearFrame();  // an empty holder is an empty picture
        return;
    }
    if (const auto* picture = dynamic_cast<const TGraphic*>(source)) {
        ImportPicture(*picture);
        return;
    }
    TGIFItem::Assign(source);
}

void TGIFSubImage::AssignTo(TPersistent* dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
        // FrameBitmap builds the cached bitmap on demand; that cache is not the frame's state.
        bitmap->Assign(const_cast<TGIFSubImage*>(this)->FrameBitmap());
        return;
    }
    TGIFItem::AssignTo(dest);
}

int TGIFSubImage::RequiredVersion() const {
    return FLocalColors->SortedByUse() || FExtensionItems->ItemCount() > 0 ? 2 : 1;
}

void TGIFSubImage::ClearFrame() {
    FExtensionItems->FreeAll();
    FLocalColors->RemoveAll();
    FreePixels();
    FImportedCodes.reset();
    FPreparedImageData.reset();
    FFrameDescriptor.FrameHeight = 0;
    FFrameDescriptor.FrameWidth = 0;
    FHasTransparency = false;
    FControlExtension = nullptr;
    FreeCachedBitmap();
    FreeTransparencyMask();
    // The palette was built from the table just emptied (RemoveAll tells nobody).
    FFramePalette.reset();
}

bool TGIFSubImage::IsEmpty() const noexcept {
    return FPixelIndices == nullptr || FPixelBytes == 0 || FFrameDescriptor.FrameWidth == 0 ||
           FFrameDescriptor.FrameHeight == 0;
}

void TGIFSubImage::SetFrameLeft(std::int32_t value) {
    SetFrameRect(value, FrameTop(), FrameWidth(), FrameHeight());
}

void TGIFSubImage::SetFrameTop(std::int32_t value) {
    SetFrameRect(FrameLeft(), value, FrameWidth(), FrameHeight());
}

void TGIFSubImage::SetFrameWidth(std::int32_t value) {
    SetFrameRect(FrameLeft(), FrameTop(), value, FrameHeight());
}

void TGIFSubImage::SetFrameHeight(std::int32_t value) {
    SetFrameRect(FrameLeft(), FrameTop(), FrameWidth(), value);
}

TRect TGIFSubImage::FrameRect() const noexcept {
    return Rect(FrameLeft(), FrameTop(), FrameLeft() + FrameWidth(), FrameTop() + FrameHeight());
}

void TGIFSubImage::SetFrameRect(std::int32_t left, std::int32_t top, std::int32_t width,
                                std::int32_t height) {
    // The descriptor and the logical screen hold 16-bit numbers; a larger frame cannot be
    // stored, and cutting it down silently would corrupt the picture.
    const auto fits = [](std::int32_t v) { return v >= 0 && v <= kMaxFrameSide; };
    if (!fits(left) || !fits(top) || !fits(width) || !fits(height) || !fits(left + width) ||
        !fits(top + height))
        throw GIFException(GIFMessages::kInvalidDimensions);

    const bool sizeChanged = width != FrameWidth() || height != FrameHeight();
    FFrameDescriptor.FrameLeft = U16(left);
    FFrameDescriptor.FrameTop = U16(top);
    FFrameDescriptor.FrameWidth = U16(width);
    FFrameDescriptor.FrameHeight = U16(height);
    if (sizeChanged) {
        FreeCachedBitmap();
        FreeTransparencyMask();
        FreePixels();
        AllocatePixels();
    }
    TGIFImage* document = OwnerImage();
    if (document == nullptr) return;
    bool grew = false;
    // A screen of 0 simply takes the first frame's size; only a real screen "grows".
    if (document->GetWidth() < left + width) {
        if (document->GetWidth() >= 1) {
            ReportWarning(kGIFWarningSeverity, GIFMessages::kWidthTooSmall);
            grew = true;
        }
        document->SetWidth(left + width);
    }
    if (document->GetHeight() < top + height) {
        if (document->GetHeight() >= 1) {
            ReportWarning(kGIFWarningSeverity, GIFMessages::kHeightTooSmall);
            grew = true;
        }
        document->SetHeight(top + height);
    }
    if (grew) ReportWarning(kGIFWarningSeverity, GIFMessages::kExceedsScreen);
}

void TGIFSubImage::SetInterlaceFlag(bool value) noexcept {
    if (value)
        FFrameDescriptor.FrameFlags |= 0x40;
    else
        FFrameDescriptor.FrameFlags &= static_cast<std::uint8_t>(~0x40);
}

TGIFColorMap& TGIFSubImage::ActiveColors() {
    TGIFImage* document = OwnerImage();
    if (FLocalColors->EntryCount() == 0 && document != nullptr &&
        document->GlobalColors().EntryCount() > 0)
        return document->GlobalColors();
    return *FLocalColors;
}

int TGIFSubImage::FrameBitsPerPixel() const noexcept { return FLocalColors->BitsNeeded(); }

int TGIFSubImage::FrameColorResolution() const noexcept { return FrameBitsPerPixel() - 1; }

void TGIFSubImage::AllocatePixels() {
    const std::int64_t count = std::int64_t{FrameWidth()} * FrameHeight();
    // A buffer of the right size is only cleared: fresh memory of a large frame costs more
    // in page faults than the zeroes themselves.
    if (count > 0 && FPixelIndices != nullptr && count == FPixelBytes) {
        std::memset(FPixelIndices.get(), 0, static_cast<std::size_t>(count));
        return;
    }
    FreePixels();
    // The document's budget first: a few bytes of a file can announce frames of gigabytes.
    TGIFImage* document = OwnerImage();
    if (document != nullptr) document->ReservePixels(count);
    try {
        // PixelBytes is a signed 32-bit count, so larger frames cannot be held.
        if (count > std::numeric_limits<std::int32_t>::max())
            throw EOutOfMemory(PlatformMessages::kOutOfMemory);
        if (count > 0) {
            FPixelIndices.reset(
                static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(count), 1)));
            if (FPixelIndices == nullptr) throw std::bad_alloc();
        }
    } catch (...) {
        if (document != nullptr) document->ReleasePixels(count);
        throw;
    }
    FPixelBytes = static_cast<std::int32_t>(count);
}

void TGIFSubImage::FreePixels() noexcept {
    // The document counts every buffer its frames hold.
    if (FPixelIndices != nullptr && OwnerImage() != nullptr)
        OwnerImage()->ReleasePixels(FPixelBytes);
    FPixelIndices.reset();
    FPixelBytes = 0;
}

void TGIFSubImage::EnsurePixels() {
    if (FPixelIndices == nullptr) AllocatePixels();
    if (FPixelBytes == 0) throw GIFException(GIFMessages::kImageEmpty);
}

TPaletteHandle TGIFSubImage::GetPaletteHandle() {
    const auto render = LockRendering(OwnerImage());
    if (FCachedBitmap != nullptr) {
        TPaletteHandle palette = FCachedBitmap->GetPalette();
        if (palette != nullptr) return palette;
    }
    if (FFramePalette != nullptr) return FFramePalette;
    TGIFImage* document = OwnerImage();
    if (document != nullptr && document->UsesWebPalette()) {
        FFramePalette = TGIFImage::WebCubePalette();
        return FFramePalette;
    }
    if (FLocalColors->EntryCount() > 0) {
        FFramePalette = FLocalColors->MakePaletteHandle();
        return FFramePalette;
    }
    return document != nullptr ? document->GetPalette() : nullptr;
}

void TGIFSubImage::SetPaletteHandle(TPaletteHandle palette) {
    if (palette == FFramePalette) return;
    FFramePalette = std::move(palette);
    if (FCachedBitmap != nullptr && FCachedBitmap->GetPalette() != FFramePalette) {
        FreeCachedBitmap();
        if (TGIFImage* document = OwnerImage()) {
            document->SetPaletteModified(true);
            document->Changed(this);
        }
    }
}

void TGIFSubImage::SetHasCachedBitmap(bool value) {
    if (value) {
        if (FCachedBitmap == nullptr) (void)FrameBitmap();
    } else {
        FreeCachedBitmap();
    }
}

void TGIFSubImage::ResetCachedBitmap() {
    FreeCachedBitmap();
    FCachedBitmap = std::make_unique<TBitmap>();
}

void TGIFSubImage::FreeCachedBitmap() noexcept { FCachedBitmap.reset(); }

void TGIFSubImage::FreeTransparencyMask() noexcept {
    FTransparencyMask.reset();
    FMaskPending = true;
}

bool TGIFSubImage::HasTransparencyMask() {
    const auto render = LockRendering(OwnerImage());
    if (FMaskPending && FHasTransparency) {
        FreeCachedBitmap();
        (void)FrameBitmap();  // building the bitmap builds the mask
    }
    return FTransparencyMask != nullptr;
}

void TGIFSubImage::SetCachedBitmap(std::unique_ptr<TBitmap> bitmap) noexcept {
    FCachedBitmap = std::move(bitmap);
}

void TGIFSubImage::SetTransparencyMask(std::unique_ptr<TBitmap> mask) noexcept {
    FTransparencyMask = std::move(mask);
}

void TGIFSubImage::CopyFrame(const TGIFSubImage& source) {
    ClearFrame();
    if (!source.IsEmpty()) {
        // Copied as stored: no SetFrameRect, so the logical screen is left alone.
        FFrameDescriptor = source.FFrameDescriptor;
        FHasTransparency = source.FHasTransparency;
        AllocatePixels();
        if (FPixelIndices != nullptr && source.FPixelIndices != nullptr)
            std::memcpy(FPixelIndices.get(), source.FPixelIndices.get(),
                        static_cast<std::size_t>(std::min(FPixelBytes, source.FPixelBytes)));
        FLocalColors->Assign(source.FLocalColors.get());
    }
    // Extensions are copied also for a frame without pixels (a closing comment), which would
    // otherwise be lost. Writing and reading them back recreates each one owned by this frame.
    if (source.FExtensionItems->ItemCount() > 0) {
        TMemoryStream stream;
        // Item by item, as the list's WriteItems does; the list owns its items, so a const
        // list still hands them out for writing.
        const TGIFExtensionList& extensions = *source.FExtensionItems;
        for (std::int32_t i = 0; i < extensions.ItemCount(); ++i)
            extensions.ItemAt(i)->SaveToStream(stream);
        stream.SetPosition(0);
        FExtensionItems->ReadItems(stream, this);
    }
    if (!source.IsEmpty() && source.HasCachedBitmap()) {
        ResetCachedBitmap();
        FCachedBitmap->Assign(source.CachedBitmap());
    }
}
