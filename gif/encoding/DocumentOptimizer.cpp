// The document optimization: OptimizeDocument with its steps, and the frame operations only it
// uses (CropToContent, MergeWithPrevious with RoomForTransparent and ObtainTransparentIndex).
//
// A GIF viewer composes each frame onto what the frames before it left: before frame i is
// drawn, frame i − 1's disposal is applied (0 and 1 keep it, 2 restores its rectangle to the
// background, 3 restores the picture from before it; other codes are not defined, so nothing
// here relies on them). Every step below keeps the picture a viewer shows at every moment,
// whatever background colour it uses.
#include "gif/encoding/DocumentOptimizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "gif/encoding/ByteRuns.h"
#include "gif/encoding/EncodingMessages.h"
#include "gif/model/GIFAppExtNSLoop.h"
#include "gif/model/GIFCommentExtension.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFExtension.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFImageList.h"
#include "gif/model/GIFSubImage.h"
#include "gif/model/GIFTextExtension.h"
#include "gif/model/GIFUnknownAppExtension.h"

namespace {

constexpr TRect kNoRect{0, 0, 0, 0};
constexpr std::int64_t kStepsPerFrame = 6;
constexpr std::uint8_t kRestoreBackground = 2;
constexpr std::uint8_t kRestorePrevious = 3;
constexpr std::uint32_t kMaxDelay = 0xFFFF;
constexpr std::uint16_t kSmallestExactDelay = 2;
constexpr std::int32_t kMaxTableEntries = 256;

std::uint8_t DisposalOf(const TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* control = frame.ControlExtension();
    return control != nullptr ? control->DisposalCode() : 0;
}

// Disposal 0 (none given) and 1 (do not dispose) leave the frame on the picture.
bool LeavesFrameInPlace(std::uint8_t disposal) { return disposal < kRestoreBackground; }

// The transparent index, when the frame has one that its control extension names.
std::optional<std::uint8_t> TransparentIndexOf(const TGIFSubImage& frame) {
    if (!frame.HasTransparency() || frame.ControlExtension() == nullptr) return std::nullopt;
    return frame.ControlExtension()->TransparentIndex();
}

std::uint16_t DelayOf(const TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* control = frame.ControlExtension();
    return control != nullptr ? control->DelayHundredths() : 0;
}

bool WaitsForInput(const TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* control = frame.ControlExtension();
    return control != nullptr && control->WaitForInput();
}

std::optional<TRect> Intersection(const TRect& a, const TRect& b) {
    const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom)};
    if (r.Left >= r.Right || r.Top >= r.Bottom) return std::nullopt;
    return r;
}

bool Covers(const TRect& outer, const TRect& inner) {
    return outer.Left <= inner.Left && outer.Top <= inner.Top && outer.Right >= inner.Right &&
           outer.Bottom >= inner.Bottom;
}

// The frame's control extension, created and appended when it has none.
TGIFGraphicControlExtension& EnsureControlExtension(TGIFSubImage& frame) {
    if (frame.ControlExtension() == nullptr) {
        auto control = std::make_unique<TGIFGraphicControlExtension>(&frame);
        frame.ExtensionItems().AppendItem(std::move(control));
    }
    return *frame.ControlExtension();
}

// What each index of a frame shows, as 0x00RRGGBB; indices that show nothing get a value no
// colour has (distinct per table, so that two tables never match there). The global table is
// written padded with black entries, so its indices past the end show black; a local table is
// written to its entry count only.
using TShownColors = std::array<std::uint32_t, kMaxTableEntries>;

TShownColors ShownColors(TGIFSubImage& frame, std::uint32_t noColor) {
    TShownColors shown{};
    TGIFColorMap& colors = frame.ActiveColors();
    const bool global = &colors != &frame.LocalColors();
    for (std::int32_t i = 0; i < kMaxTableEntries; ++i) {
        std::uint32_t value = global ? 0 : noColor + static_cast<std::uint32_t>(i);
        if (i < colors.EntryCount()) {
            const TGIFColor& c = colors.Entries()[i];
            value = (std::uint32_t{c.Red} << 16) | (std::uint32_t{c.Green} << 8) | c.Blue;
        }
        shown[static_cast<std::size_t>(i)] = value;
    }
    return shown;
}

