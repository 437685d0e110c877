// A frame's bitmap: its indices copied row by row into an 8-bit bitmap, or dithered to the
// web cube, with the transparency mask built on the way.
#include "gif/display/FrameRendering.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/DIB.h"
#include "gif/conversion/FloydSteinbergDitherer.h"
#include "gif/display/DisplayMessages.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/core/Exceptions.h"
#include "platform/os/Thread.h"

namespace detail {

std::unique_ptr<TBitmap> CreateRenderTarget(std::int32_t width, std::int32_t height) {
    auto bitmap = std::make_unique<TBitmap>();
    if (std::int64_t{width} * height > kLargeFramePixels)
        bitmap->SetPixelFormat(TPixelFormat::pf1bit);
    return bitmap;
}

}  // namespace detail

namespace {

/// The progress of one rendering: reported to the document on the main thread only. A
/// painter building the next frame ahead on its own thread must not call into the document's
/// handlers, which belong to the main thread.
class TRenderProgress {
  public:
    explicit TRenderProgress(TGIFSubImage& frame)
        : FFrame(frame), FDocument(IsMainThread() ? frame.OwnerImage() : nullptr) {}

    void Report(TProgressStage stage, std::uint8_t percent, bool redraw) const {
        if (FDocument != nullptr)
            FDocument->Progress(&FFrame, stage, percent, redraw, TRect{},
                                DisplayMessages::kRendering);
    }
    /// At every row divisible by kProgressRows: y * 100 / height, rounded.
    void Row(std::int32_t y, std::int32_t height) const {
        if (FDocument == nullptr || y % detail::kProgressRows != 0) return;
        Report(TProgressStage::psRunning,
               static_cast<std::uint8_t>((std::int64_t{y} * 200 + height) /
                                         (std::int64_t{height} * 2)),
               false);
    }
    [[nodiscard]] TGIFImage* Document() const noexcept { return FDocument; }

  private:
    TGIFSubImage& FFrame;
    TGIFImage* FDocument;
};

/// The transparency mask under construction: rows of MaskRowBytes, zero-filled, a set bit for
/// every transparent pixel, most significant bit first. Only frames with pixels are rendered
/// (FrameBitmap returns first for an empty one), so the mask always has rows.
class TMaskBuilder {
  public:
    TMaskBuilder(std::int32_t width, std::int32_t height)
        : FWidth(width), FHeight(height), FRowBytes(detail::MaskRowBytes(width)) {
        // The frame's sizes are 16-bit, so this product cannot overflow.
        FBits.assign(FRowBytes * static_cast<std::size_t>(height), 0);
    }
    [[nodiscard]] std::uint8_t* Row(std::int32_t y) noexcept {
        return FBits.data() + static_cast<std::size_t>(y) * FRowBytes;
    }
    void MarkSeen() noexcept { FAnyBit = true; }
    [[nodiscard]] bool AnyBit() const noexcept { return FAnyBit; }
    [[nodiscard]] std::unique_ptr<TBitmap> MakeBitmap() const {
        return CreateMonochromeBitmap(FWidth, FHeight, FBits);
    }

  private:
    std::int32_t FWidth;
    std::int32_t FHeight;
    std::size_t FRowBytes;
    std::vector<std::uint8_t> FBits;
    bool FAnyBit = false;
};

}  // namespace

TBitmap* TGIFSubImage::FrameBitmap() {
    TGIFImage* owner = OwnerImage();
    std::unique_lock<std::recursive_mutex> render;
    if (owner != nullptr) render = std::unique_lock(owner->RenderLock());
    if (FCachedBitmap != nullptr) return FCachedBitmap.get();
    if (IsEmpty()) return nullptr;

    const TRenderProgress progress(*this);
    TGIFImage* document = progress.Document();
    const auto finish = [&](std::uint8_t percent) {
        const bool paletteModified = document != nullptr && document->PaletteModified();
        progress.Report(TProgressStage::psEnding, percent, paletteModified);
        if (paletteModified) document->Changed(this);
    };
    try {
        progress.Report(TProgressStage::psStarting, 0, false);
        try {
            FCachedBitmap =
                owner != nullptr && owner->UsesWebPalette() ? RenderDithered() : RenderPlain();
        } catch (...) {
            FCachedBitmap.reset();
            // The error on its way out is the one the caller must see.
            try {
                finish(0);
            } catch (...) {
            }
            throw;
        }
        finish(100);
    } catch (const EAbort&) {
        // A silent abort (from a progress handler, say) leaves the frame without a bitmap.
        FCachedBitmap.reset();
        return nullptr;
    }
    return FCachedBitmap.get();
}

