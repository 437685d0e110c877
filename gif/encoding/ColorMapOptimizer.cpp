// The colour table optimizer: histograms per table, duplicate merging, the choice of at most
// 256 colours by use, and the rewrite of every frame's pixels.
#include "gif/encoding/ColorMapOptimizer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <span>
#include <thread>

#include "gif/conversion/ParallelFor.h"
#include "gif/encoding/EncodingMessages.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "gif/model/PartitionSort.h"

namespace {

// CompactColorMaps runs one TColorMapOptimizer, whose RunOptimizer takes the steps in a fixed
// order. Each THistogram owns its entries, while the optimizer sorts and links pointers to those
// same entries, so an index set in ChooseColors is what RewriteFrames later reads through the
// histogram. The choice needs the counts summed by the merge, and the pixels are mapped last, once
// the new indices are final. Pixels and tables are changed in place, and all frames end up on the
// global table.
constexpr std::int32_t kMaxUseCount = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kUnchosen = 256;

// The codec's one table sort, by a key, largest first.
template <typename KeyFn>
void SortEntries(std::vector<HistogramEntry*>& entries, KeyFn key) {
    // An empty list would give an inclusive upper bound of -1, and a list of one is already in
    // order.
    if (entries.size() < 2) return;
    detail::PartitionSortDescending(std::span<HistogramEntry*>(entries), 0,
                                    static_cast<std::int64_t>(entries.size()) - 1, key);
}

// The result lies between 0 and 765 (3 × 255). Different colours can share a sum: pure red and
// pure blue both give 255.
int ComponentSum(std::uint32_t color) {
    return static_cast<int>((color & 0xFF) + ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF));
}

// Pixels of a band that one thread counts or rewrites; frames below two bands stay on the
// calling thread, where starting threads would cost more than they save.
constexpr std::int64_t kBandPixels = std::int64_t{1} << 21;
// The count and the rewrite only stream memory, so a few threads already saturate it.
constexpr std::size_t kMaxBandThreads = 4;

std::size_t BandCount(std::int64_t count) {
    return static_cast<std::size_t>((count + kBandPixels - 1) / kBandPixels);
}

std::size_t BandThreads(std::size_t bands) {
    if (bands < 2) return 1;
    return std::min<std::size_t>(kMaxBandThreads,
                                 std::max(1u, std::thread::hardware_concurrency()));
}

// Runs band(begin, end) over [0, count) in bands, on several threads for a large frame.
template <typename BandFn>
void ForEachBand(std::int64_t count, BandFn band) {
    const std::size_t bands = BandCount(count);
    if (bands < 2) {
        band(std::int64_t{0}, count);
        return;
    }
    detail::ParallelFor(bands, BandThreads(bands), [&](std::size_t index, std::size_t) {
        const std::int64_t begin = static_cast<std::int64_t>(index) * kBandPixels;
        band(begin, std::min(count, begin + kBandPixels));
    });
}

// The byte counts of pixels[begin, end) added to uses (four interleaved tables, so that runs
// of one value do not wait on each other's increments).
void CountBand(const std::uint8_t* pixels, std::int64_t begin, std::int64_t end,
               std::array<std::int64_t, kMaxColors>& uses) {
    std::array<std::array<std::uint32_t, kMaxColors>, 4> bins{};
    std::int64_t i = begin;
    for (; i + 4 <= end; i += 4) {
        ++bins[0][pixels[i]];
        ++bins[1][pixels[i + 1]];
        ++bins[2][pixels[i + 2]];
        ++bins[3][pixels[i + 3]];
    }
    for (; i < end; ++i) ++bins[0][pixels[i]];
    for (std::size_t v = 0; v < kMaxColors; ++v)
        uses[v] += std::int64_t{bins[0][v]} + bins[1][v] + bins[2][v] + bins[3][v];
}

// A frame's transparent colour, when it has one that a control extension names.
bool FrameIsTransparent(const TGIFSubImage& frame) {
    // The null test lets callers dereference ControlExtension() whenever this returns true.
    return frame.HasTransparency() && frame.ControlExtension() != nullptr;
}

}  // namespace