bool IsAllIndex(const TGIFSubImage& frame, std::uint8_t index) {
    const std::uint8_t* pixels = frame.PixelIndices();
    const std::uint8_t* end = pixels + frame.PixelBytes();
    return detail::SkipRun(pixels, end, index) == end;
}

// Replaces the frame's pixels by the rectangle (in frame coordinates) of its old ones.
void CutFrameTo(TGIFSubImage& frame, std::int32_t left, std::int32_t top, std::int32_t width,
                std::int32_t height) {
    const auto oldWidth = static_cast<std::size_t>(frame.FrameWidth());
    const auto newWidth = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> kept(newWidth * static_cast<std::size_t>(height));
    const std::uint8_t* source = frame.PixelIndices();
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(
            kept.data() + static_cast<std::size_t>(y) * newWidth,
            source + static_cast<std::size_t>(top + y) * oldWidth + static_cast<std::size_t>(left),
            newWidth);
    frame.SetFrameRect(frame.FrameLeft() + left, frame.FrameTop() + top, width, height);
    std::memcpy(frame.PixelIndices(), kept.data(), kept.size());
    frame.FreeCachedBitmap();
    frame.FreeTransparencyMask();
}

}  // namespace

bool ContainsIndex(const std::uint8_t* pixels, std::uint8_t index,
                   std::int64_t byteCount) noexcept {
    if (pixels == nullptr || byteCount <= 0) return false;
    return std::memchr(pixels, index, static_cast<std::size_t>(byteCount)) != nullptr;
}

// --- The frame operations ---

void TGIFSubImage::CropToContent() {
    if (IsEmpty() || !HasTransparency()) return;
    const std::optional<std::uint8_t> transparent = TransparentIndexOf(*this);
    if (!transparent) return;
    const std::uint8_t t = *transparent;
    // The bounding box of the pixels that are not t: the same rectangle as peeling transparent
    // columns off left and right and then rows off top and bottom, found in one pass over rows.
    const std::int32_t width = FrameWidth();
    const std::int32_t height = FrameHeight();
    std::int32_t left = width;
    std::int32_t right = -1;
    std::int32_t top = height;
    std::int32_t bottom = -1;
    const std::uint8_t* pixels = PixelIndices();
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row =
            pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        const std::uint8_t* first = detail::SkipRun(row, row + width, t);
        if (first == row + width) continue;
        const std::uint8_t* last = detail::SkipRunBackward(first, row + width, t);
        left = std::min(left, static_cast<std::int32_t>(first - row));
        right = std::max(right, static_cast<std::int32_t>(last - row) - 1);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < left) {
        ClearFrame();
        return;
    }
    if (left == 0 && top == 0 && right == width - 1 && bottom == height - 1) return;
    CutFrameTo(*this, left, top, right - left + 1, bottom - top + 1);
}

bool TGIFSubImage::RoomForTransparent() {
    if (LocalColors().EntryCount() > 0) return LocalColors().EntryCount() < kMaxTableEntries;
    const TGIFImage* document = OwnerImage();
    if (document == nullptr) return false;
    const std::int32_t global = document->DocumentHeader().GlobalColors().EntryCount();
    return global >= 1 && global < kMaxTableEntries;
}

TTransparentCandidates::TTransparentCandidates(const TGIFImage& document) {
    const TGIFImageList& frames = document.Frames();
    for (std::int32_t i = 0; i < frames.ItemCount(); ++i) Update(i, *frames.FrameAt(i));
}