std::unique_ptr<TBitmap> TGIFSubImage::RenderPlain() {
    const std::int32_t width = FrameWidth();
    const std::int32_t height = FrameHeight();
    const TRenderProgress progress(*this);
    std::unique_ptr<TBitmap> bitmap = detail::CreateRenderTarget(width, height);

    const bool wasPending = FMaskPending;
    const bool maskDue = FMaskPending && FHasTransparency && FControlExtension != nullptr;
    FMaskPending = false;
    try {
        TDIBWriter writer(*bitmap, TPixelFormat::pf8bit, width, height, GetPaletteHandle());
        std::optional<TMaskBuilder> mask;
        if (maskDue) mask.emplace(width, height);
        const std::uint8_t transparent = maskDue ? FControlExtension->TransparentIndex() : 0;
        const std::uint8_t* source = PixelIndices();
        const auto rowBytes = static_cast<std::size_t>(width);
        for (std::int32_t y = 0; y < height; ++y) {
            progress.Row(y, height);
            const std::uint8_t* indices = source + static_cast<std::size_t>(y) * rowBytes;
            std::memcpy(writer.RowPointer(y), indices, rowBytes);
            if (!mask) continue;
            std::uint8_t* out = mask->Row(y);
            std::uint8_t bits = 0;
            std::uint8_t bit = 0x80;
            for (std::size_t x = 0; x < rowBytes; ++x) {
                if (indices[x] == transparent) bits |= bit;
                bit = static_cast<std::uint8_t>(bit >> 1);
                if (bit == 0) {
                    *out++ = bits;
                    if (bits != 0) mask->MarkSeen();
                    bits = 0;
                    bit = 0x80;
                }
            }
            // A last, partial byte; the row is zero-filled, so an empty one needs no store.
            if (bits != 0) {
                *out = bits;
                mask->MarkSeen();
            }
        }
        if (mask && mask->AnyBit()) FTransparencyMask = mask->MakeBitmap();
        writer.CommitToBitmap();
    } catch (...) {
        // The mask is still due: the next rendering must build it again.
        FTransparencyMask.reset();
        FMaskPending = wasPending;
        throw;
    }
    return bitmap;
}

std::unique_ptr<TBitmap> TGIFSubImage::RenderDithered() {
    const std::int32_t width = FrameWidth();
    const std::int32_t height = FrameHeight();
    const TRenderProgress progress(*this);
    std::unique_ptr<TBitmap> bitmap = detail::CreateRenderTarget(width, height);

    const bool wasPending = FMaskPending;
    const bool maskDue = FMaskPending && FHasTransparency && FControlExtension != nullptr;
    FMaskPending = false;
    try {
        // The frame's palette is the web cube in this mode.
        const TPaletteHandle palette = GetPaletteHandle();
        TNetscapeColorLookup lookup(palette);
        TFloydSteinbergDitherer ditherer(width, lookup);
        TDIBWriter writer(*bitmap, TPixelFormat::pf8bit, width, height, palette);
        const TGIFColorMap& colors = ActiveColors();
        // Indices past the table show black, as in a bitmap with a short colour table.
        std::array<TGIFColor, 256> table{};
        std::copy_n(colors.Entries(), std::min<std::int32_t>(colors.EntryCount(), 256),
                    table.begin());

        std::optional<TMaskBuilder> mask;
        if (maskDue) mask.emplace(width, height);
        const std::uint8_t transparent = maskDue ? FControlExtension->TransparentIndex() : 0;
        const TGIFColor clear = table[transparent];
        const std::uint8_t filler = detail::TransparentFiller(clear.Red, clear.Green, clear.Blue);
        const auto usedBytes = static_cast<std::size_t>((width + 7) / 8);
        const auto lastBit = static_cast<std::uint8_t>(1u << ((8 - width % 8) % 8));

        const std::uint8_t* source = PixelIndices();
        const auto rowBytes = static_cast<std::size_t>(width);
        // Rows without a mask go through the ditherer's row walk, on their colours laid out
        // blue, green, red as a 24-bit row is.
        std::vector<std::uint8_t> colorRow;
        if (!mask) colorRow.resize(3 * rowBytes);
        for (std::int32_t y = 0; y < height; ++y) {
            progress.Row(y, height);
            std::uint8_t* out = writer.RowPointer(y);
            const std::uint8_t* indices = source + static_cast<std::size_t>(y) * rowBytes;
            if (!mask) {
                std::uint8_t* p = colorRow.data();
                for (std::size_t x = 0; x < rowBytes; ++x, p += 3) {
                    const TGIFColor& c = table[indices[x]];
                    p[0] = c.Blue;
                    p[1] = c.Green;
                    p[2] = c.Red;
                }
                ditherer.MapRowAs(lookup, colorRow.data(), out);
                ditherer.AdvanceRow();
                continue;
            }
            // A transparent pixel keeps the filler, which dithers like its own colour.
            std::memset(out, filler, rowBytes);
            const bool forward = ditherer.ScanStep() > 0;
            std::uint8_t* const maskRow = mask->Row(y);
            std::size_t maskByte = forward ? 0 : usedBytes - 1;
            std::uint8_t bit = forward ? 0x80 : lastBit;
            std::uint8_t r = 0;
            std::uint8_t g = 0;
            std::uint8_t b = 0;
            for (std::int32_t x = ditherer.ScanColumn(); x >= 0 && x < width;
                 x = ditherer.ScanColumn()) {
                const std::uint8_t index = indices[x];
                if (index == transparent) {
                    maskRow[maskByte] |= bit;
                    mask->MarkSeen();
                    // The column moves on, the error cells do not: nothing spreads from here.
                    ditherer.AdvanceColumn();
                } else {
                    const TGIFColor& c = table[index];
                    out[x] = ditherer.MapPixelAs(lookup, c.Red, c.Green, c.Blue, r, g, b);
                }
                if (forward) {
                    bit = static_cast<std::uint8_t>(bit >> 1);
                    if (bit == 0) {
                        bit = 0x80;
                        ++maskByte;
                    }
                } else {
                    bit = static_cast<std::uint8_t>(bit << 1);
                    if (bit == 0) {
                        bit = 0x01;
                        --maskByte;
                    }
                }
            }
            ditherer.AdvanceRow();
        }
        if (mask && mask->AnyBit()) FTransparencyMask = mask->MakeBitmap();
        writer.CommitToBitmap();
    } catch (...) {
        FTransparencyMask.reset();
        FMaskPending = wasPending;
        throw;
    }
    return bitmap;
}