THistogram::THistogram(TGIFColorMap& table)
    : FSourceTable(table),
      FEntryStore(static_cast<std::size_t>(table.EntryCount())),
      FLiveCount(table.EntryCount()) {
    // FEntryStore has its final size from here on, because FEntryOrder, the optimizer's list and
    // MergedInto all hold pointers into it.
    FEntryOrder.reserve(FEntryStore.size());
    for (std::size_t i = 0; i < FEntryStore.size(); ++i) {
        HistogramEntry& entry = FEntryStore[i];
        const TGIFColor& color = table.Entries()[i];
        entry.SourceIndex = static_cast<std::int32_t>(i);
        // Distinct colours give distinct numbers, so comparing numbers compares colours: (1, 2, 3)
        // becomes 1 + 512 + 196608 = 197121.
        entry.EntryColor = color.Red + 256u * color.Green + 65536u * color.Blue;
        FEntryOrder.push_back(&entry);
    }
}

bool THistogram::CountFrame(TGIFSubImage& frame) {
    if (frame.IsEmpty()) return false;
    FCountedFrames.push_back(&frame);
    const bool transparent = FrameIsTransparent(frame);
    const std::uint32_t transparentIndex =
        transparent ? frame.ControlExtension()->TransparentIndex() : 0;
    std::uint8_t* pixels = frame.PixelIndices();
    const std::int64_t count = std::int64_t{frame.FrameWidth()} * frame.FrameHeight();
    const auto limit = static_cast<std::uint32_t>(FLiveCount);

    // Fast path: one pass of byte counts in bands, valid whenever no entry can reach the
    // largest count. Out-of-range pixels are found from the counts and fixed in a second pass.
    std::int32_t largest = 0;
    for (const HistogramEntry& entry : FEntryStore) largest = std::max(largest, entry.UseCount);
    bool found = false;
    if (count <= std::int64_t{kMaxUseCount} - largest) {
        // Bands counted apart and summed: the sum does not depend on how they are shared out.
        std::vector<std::array<std::int64_t, kMaxColors>> bandUses(
            std::max<std::size_t>(1, BandCount(count)));
        ForEachBand(count, [&](std::int64_t begin, std::int64_t end) {
            CountBand(pixels, begin, end, bandUses[static_cast<std::size_t>(begin / kBandPixels)]);
        });
        std::array<std::int64_t, kMaxColors> uses{};
        for (const auto& band : bandUses)
            for (std::size_t v = 0; v < kMaxColors; ++v) uses[v] += band[v];
        if (transparent) {
            found = uses[transparentIndex] > 0;
            uses[transparentIndex] = 0;
        }
        std::int64_t outOfRange = 0;
        for (std::size_t v = limit; v < kMaxColors; ++v) outOfRange += uses[v];
        if (outOfRange > 0) {
            // Not fatal: such a pixel takes the table's colour 0, reported once per pixel.
            for (std::int64_t k = 0; k < count; ++k) {
                const std::uint32_t pixel = pixels[k];
                if (pixel < limit || (transparent && pixel == transparentIndex)) continue;
                pixels[k] = 0;
                frame.ReportWarning(kGIFWarningSeverity, EncodingMessages::kColorNotInColorTable);
            }
            uses[0] += outOfRange;
        }
        for (std::size_t v = 0; v < FEntryStore.size(); ++v)
            FEntryStore[v].UseCount += static_cast<std::int32_t>(uses[v]);
    } else {
        for (std::int64_t i = 0; i < count; ++i) {
            std::uint32_t pixel = pixels[i];
            if (transparent && pixel == transparentIndex) {
                found = true;
                continue;
            }
            if (pixel >= limit) {
                pixels[i] = 0;
                pixel = 0;
                frame.ReportWarning(kGIFWarningSeverity, EncodingMessages::kColorNotInColorTable);
            }
            HistogramEntry& entry = FEntryStore[pixel];
            // A full count ends this frame's scan; its remaining pixels are not looked at.
            if (entry.UseCount == kMaxUseCount) break;
            ++entry.UseCount;
        }
    }
    if (transparent && !found) {
        frame.ControlExtension()->SetTransparentIndex(0);
        frame.ControlExtension()->SetTransparentFlag(false);
    }
    return found;
}

std::int32_t THistogram::DropUnused() {
    // Sorting by falling use gathers the unused entries at the end, so the list can be cut at the
    // first zero: counts 5, 0, 9 become 9, 5, 0 and two entries remain.
    SortEntries(FEntryOrder, [](const HistogramEntry* e) { return e->UseCount; });
    for (std::size_t k = 0; k < FEntryOrder.size(); ++k) {
        if (FEntryOrder[k]->UseCount == 0) {
            FEntryOrder.resize(k);
            FLiveCount = static_cast<std::int32_t>(k);
            break;
        }
    }
    return FLiveCount;
}