void TTransparentCandidates::Update(std::int32_t position, const TGIFSubImage& frame) {
    const auto at = std::find_if(FEntries.begin(), FEntries.end(),
                                 [&](const Entry& e) { return e.Frame == &frame; });
    if (at != FEntries.end()) {
        --FCount[at->Index];
        FEntries.erase(at);
    }
    if (frame.LocalColors().EntryCount() > 0) return;
    const std::optional<std::uint8_t> index = TransparentIndexOf(frame);
    if (!index) return;
    const auto place =
        std::lower_bound(FEntries.begin(), FEntries.end(), position,
                         [](const Entry& e, std::int32_t p) { return e.Position < p; });
    FEntries.insert(place, Entry{position, &frame, *index});
    if (++FCount[*index] <= 2) return;
    // A third frame with this index: the last of them can never be the first other frame.
    const auto last = std::find_if(FEntries.rbegin(), FEntries.rend(),
                                   [&](const Entry& e) { return e.Index == *index; });
    FEntries.erase(std::next(last).base());
    --FCount[*index];
}

std::int32_t TGIFSubImage::ObtainTransparentIndex() { return ObtainTransparentIndex(nullptr); }

std::int32_t TGIFSubImage::ObtainTransparentIndex(const TTransparentCandidates* candidates) {
    // The index must be one no pixel of this frame uses: those pixels are opaque, and the new
    // transparent index would make them vanish.
    auto unusedHere = [this](std::int32_t index) {
        return !ContainsIndex(PixelIndices(), static_cast<std::uint8_t>(index), PixelBytes());
    };
    if (LocalColors().EntryCount() > 0) {
        const std::int32_t index = LocalColors().EntryCount();
        if (!unusedHere(index)) return -1;
        return LocalColors().Append(0);
    }
    TGIFImage* document = OwnerImage();
    if (document == nullptr) return -1;
    TGIFGlobalColorMap& global = document->GlobalColors();
    // Another frame's transparent index in the global table saves an entry; it has to be an
    // entry (a larger index would not be accepted as transparent index) and unused here.
    if (candidates != nullptr) {
        for (const TTransparentCandidates::Entry& entry : candidates->Entries())
            if (entry.Frame != this && entry.Index < global.EntryCount() && unusedHere(entry.Index))
                return entry.Index;
    } else {
        TGIFImageList& frames = document->Frames();
        for (std::int32_t i = 0; i < frames.ItemCount(); ++i) {
            const TGIFSubImage* other = frames.FrameAt(i);
            if (other == this || other->LocalColors().EntryCount() > 0) continue;
            const std::optional<std::uint8_t> index = TransparentIndexOf(*other);
            if (index && *index < global.EntryCount() && unusedHere(*index)) return *index;
        }
    }
    const std::int32_t index = global.EntryCount();
    if (!unusedHere(index)) return -1;
    return global.Append(0);
}

void TGIFSubImage::MergeWithPrevious(TGIFSubImage* earlier) { MergeWithPrevious(earlier, nullptr); }

