// Importing bitmaps and other pictures into a frame: rows, colour tables, transparency.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "gif/conversion/ColorReduction.h"
#include "gif/conversion/DIB.h"
#include "gif/conversion/TransparencyMask.h"
#include "gif/encoding/LZWCodeParse.h"
#include "gif/model/GIFColorMap.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/formats/Icon.h"
#include "platform/formats/metafile/Metafile.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/os/HeapTuning.h"

namespace {

constexpr const char* kConverting = "Converting...";
constexpr std::int32_t kProgressRows = 32;  // one progress event per this many rows

TPixelFormat FormatOfBits(int bits) {
    switch (bits) {
        case 1:
            return TPixelFormat::pf1bit;
        case 4:
            return TPixelFormat::pf4bit;
        case 8:
            return TPixelFormat::pf8bit;
        default:
            return TPixelFormat::pf24bit;
    }
}

bool IsPaletteFormat(TPixelFormat format) {
    return format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit ||
           format == TPixelFormat::pf8bit;
}

/// The eight most recently found (colour, index) pairs of a 24-bit import, searched from the
/// last hit backwards: runs of equal colours then cost no table search.
class TRecentColors {
  public:
    /// The index of color, or -1.
    [[nodiscard]] std::int32_t Find(TColor color) noexcept {
        for (std::size_t k = 0; k < FCount; ++k) {
            const std::size_t at = (FLast + kSize - k) % kSize;
            if (FColors[at] == color) {
                FLast = at;
                return FIndices[at];
            }
        }
        return -1;
    }
    void Remember(TColor color, std::int32_t index) noexcept {
        FLast = (FLast + 1) % kSize;
        FColors[FLast] = color;
        FIndices[FLast] = index;
        FCount = std::min(FCount + 1, kSize);
    }

  private:
    static constexpr std::size_t kSize = 8;
    std::array<TColor, kSize> FColors{};
    std::array<std::int32_t, kSize> FIndices{};
    std::size_t FCount = 0;
    std::size_t FLast = kSize - 1;
};

/// Draws the picture at its own size onto a 24-bit bitmap.
void RenderPicture(TBitmap& target, const TGraphic& picture) {
    target.SetPixelFormat(TPixelFormat::pf24bit);
    target.SetSize(picture.Width(), picture.Height());
    // Drawing reads the picture only; the canvas call simply takes a non-const reference.
    target.Canvas().Draw(0, 0, const_cast<TGraphic&>(picture));
}

/// Whether frame's import runs the LZW parse with the reduction: where the reduction runs in
/// row stages, for a plain LZW frame. The parse's entries (two bytes a pixel at most) must fit
/// the room the budget leaves.
bool ParsesWithImport(const TGIFSubImage& frame, const TGIFImage* document, TReductionMethod method,
                      TDitherKind ditherKind) {
    if (document == nullptr || document->CompressionKind() != TCompressionKind::LzwCompression ||
        method != TReductionMethod::WebCube216 || ditherKind != TDitherKind::FloydSteinberg ||
        frame.InterlaceFlag() || std::thread::hardware_concurrency() < 3)
        return false;
    const std::int64_t pixels = std::int64_t{frame.FrameWidth()} * frame.FrameHeight();
    return pixels > 0 && document->HeldPixels() <= document->MaxDocumentPixels() &&
           pixels <= (document->MaxDocumentPixels() - document->HeldPixels()) / 2;
}

}  // namespace