void THistogram::RewriteFrames(bool keepTransparency, std::uint8_t transparentSlot) {
    // Only indices no pixel uses were cut, so a counted pixel always finds its entry; the
    // zero fill covers pixels a stopped count never looked at.
    std::array<std::uint8_t, kMaxColors> map{};
    for (const HistogramEntry* entry : FEntryOrder)
        map[static_cast<std::size_t>(entry->SourceIndex)] =
            static_cast<std::uint8_t>(entry->NewIndex & 0xFF);
    for (TGIFSubImage* frame : FCountedFrames) {
        const bool transparent = FrameIsTransparent(*frame) && keepTransparency;
        std::array<std::uint8_t, kMaxColors> frameMap = map;
        if (transparent) {
            // The transparent colour has no entry of its own: its pixels take the slot.
            frameMap[frame->ControlExtension()->TransparentIndex()] = transparentSlot;
            frame->ControlExtension()->SetTransparentIndex(transparentSlot);
        }
        std::uint8_t* pixels = frame->PixelIndices();
        const std::int64_t count = std::int64_t{frame->FrameWidth()} * frame->FrameHeight();
        ForEachBand(count, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end; ++i) pixels[i] = frameMap[pixels[i]];
        });
    }
}

TColorMapOptimizer::TColorMapOptimizer(TGIFImage& document) : FTargetDocument(document) {}

TColorMapOptimizer::~TColorMapOptimizer() = default;

void TColorMapOptimizer::RunOptimizer() {
    // StopAllPainters takes this same lock in short turns and waits between them for the painters
    // to end, so it runs before the lock is held for the whole operation.
    FTargetDocument.StopAllPainters();
    std::lock_guard<std::recursive_mutex> lock(FTargetDocument.ActivePainters().Lock);

    GatherHistograms();
    std::size_t live = 0;
    for (auto& histogram : FHistograms) live += static_cast<std::size_t>(histogram->DropUnused());
    FAllEntries.clear();
    FAllEntries.reserve(live);
    // Pointers are copied, so later sorts of FAllEntries leave each histogram's own list intact
    // while both reach the same entries.
    for (auto& histogram : FHistograms)
        FAllEntries.insert(FAllEntries.end(), histogram->EntryOrder().begin(),
                           histogram->EntryOrder().end());
    MergeDuplicates();
    ChooseColors();
    InstallColors();
    for (auto& histogram : FHistograms)
        histogram->RewriteFrames(FKeepTransparency, FTransparentSlot);

    TGIFImageList& frames = FTargetDocument.Frames();
    // Bitmaps and palettes built from the old indices and tables no longer match the frames,
    // including those that were not counted.
    for (std::int32_t i = 0; i < frames.ItemCount(); ++i) {
        TGIFSubImage* frame = frames.FrameAt(i);
        frame->SetHasCachedBitmap(false);
        frame->SetPaletteHandle(nullptr);
    }
}

void TColorMapOptimizer::GatherHistograms() {
    FKeepTransparency = false;
    TGIFImageList& frames = FTargetDocument.Frames();
    TGIFGlobalColorMap& global = FTargetDocument.GlobalColors();
    if (global.EntryCount() > 0) {
        auto histogram = std::make_unique<THistogram>(global);
        bool counted = false;
        for (std::int32_t i = 0; i < frames.ItemCount(); ++i) {
            TGIFSubImage* frame = frames.FrameAt(i);
            if (frame->LocalColors().EntryCount() > 0 || frame->IsEmpty()) continue;
            if (histogram->CountFrame(*frame)) FKeepTransparency = true;
            counted = true;
        }
        // A global table that no counted frame uses gets no histogram, so its colours do not
        // compete for places in the merged table.
        if (counted) FHistograms.push_back(std::move(histogram));
    }
    for (std::int32_t i = 0; i < frames.ItemCount(); ++i) {
        TGIFSubImage* frame = frames.FrameAt(i);
        if (frame->LocalColors().EntryCount() == 0 || frame->IsEmpty()) continue;
        FHistograms.push_back(std::make_unique<THistogram>(frame->LocalColors()));
        if (FHistograms.back()->CountFrame(*frame)) FKeepTransparency = true;
    }
}