void TGIFSubImage::MergeWithPrevious(TGIFSubImage* earlier,
                                     const TTransparentCandidates* candidates) {
    // What frame f shows at a pixel where the earlier frame p is opaque and stays on the picture
    // is p's colour there; f repeating that colour can be transparent instead.
    if (IsEmpty() || earlier == nullptr || earlier->IsEmpty()) return;
    // The disposal codes that take p off the picture (2, 3) and the undefined ones.
    if (!LeavesFrameInPlace(DisposalOf(*earlier))) return;
    const std::optional<TRect> shared = Intersection(earlier->FrameRect(), FrameRect());
    if (!shared) return;
    const std::optional<std::uint8_t> ownTransparent = TransparentIndexOf(*this);
    const bool hadTransparency = ownTransparent.has_value();
    if (!hadTransparency && !RoomForTransparent()) return;
    // A transparent index that no entry has (say one no pixel used, dropped by compaction)
    // could not be written as a pixel.
    if (hadTransparency && *ownTransparent >= ActiveColors().EntryCount()) return;
    std::int32_t destination = hadTransparency ? *ownTransparent : 0;
    bool indexNeeded = !hadTransparency;
    const std::optional<std::uint8_t> source = TransparentIndexOf(*earlier);

    // Out-of-table indices of two different local tables never compare equal.
    const bool sameTable = &ActiveColors() == &earlier->ActiveColors();
    const TShownColors mine = ShownColors(*this, 0x01000000u);
    const TShownColors theirs = sameTable ? mine : ShownColors(*earlier, 0x02000000u);

    const auto ownWidth = static_cast<std::size_t>(FrameWidth());
    const auto theirWidth = static_cast<std::size_t>(earlier->FrameWidth());
    const std::uint8_t* theirPixels = earlier->PixelIndices();
    std::uint8_t* ownPixels = PixelIndices();
    bool changed = false;
    for (std::int32_t y = shared->Top; y < shared->Bottom; ++y) {
        std::uint8_t* own = ownPixels + static_cast<std::size_t>(y - FrameTop()) * ownWidth +
                            static_cast<std::size_t>(shared->Left - FrameLeft());
        const std::uint8_t* their = theirPixels +
                                    static_cast<std::size_t>(y - earlier->FrameTop()) * theirWidth +
                                    static_cast<std::size_t>(shared->Left - earlier->FrameLeft());
        for (std::int32_t x = 0; x < shared->Width(); ++x) {
            const std::uint8_t pf = own[x];
            const std::uint8_t pp = their[x];
            if (!indexNeeded && pf == destination) continue;
            if (source && pp == *source) continue;
            if (mine[pf] != theirs[pp]) continue;
            if (indexNeeded) {
                destination = ObtainTransparentIndex(candidates);
                if (destination < 0) return;  // no index is free: the frame stays as it is
                indexNeeded = false;
            }
            own[x] = static_cast<std::uint8_t>(destination);
            changed = true;
        }
    }
    if (!hadTransparency && changed) {
        TGIFGraphicControlExtension& control = EnsureControlExtension(*this);
        control.SetTransparentFlag(true);
        control.SetTransparentIndex(static_cast<std::uint8_t>(destination));
    }
    FreeCachedBitmap();
    FreeTransparencyMask();
}

// --- The document operation ---

void TGIFImage::OptimizeDocument(TOptimizeOptions options, TReductionMethod method, TDitherKind,
                                 std::int32_t) {
    if (Frames().ItemCount() == 0) return;
    StopAllPainters();
    std::lock_guard<std::recursive_mutex> lock(ActivePainters().Lock);
    TDocumentOptimizer optimizer(*this, options, method);
    optimizer.Run();
}

void MoveLoopToFirstFrame(TGIFImageList& frames) {
    if (frames.ItemCount() < 2) return;
    // Viewers honour the first looping extension of the file, wherever it stands.
    for (std::int32_t i = 0; i < frames.ItemCount(); ++i) {
        TGIFExtensionList& extensions = frames.FrameAt(i)->ExtensionItems();
        for (std::int32_t e = 0; e < extensions.ItemCount(); ++e) {
            const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(extensions.ExtensionAt(e));
            if (loop == nullptr) continue;
            if (i == 0) return;
            TGIFSubImage& first = *frames.FrameAt(0);
            auto moved = std::make_unique<TGIFAppExtNSLoop>(&first);
            moved->AppIdentity() = loop->AppIdentity();
            moved->SetLoopCount(loop->LoopCount());
            moved->SetBufferHint(loop->BufferHint());
            // Before the first frame's other extensions, where writers of looping files put it.
            TGIFExtensionList& firstItems = first.ExtensionItems();
            std::vector<std::unique_ptr<TGIFItem>> rest;
            while (firstItems.ItemCount() > 0) rest.push_back(firstItems.ExtractAt(0));
            firstItems.AppendItem(std::move(moved));
            for (auto& item : rest) firstItems.AppendItem(std::move(item));
            extensions.FreeAt(e);
            return;
        }
    }
}