void TGIFSubImage::ImportBitmap(const TBitmap& bitmap) {
    ClearFrame();
    if (bitmap.Empty()) return;
    SetFrameWidth(bitmap.Width());
    SetFrameHeight(bitmap.Height());

    TGIFImage* document = OwnerImage();
    const TGIFDefaults& defaults = GIFDefaults();
    int bits = 24;
    if (IsPaletteFormat(bitmap.PixelFormat())) {
        ResetCachedBitmap();
        CachedBitmap()->Assign(&bitmap);
        bits = bitmap.BitsPerPixel();
    } else {
        // The caller's bitmap stays as it is: the reduction converts a shared copy, which
        // costs nothing when the bitmap is already 24 bits.
        TBitmap work;
        work.Assign(&bitmap);
        // The frame's fresh pixel buffer gets its pages meanwhile, off the import's path.
        const TPagePopulation indexPages(PixelIndices(), static_cast<std::size_t>(PixelBytes()));
        const TReductionMethod method =
            document != nullptr ? document->ReductionMethod() : defaults.ReductionMethod;
        const TDitherKind ditherKind =
            document != nullptr ? document->DitherKind() : defaults.DitherKind;
        const std::int32_t paletteBits =
            document != nullptr ? document->PaletteBits() : defaults.PaletteBits;
        std::unique_ptr<TLZWCodeParse> codes;
        if (ParsesWithImport(*this, document, method, ditherKind)) {
            SetCachedBitmap(
                ReduceBitmapColorsParsing(work, method, ditherKind, paletteBits, codes));
        } else {
            SetCachedBitmap(ReduceBitmapColors(work, method, ditherKind, paletteBits, nullptr));
        }
        if (codes != nullptr) {
            codes->Finish();
            if (!codes->Failed() && CachedBitmap()->PixelFormat() == TPixelFormat::pf8bit) {
                codes->KeepSource(*CachedBitmap());
                FImportedCodes = std::move(codes);
            }
        }
        bits = CachedBitmap()->BitsPerPixel();
    }
    // The pixel buffer is the zero-filled one that sizing the frame has just made, so there
    // is nothing to allocate or clear again.
    if (PixelIndices() == nullptr) AllocatePixels();

    const auto progress = [&](TProgressStage stage, std::uint8_t percent, bool redraw) {
        if (document != nullptr)
            document->Progress(this, stage, percent, redraw, TRect{}, kConverting);
    };
    progress(TProgressStage::psStarting, 0, false);
    try {
        if (bits != 1 && bits != 4 && bits != 8) bits = 24;
        ImportRows(*CachedBitmap(), bits);
        if (bitmap.Transparent()) {
            std::unique_ptr<TBitmap> mask = MakeTransparencyMask(bitmap);
            ApplyTransparencyMask(*mask);
        }
    } catch (...) {
        progress(TProgressStage::psEnding, 0, document != nullptr && document->PaletteModified());
        throw;
    }
    progress(TProgressStage::psEnding, 100, document != nullptr && document->PaletteModified());
}

void TGIFSubImage::ImportBitmapRect(const TBitmap& bitmap, const TRect& rect) {
    TGIFImage* document = OwnerImage();
    const TGIFDefaults& defaults = GIFDefaults();
    const TReductionMethod method =
        document != nullptr ? document->ReductionMethod() : defaults.ReductionMethod;
    const TDitherKind ditherKind =
        document != nullptr ? document->DitherKind() : defaults.DitherKind;
    const bool inside = rect.Left >= 0 && rect.Top >= 0 && rect.Right <= bitmap.Width() &&
                        rect.Bottom <= bitmap.Height() && rect.Left < rect.Right &&
                        rect.Top < rect.Bottom;
    if (inside && bitmap.PixelFormat() == TPixelFormat::pf24bit &&
        ReducesRectInPlace(method, ditherKind)) {
        ClearFrame();
        SetFrameWidth(rect.Width());
        SetFrameHeight(rect.Height());
        if (PixelIndices() == nullptr) AllocatePixels();
        const auto progress = [&](TProgressStage stage, std::uint8_t percent) {
            if (document != nullptr)
                document->Progress(this, stage, percent, false, TRect{}, kConverting);
        };
        progress(TProgressStage::psStarting, 0);
        std::optional<std::vector<TPaletteEntry>> table = ReduceBitmapRectColors(
            bitmap, rect, method, ditherKind, nullptr,
            std::span<std::uint8_t>(PixelIndices(), static_cast<std::size_t>(PixelBytes())));
        if (table) {
            // The table as the reduced bitmap of ImportBitmap carries it.
            TBitmap colors(0, 0, TPixelFormat::pf8bit);
            colors.SetColorTable(std::move(*table));
            LocalColors().LoadFromDeviceContext(colors);
            progress(TProgressStage::psEnding, 100);
            return;
        }
        progress(TProgressStage::psEnding, 0);
    }
    // The rect copied out, as a bitmap of its own would hold it; the canvas needs a bitmap it
    // may draw on, and an assigned copy shares the pixels without copying them.
    TBitmap section(std::max(rect.Width(), 0), std::max(rect.Height(), 0), bitmap.PixelFormat());
    section.SetColorTable(bitmap.ColorTable());
    section.SetBitFields(bitmap.BitFields(), bitmap.HasExplicitBitFields());
    TBitmap shared;
    shared.Assign(&bitmap);
    section.Canvas().CopyRect(Rect(0, 0, rect.Width(), rect.Height()), shared.Canvas(), rect);
    ImportBitmap(section);
}