void TColorMapOptimizer::MergeDuplicates() {
    // Equal colours become neighbours, whichever tables they come from, so one pass that compares
    // with the current survivor finds all duplicates.
    SortEntries(FAllEntries, [](const HistogramEntry* e) { return e->EntryColor; });
    if (FAllEntries.empty()) return;
    HistogramEntry* survivor = FAllEntries.front();
    for (std::size_t i = 1; i < FAllEntries.size(); ++i) {
        HistogramEntry* entry = FAllEntries[i];
        if (entry->EntryColor != survivor->EntryColor) {
            survivor = entry;
            continue;
        }
        // Saturating: counts over several huge frames must not wrap around.
        const std::int64_t sum = std::int64_t{survivor->UseCount} + entry->UseCount;
        survivor->UseCount = static_cast<std::int32_t>(std::min<std::int64_t>(sum, kMaxUseCount));
        // With counts 40 and 2 the survivor now has 42 and this entry 0, which sends it behind the
        // used colours in the next sort. A survivor is never merged itself, so MergedInto needs
        // just one step.
        entry->UseCount = 0;
        entry->MergedInto = survivor;
    }
}

void TColorMapOptimizer::ChooseColors() {
    SortEntries(FAllEntries, [](const HistogramEntry* e) { return e->UseCount; });
    // When transparency is kept, one of the 256 places stays free for the transparent slot.
    const std::size_t limit = FKeepTransparency ? kMaxColors - 1 : kMaxColors;
    std::size_t chosen = 0;
    while (chosen < FAllEntries.size() && chosen < limit && FAllEntries[chosen]->UseCount > 0)
        ++chosen;
    FMergedCount = static_cast<std::int32_t>(chosen);
    for (std::size_t k = 0; k < chosen; ++k) {
        HistogramEntry* entry = FAllEntries[k];
        // The new index is the rank by use, so the most used colour gets 0.
        entry->NewIndex = static_cast<std::int32_t>(k);
        FMergedColors[k] = {static_cast<std::uint8_t>(entry->EntryColor),
                            static_cast<std::uint8_t>(entry->EntryColor >> 8),
                            static_cast<std::uint8_t>(entry->EntryColor >> 16)};
    }
    for (std::size_t i = chosen; i < FAllEntries.size(); ++i) {
        HistogramEntry* entry = FAllEntries[i];
        if (entry->UseCount == 0) {
            // A merged duplicate: its survivor sorts earlier and already has its index.
            entry->NewIndex = entry->MergedInto != nullptr ? entry->MergedInto->NewIndex : 0;
            continue;
        }
        // A used colour beyond the limit: the kept colour whose component sum is nearest,
        // the first of equals, entry 0 when nothing beats the largest possible difference.
        const int sum = ComponentSum(entry->EntryColor);
        int best = 0;
        int bestDistance = 765;
        for (std::size_t k = 0; k < chosen; ++k) {
            const int distance = std::abs(ComponentSum(FAllEntries[k]->EntryColor) - sum);
            // The strict comparison keeps the earlier colour on a tie, which is used at least as
            // often: for sum 300, kept sums 290 and 310 are both 10 away and the first one listed
            // wins.
            if (distance < bestDistance) {
                best = static_cast<int>(k);
                bestDistance = distance;
            }
        }
        entry->NewIndex = FAllEntries[static_cast<std::size_t>(best)]->NewIndex;
    }
    if (FKeepTransparency) {
        // At most 255 colours were chosen in this case, so the slot fits a byte. With 3 colours
        // kept, the slot is 3 and the table has 4 entries.
        FTransparentSlot = static_cast<std::uint8_t>(FMergedCount);
        FMergedColors[static_cast<std::size_t>(FMergedCount)] = {0, 0, 0};
        ++FMergedCount;
    }
}

void TColorMapOptimizer::InstallColors() {
    TGIFImageList& frames = FTargetDocument.Frames();
    // The histogram entries hold copies of the colours, so the source tables can be emptied now.
    // GatherHistograms had to run before this, as it tells by the local tables where each frame
    // belongs.
    for (std::int32_t i = 0; i < frames.ItemCount(); ++i)
        frames.FrameAt(i)->LocalColors().RemoveAll();
    TGIFGlobalColorMap& global = FTargetDocument.GlobalColors();
    global.LoadFromTriples(FMergedColors.data(), FMergedCount);
    // ChooseColors numbered the colours by falling use, which is the order this flag declares.
    global.SetSortedByUse(true);
}

void TGIFImage::CompactColorMaps() {
    // Each call needs a new optimizer: GatherHistograms appends to FHistograms without clearing
    // it, so a second run would include the old histograms.
    TColorMapOptimizer optimizer(*this);
    optimizer.RunOptimizer();
}