TDocumentOptimizer::TDocumentOptimizer(TGIFImage& document, TOptimizeOptions options,
                                       TReductionMethod method)
    : FDocument(document), FOptions(options), FMethod(method) {}

void TDocumentOptimizer::Report(TProgressStage stage, std::uint8_t percent) {
    FDocument.Progress(&FDocument, stage, percent, false, kNoRect, EncodingMessages::kOptimizing);
}

void TDocumentOptimizer::ReportStep() {
    const std::int64_t percent = FTotal > 0 ? (FStep * 100 + FTotal / 2) / FTotal : 100;
    Report(TProgressStage::psRunning,
           static_cast<std::uint8_t>(std::min<std::int64_t>(percent, 100)));
}

void TDocumentOptimizer::Run() {
    Report(TProgressStage::psStarting, 0);
    try {
        TGIFImageList& frames = FDocument.Frames();
        FTotal = kStepsPerFrame * frames.ItemCount();
        FStep = 0;
        if ((FOptions & OptimizeOption::OptCompactTables) != 0) CompactTables();
        if ((FOptions & OptimizeOption::OptCleanup) != 0) {
            DropUnusedTransparency();
            DropHiddenDisposal();
        } else {
            FStep += 2 * frames.ItemCount();
        }
        if ((FOptions & OptimizeOption::OptMerge) != 0)
            MergeFrames();
        else
            FStep += frames.ItemCount();
        if ((FOptions & OptimizeOption::OptCrop) != 0)
            CropFrames();
        else
            FStep += frames.ItemCount();
        FStep += frames.ItemCount();
        if ((FOptions & OptimizeOption::OptCleanup) != 0) {
            CleanUp();
        } else if ((FOptions & OptimizeOption::OptReduceColors) != 0 &&
                   FMethod == TReductionMethod::CallerPalette) {
            throw GIFException(EncodingMessages::kInvalidReductionMethod);
        }
    } catch (...) {
        DropDerivedPictures();
        Report(TProgressStage::psEnding, 0);
        throw;
    }
    DropDerivedPictures();
    Report(TProgressStage::psEnding, 100);
}

void TDocumentOptimizer::DropDerivedPictures() {
    // Pixels, tables and rectangles changed in place: bitmaps, masks and palettes built from
    // them are out of date.
    TGIFImageList& frames = FDocument.Frames();
    for (std::int32_t i = 0; i < frames.ItemCount(); ++i) {
        TGIFSubImage* frame = frames.FrameAt(i);
        frame->FreeCachedBitmap();
        frame->FreeTransparencyMask();
        frame->SetPaletteHandle(nullptr);
    }
    FDocument.DropCachedBitmap();
}

void TDocumentOptimizer::CompactTables() {
    TGIFGlobalColorMap& global = FDocument.GlobalColors();
    if (global.EntryCount() > 0) {
        // Viewers that fill the background with its colour must find it again: compaction
        // reorders the table and drops entries no pixel uses.
        std::uint8_t& background = FDocument.DocumentHeader().ScreenDescriptor().BackgroundIndex;
        std::optional<TGIFColor> backgroundColor;
        if (background < global.EntryCount()) backgroundColor = global.Entries()[background];
        global.CompactTable();
        if (backgroundColor) {
            const TColor color = TGIFColorMap::TripleToColor(
                backgroundColor->Red, backgroundColor->Green, backgroundColor->Blue);
            const std::int32_t found = global.FindColor(color);
            if (found >= 0)
                background = static_cast<std::uint8_t>(found);
            else if (global.EntryCount() < kMaxTableEntries)
                background = static_cast<std::uint8_t>(global.Append(color));
        }
    }
    TGIFImageList& frames = FDocument.Frames();
    for (std::int32_t i = 0; i < frames.ItemCount(); ++i) {
        ++FStep;
        TGIFSubImage* frame = frames.FrameAt(i);
        if (frame->LocalColors().EntryCount() > 0) {
            frame->LocalColors().CompactTable();
            ReportStep();
        }
    }
}