void TGIFSubImage::ImportRows(TBitmap& cached, int bits) {
    // Rows are read from a (shared, so free) copy: a table change below may drop the frame's
    // cached bitmap, which must not pull the rows away mid-import.
    TBitmap bitmap;
    bitmap.Assign(&cached);
    const TDIBReader reader(bitmap, FormatOfBits(bits));
    TGIFLocalColorMap& colors = LocalColors();
    // Our bitmaps are all device-independent, so an 8-bit table is taken whole.
    if (bits == 8)
        colors.LoadFromDeviceContext(bitmap);
    else if (bits != 24)
        colors.LoadFromPaletteHandle(bitmap.GetPalette());

    const std::int32_t width = FrameWidth();
    const std::int32_t height = FrameHeight();
    TGIFImage* document = OwnerImage();
    TRecentColors recent;
    for (std::int32_t r = 0; r < height; ++r) {
        if (r % kProgressRows == 0 && document != nullptr) {
            const auto percent = static_cast<std::uint8_t>((std::int64_t{r} * 200 + height) /
                                                           (std::int64_t{height} * 2));
            document->Progress(this, TProgressStage::psRunning, percent, false, TRect{},
                               kConverting);
        }
        const std::uint8_t* source = reader.ReadRow(r);
        std::uint8_t* target = PixelIndices() + static_cast<std::ptrdiff_t>(r) * width;
        switch (bits) {
            case 8:
                std::memcpy(target, source, static_cast<std::size_t>(width));
                break;
            case 4:
                for (std::int32_t x = 0; x < width; ++x) {
                    const std::uint8_t b = source[x / 2];
                    target[x] = static_cast<std::uint8_t>(x % 2 == 0 ? b >> 4 : b & 0x0F);
                }
                break;
            case 1:
                for (std::int32_t x = 0; x < width; ++x)
                    target[x] = static_cast<std::uint8_t>((source[x / 8] >> (7 - x % 8)) & 1);
                break;
            default:
                for (std::int32_t x = 0; x < width; ++x) {
                    const std::uint8_t* px = source + 3 * static_cast<std::ptrdiff_t>(x);
                    const TColor color = RGBColor(px[2], px[1], px[0]);
                    std::int32_t index = recent.Find(color);
                    if (index < 0) {
                        index = colors.AppendUnique(color);
                        recent.Remember(color, index);
                    }
                    target[x] = static_cast<std::uint8_t>(index);
                }
                break;
        }
    }
}

void TGIFSubImage::ApplyTransparencyMask(TBitmap& mask) {
    TGIFLocalColorMap& colors = LocalColors();
    colors.CompactTable();
    // A full table has no room for the transparent entry; an empty one has no pixels.
    if (colors.EntryCount() == 0 || colors.EntryCount() >= kMaxColors) return;
    const bool sorted = colors.SortedByUse();
    const std::int32_t transparent = colors.Append(clBlack);

    const TDIBReader reader(mask, TPixelFormat::pf8bit);
    const std::int32_t rows = std::min(FrameHeight(), mask.Height());
    const std::int32_t columns = std::min(FrameWidth(), mask.Width());
    bool marked = false;
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* source = reader.ReadRow(r);
        std::uint8_t* target = PixelIndices() + static_cast<std::ptrdiff_t>(r) * FrameWidth();
        for (std::int32_t x = 0; x < columns; ++x) {
            if (source[x] != 0) {
                target[x] = static_cast<std::uint8_t>(transparent);
                marked = true;
            }
        }
    }
    if (!marked) {
        // Back to the table as compacted, sort flag included.
        colors.RemoveAt(transparent);
        colors.SetSortedByUse(sorted);
        return;
    }
    auto control = std::make_unique<TGIFGraphicControlExtension>(this);
    control->SetTransparentFlag(true);
    control->SetTransparentIndex(static_cast<std::uint8_t>(transparent));
    ExtensionItems().AppendItem(std::move(control));
}

void TGIFSubImage::ImportPicture(const TGraphic& picture) {
    ClearFrame();
    if (picture.Empty()) return;
    TBitmap drawn;
    const auto* icon = dynamic_cast<const TIcon*>(&picture);
    const auto* metafile = dynamic_cast<const TMetafile*>(&picture);
    // Icons and metafiles draw best (their own transparency left aside); other pictures know
    // best how to become a bitmap themselves.
    if (icon != nullptr || metafile != nullptr) {
        try {
            RenderPicture(drawn, picture);
        } catch (...) {
            drawn.Assign(&picture);
        }
    } else {
        try {
            drawn.Assign(&picture);
        } catch (...) {
            RenderPicture(drawn, picture);
        }
    }
    ImportBitmap(drawn);
    if (icon != nullptr && !IsEmpty()) {
        std::unique_ptr<TBitmap> mask = MakeIconMask(*icon);
        ApplyTransparencyMask(*mask);
    }
    if (metafile != nullptr && !IsEmpty()) {
        std::unique_ptr<TBitmap> mask = MakeMetafileMask(*metafile);
        ApplyTransparencyMask(*mask);
    }
}