void TDocumentOptimizer::DropUnusedTransparency() {
    TGIFImageList& frames = FDocument.Frames();
    for (std::int32_t i = 0; i < frames.ItemCount(); ++i) {
        ++FStep;
        TGIFSubImage* frame = frames.FrameAt(i);
        const std::optional<std::uint8_t> index = TransparentIndexOf(*frame);
        if (index && !ContainsIndex(frame->PixelIndices(), *index, frame->PixelBytes())) {
            frame->ControlExtension()->SetTransparentFlag(false);
            ReportStep();
        }
    }
}

void TDocumentOptimizer::DropHiddenDisposal() {
    TGIFImageList& frames = FDocument.Frames();
    for (std::int32_t i = 0; i + 1 < frames.ItemCount(); ++i) {
        ++FStep;
        TGIFSubImage& frame = *frames.FrameAt(i);
        TGIFSubImage& next = *frames.FrameAt(i + 1);
        TGIFGraphicControlExtension* control = frame.ControlExtension();
        if (control == nullptr) continue;
        const std::uint8_t disposal = control->DisposalCode();
        if (disposal != kRestoreBackground && disposal != kRestorePrevious) continue;
        if (next.HasTransparency() || !Intersection(frame.FrameRect(), next.FrameRect())) continue;
        // The disposal only shows where the next frame leaves the picture visible: nowhere
        // when it covers this frame's rectangle with opaque pixels. A next frame that restores
        // the previous picture itself (3, or an undefined code) brings the disposed picture
        // back for the frame after it, so the disposal stays then.
        if (!next.IsEmpty() && Covers(next.FrameRect(), frame.FrameRect()) &&
            DisposalOf(next) <= kRestoreBackground)
            control->SetDisposalCode(0);
        ReportStep();
    }
}

void TDocumentOptimizer::MergeFrames() {
    TGIFImageList& frames = FDocument.Frames();
    // From the last frame back, so that each frame is compared with the earlier frames' own
    // pixels, not with ones already made transparent.
    TTransparentCandidates candidates(FDocument);
    // The frame each one is compared with: frames that restore the previous picture leave
    // what was there before them. Found in one pass, as merging changes no disposal.
    const std::int32_t count = frames.ItemCount();
    std::vector<std::int32_t> shownBefore(static_cast<std::size_t>(std::max(count, 1)), 0);
    for (std::int32_t i = 2; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        shownBefore[at] =
            DisposalOf(*frames.FrameAt(i - 1)) == kRestorePrevious ? shownBefore[at - 1] : i - 1;
    }
    for (std::int32_t i = count - 1; i >= 1; --i) {
        ++FStep;
        TGIFSubImage& frame = *frames.FrameAt(i);
        frame.MergeWithPrevious(frames.FrameAt(shownBefore[static_cast<std::size_t>(i)]),
                                &candidates);
        // Merging changes this frame alone; it may have become transparent.
        candidates.Update(i, frame);
        ReportStep();
    }
}

bool TDocumentOptimizer::CanRemoveEmptied(std::int32_t index, std::uint16_t delay) const {
    // A frame without visible pixels shows what its predecessor left after that one's
    // disposal; removing it shows the predecessor itself for that time instead, which is the
    // same picture only when the predecessor stays in place. The first frame shows the bare
    // background, and a frame waiting for input stops the animation: both stay.
    if (index == 0) return false;
    const TGIFSubImage& frame = *FDocument.Frames().FrameAt(index);
    const TGIFSubImage& previous = *FDocument.Frames().FrameAt(index - 1);
    if (previous.IsEmpty() || !LeavesFrameInPlace(DisposalOf(previous))) return false;
    if (WaitsForInput(frame)) return false;
    // Browsers show delays of 0 and 1 for a longer time of their own, so only delays that
    // every viewer takes as given add up to the same time.
    if (delay < kSmallestExactDelay || DelayOf(previous) < kSmallestExactDelay) return false;
    return std::uint32_t{DelayOf(previous)} + delay <= kMaxDelay;
}

void TDocumentOptimizer::CropFrames() {
    TGIFImageList& frames = FDocument.Frames();
    // Emptied frames leave the list together at the end. Until then they only stand after the
    // frame looked at, where nothing below looks.
    std::vector<bool> emptied(static_cast<std::size_t>(frames.ItemCount()), false);
    for (std::int32_t i = frames.ItemCount() - 1; i >= 0; --i) {
        ++FStep;
        TGIFSubImage& frame = *frames.FrameAt(i);
        if (frame.IsEmpty() || !frame.HasTransparency()) continue;
        const std::optional<std::uint8_t> transparent = TransparentIndexOf(frame);
        // Disposal 2 restores the whole rectangle to the background, transparent border
        // included: a smaller rectangle would leave the border's picture in place. The
        // undefined codes are left alone as well.
        const std::uint8_t disposal = DisposalOf(frame);
        if (!transparent || (!LeavesFrameInPlace(disposal) && disposal != kRestorePrevious))
            continue;
        const std::uint16_t delay = DelayOf(frame);
        if (IsAllIndex(frame, *transparent)) {
            if (CanRemoveEmptied(i, delay)) {
                frame.CropToContent();
                if (delay > 0) {
                    TGIFGraphicControlExtension& control =
                        EnsureControlExtension(*frames.FrameAt(i - 1));
                    control.SetDelayHundredths(
                        static_cast<std::uint16_t>(control.DelayHundredths() + delay));
                }
                emptied[static_cast<std::size_t>(i)] = true;
            } else {
                // Kept for its time and disposal, as one transparent pixel.
                CutFrameTo(frame, 0, 0, 1, 1);
            }
        } else {
            frame.CropToContent();
        }
        ReportStep();
    }
    frames.FreeMarked(emptied);
}

void TDocumentOptimizer::CleanUp() {
    TGIFImageList& frames = FDocument.Frames();
    MoveLoopToFirstFrame(frames);
    // Dropped frames and extensions leave their lists together, each list in one pass.
    std::vector<bool> dropped(static_cast<std::size_t>(frames.ItemCount()), false);
    std::int32_t remaining = frames.ItemCount();
    for (std::int32_t i = frames.ItemCount() - 1; i >= 0; --i) {
        TGIFSubImage& frame = *frames.FrameAt(i);
        const bool single = remaining == 1;
        TGIFExtensionList& extensions = frame.ExtensionItems();
        std::vector<bool> droppedExtensions(static_cast<std::size_t>(extensions.ItemCount()),
                                            false);
        std::int32_t extensionsLeft = extensions.ItemCount();
        const TGIFGraphicControlExtension* control = frame.ControlExtension();
        for (std::int32_t e = extensions.ItemCount() - 1; e >= 0; --e) {
            const TGIFExtension* extension = extensions.ExtensionAt(e);
            const bool loop = dynamic_cast<const TGIFAppExtNSLoop*>(extension) != nullptr;
            bool drop = dynamic_cast<const TGIFCommentExtension*>(extension) != nullptr ||
                        dynamic_cast<const TGIFTextExtension*>(extension) != nullptr ||
                        dynamic_cast<const TGIFUnknownAppExtension*>(extension) != nullptr ||
                        (loop && (i > 0 || single));
            if (extension == control)
                drop = (control->DelayHundredths() == 0 || single) && !control->TransparentFlag() &&
                       !control->WaitForInput() &&
                       (control->DisposalCode() < kRestoreBackground || single);
            if (!drop) continue;
            droppedExtensions[static_cast<std::size_t>(e)] = true;
            --extensionsLeft;
        }
        extensions.FreeMarked(droppedExtensions);
        // The last frame stays: a document without frames cannot be written.
        if (frame.IsEmpty() && extensionsLeft == 0 && remaining > 1) {
            dropped[static_cast<std::size_t>(i)] = true;
            --remaining;
        }
    }
    frames.FreeMarked(dropped);
    ReportStep();
}
