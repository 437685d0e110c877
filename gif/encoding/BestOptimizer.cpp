// The size-first optimization level: the input's frames are composed into the pictures a viewer
// shows, and new frames are cut that reproduce them.
//
// A screen pixel is a colour or one of two kinds of background: never drawn since the start
// (kUntouched) or restored by a disposal 2 (kRestored). A viewer that starts every pass on the
// bare background sees no difference between them; one that goes on from the last picture of
// the pass before does (an untouched pixel then shows that picture), so where the animation
// ends on a colour the two stay apart, and every frame built here must leave them as the input
// does. Frames draw colours only: a background pixel comes back only through a disposal.
#include "gif/encoding/BestOptimizer.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "gif/conversion/ParallelFor.h"
#include "gif/encoding/BestLZWEncoder.h"
#include "gif/encoding/DocumentOptimizer.h"
#include "gif/model/GIFAppExtNSLoop.h"
#include "gif/model/GIFColorMap.h"
#include "gif/model/GIFExtension.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFHeader.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFImageList.h"
#include "gif/model/GIFSubImage.h"
#include "platform/io/Stream.h"

namespace {

using TPixel = std::uint32_t;
using TCanvas = std::vector<TPixel>;

constexpr TPixel kUntouched = 0;
constexpr TPixel kRestored = 1;
constexpr TPixel kColorTag = 0x01000000u;
constexpr int kMaxColors = 256;
constexpr std::uint8_t kKeep = 0;
constexpr std::uint8_t kLeaveInPlace = 1;
constexpr std::uint8_t kRestoreBackground = 2;
constexpr std::uint8_t kRestorePrevious = 3;
// Changed screen pixels recorded for all frames together (8 bytes each).
constexpr std::int64_t kMaxRecordedPixels = std::int64_t{1} << 25;
// Frames below this many pixels weigh their candidates on one thread: starting threads would
// cost more.
constexpr std::size_t kParallelPixels = 4096;
// The candidates for the pixels that stay, each measured by its LZW stream: all transparent,
// all in their colour, or per pixel transparent unless its colour alone continues the coder's
// string (kFlexible), unless its colour repeats the index before it (kRunFollowing), or with the
// fewest changes of index along each row, ties going to transparent or to the colour. Others
// measured on the benchmark's animations (run-length limits, the colour preferred in the
// per-pixel choices, rows compared with the row above) never came out smallest.
constexpr int kAllTransparent = 0;
constexpr int kAllColor = 1;
constexpr int kFlexible = 2;
constexpr int kRunFollowing = 3;
constexpr int kFewestTransparentFirst = 4;
constexpr int kFewestColorFirst = 5;

// Per row, left to right, the choice of first or second index with the fewest changes from one
// pixel to the next (the row before's last pixel included); ties go to first.
std::vector<std::uint8_t> FewestChanges(const std::vector<std::uint8_t>& first,
                                        const std::vector<std::int16_t>& second, std::size_t w,
                                        std::size_t h) {
    std::vector<std::uint8_t> chosen = first;
    if (w == 0 || h == 0) return chosen;
    // A little less for the first index, so that ties keep it.
    constexpr double kTie = 1e-6;
    std::vector<std::array<double, 2>> cost(w);
    std::vector<std::array<std::uint8_t, 2>> from(w);
    int last = -1;  // the index chosen just before this row
    for (std::size_t y = 0; y < h; ++y) {
        const std::size_t row = y * w;
        auto value = [&](std::size_t x, int s) -> int {
            const std::size_t q = row + x;
            if (s == 0) return first[q];
            return second[q] == TBestLZWEncoder::kNoSecond ? -1 : second[q];
        };
        for (std::size_t x = 0; x < w; ++x) {
            for (int s = 0; s < 2; ++s) {
                const int v = value(x, s);
                if (v < 0) {
                    cost[x][static_cast<std::size_t>(s)] = std::numeric_limits<double>::max();
                    continue;
                }
                double best = std::numeric_limits<double>::max();
                std::uint8_t bestFrom = 0;
                if (x == 0) {
                    best = (last >= 0 && v != last) ? 1.0 : 0.0;
                } else {
                    for (int p = 0; p < 2; ++p) {
                        const double before = cost[x - 1][static_cast<std::size_t>(p)];
                        if (before == std::numeric_limits<double>::max()) continue;
                        const double c = before + (value(x - 1, p) != v ? 1.0 : 0.0);
                        if (c < best) {
                            best = c;
                            bestFrom = static_cast<std::uint8_t>(p);
                        }
                    }
                }
                cost[x][static_cast<std::size_t>(s)] = best + (s == 0 ? 0.0 : kTie);
                from[x][static_cast<std::size_t>(s)] = bestFrom;
            }
        }
        int s = cost[w - 1][1] < cost[w - 1][0] ? 1 : 0;
        for (std::size_t x = w; x-- > 0;) {
            chosen[row + x] = static_cast<std::uint8_t>(value(x, s));
            s = from[x][static_cast<std::size_t>(s)];
        }
        last = chosen[row + w - 1];
    }
    return chosen;
}

bool IsColor(TPixel p) { return p >= kColorTag; }

TPixel Packed(const TGIFColor& c) {
    return kColorTag | (TPixel{c.Red} << 16) | (TPixel{c.Green} << 8) | c.Blue;
}

TGIFColor Unpacked(TPixel p) {
    return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
            static_cast<std::uint8_t>(p)};
}

// Raised inside the optimizer for a document it cannot rebuild exactly.
struct TCannotRebuild {};

struct TBox {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // right and bottom exclusive
    [[nodiscard]] bool Empty() const { return Left >= Right || Top >= Bottom; }
    [[nodiscard]] std::int64_t Area() const {
        return Empty() ? 0 : std::int64_t{Right - Left} * (Bottom - Top);
    }
    void Add(std::int32_t x, std::int32_t y) {
        if (Empty()) {
            *this = {x, y, x + 1, y + 1};
            return;
        }
        Left = std::min(Left, x);
        Top = std::min(Top, y);
        Right = std::max(Right, x + 1);
        Bottom = std::max(Bottom, y + 1);
    }
    void Add(const TBox& b) {
        if (b.Empty()) return;
        if (Empty()) {
            *this = b;
            return;
        }
        Left = std::min(Left, b.Left);
        Top = std::min(Top, b.Top);
        Right = std::max(Right, b.Right);
        Bottom = std::max(Bottom, b.Bottom);
    }
    [[nodiscard]] bool Contains(std::int32_t x, std::int32_t y) const {
        return x >= Left && x < Right && y >= Top && y < Bottom;
    }
};

// One input frame as a viewer takes it.
struct TSourceFrame {
    TGIFSubImage* Frame = nullptr;
    std::uint8_t Disposal = 0;
    std::uint16_t Delay = 0;
    bool WaitForInput = false;
    bool Interlaced = false;
};

// One frame built here, before it becomes a TGIFSubImage.
struct TBuiltFrame {
    TBox Rect;
    std::vector<std::uint8_t> Indices;
    std::optional<std::uint8_t> Transparent;
    std::vector<TPixel> LocalTable;  // empty: the global table
    std::uint8_t Disposal = kKeep;
    std::uint16_t Delay = 0;
    bool WaitForInput = false;
    bool Interlaced = false;
};

// Codes the frames built so far on other threads while the next ones are cut: a frame's
// coding waits for nothing but its indices, and the cutting of the next frame waits for nothing
// the coding gives. Stops and drops what is left when destroyed.
class TFrameCoder {
  public:
    TFrameCoder() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned workers = std::clamp(cores - 1, 1u, kMaxWorkers);
        try {
            for (unsigned k = 0; k < workers; ++k)
                FWorkers.emplace_back([this](const std::stop_token& stop) { Work(stop); });
        } catch (const std::system_error&) {
            // No further thread to be had: the ones started do the work, or Add does it.
        }
    }
    ~TFrameCoder() {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FStopping = true;
        }
        FWake.notify_all();
    }
    TFrameCoder(const TFrameCoder&) = delete;
    TFrameCoder& operator=(const TFrameCoder&) = delete;

    /// Codes frame slot: indices of width x height, rows top to bottom.
    void Add(std::size_t slot, std::vector<std::uint8_t> indices, std::int32_t width,
             std::int32_t height, bool interlaced) {
        auto job = std::make_shared<TPreparedImageData>();
        job->Indices = std::move(indices);
        job->Width = width;
        job->Height = height;
        job->Interlaced = interlaced;
        const std::lock_guard<std::mutex> lock(FLock);
        if (FDone.size() <= slot) FDone.resize(slot + 1);
        if (FWorkers.empty()) {
            Code(*job);
            FDone[slot] = std::move(job);
            return;
        }
        FQueue.push_back({slot, std::move(job)});
        FWake.notify_one();
    }
    /// Waits for every frame added. A frame whose coding failed keeps its indices but has no
    /// data: the writer codes it and reports the failure.
    std::vector<std::shared_ptr<const TPreparedImageData>> Finish() {
        std::unique_lock<std::mutex> lock(FLock);
        FIdle.wait(lock, [this] { return FQueue.empty() && FBusy == 0; });
        return std::move(FDone);
    }

  private:
    static constexpr unsigned kMaxWorkers = 4;
    struct TJob {
        std::size_t Slot;
        std::shared_ptr<TPreparedImageData> Data;
    };

    void Work(const std::stop_token& stop) {
        for (;;) {
            TJob job;
            {
                std::unique_lock<std::mutex> lock(FLock);
                FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
                if (FStopping || stop.stop_requested()) return;
                job = std::move(FQueue.front());
                FQueue.pop_front();
                ++FBusy;
            }
            Code(*job.Data);
            {
                const std::lock_guard<std::mutex> lock(FLock);
                FDone[job.Slot] = std::move(job.Data);
                --FBusy;
            }
            FIdle.notify_all();
        }
    }
    // The image data at the code size the writer gives these indices.
    static void Code(TPreparedImageData& data) noexcept {
        try {
            const std::vector<std::uint8_t>& indices = data.Indices;
            const int largest =
                indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
            TBestLZWEncoder coder(indices, data.Width, data.Height, data.Interlaced,
                                  TBestLZWEncoder::MinCodeSizeFor(largest));
            data.Data = coder.ImageData();
        } catch (...) {
            data.Data.clear();  // the writer codes the frame and reports the failure
        }
    }

    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<TJob> FQueue;
    std::vector<std::shared_ptr<const TPreparedImageData>> FDone;
    std::size_t FBusy = 0;
    bool FStopping = false;
    std::vector<std::jthread> FWorkers;  // last: joined before the state they use goes
};

class TRebuild {
  public:
    explicit TRebuild(TGIFImage& document) : FDocument(document) {}

    void Run();

  private:
    void ReadSources();
    void OrderGlobalColors();
    [[nodiscard]] TBox ChangedBox(const TCanvas& from, const TCanvas& to, const TBox& within) const;
    [[nodiscard]] TBox BackgroundBox(const TCanvas& canvas) const;
    [[nodiscard]] bool DisposalFits(std::uint8_t disposal, const TBox& rect, const TCanvas& shown,
                                    const TCanvas& before, const TCanvas& next, bool last,
                                    const TBox& within) const;
    [[nodiscard]] TBox RestoreBox(const TCanvas& shown, const TCanvas& next,
                                  const TBox& within) const;
    [[nodiscard]] bool ShowsInRect(const TBuiltFrame& built, const TCanvas& before,
                                   const TCanvas& shown) const;
    [[nodiscard]] TBuiltFrame CutFrame(const TBox& rect, const TCanvas& before,
                                       const TCanvas& shown, const TSourceFrame& source,
                                       std::int64_t& bytes) const;
    [[nodiscard]] std::int64_t EstimateNext(const TCanvas& before, const TCanvas& next,
                                            const TBox& within) const;
    void Commit();

    [[nodiscard]] static std::size_t SlotOf(TPixel color) {
        return ((color * 0x9E3779B1u) >> 22) & (kIndexSlots - 1);
    }
    [[nodiscard]] std::uint8_t IndexOf(TPixel color) const {
        std::size_t h = SlotOf(color);
        while (FIndexKeys[h] != color) h = (h + 1) & (kIndexSlots - 1);
        return FIndexValues[h];
    }
    [[nodiscard]] std::size_t At(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(FWidth) +
               static_cast<std::size_t>(x);
    }

    TGIFImage& FDocument;
    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    std::vector<TSourceFrame> FSources;
    TCanvas FFinal;  // what the last frame's disposal leaves
    TCanvas FStart;  // the screen before the first frame
    TPixel FBackground = 0;
    std::vector<TPixel> FGlobal;  // the new global table
    // Colour -> global index, open addressing over four times the most colours.
    static constexpr std::size_t kIndexSlots = 1024;
    std::array<TPixel, kIndexSlots> FIndexKeys{};
    std::array<std::uint8_t, kIndexSlots> FIndexValues{};
    int FGlobalLimit = 0;  // indices the written (padded) table holds
    std::optional<TGIFAppExtNSLoop*> FLoop;
    std::vector<TBuiltFrame> FBuilt;
    TFrameCoder FCoder;
    // Per input frame, the screen pixels its drawing changes and their new values.
    struct TDelta {
        std::vector<std::uint32_t> Positions;
        std::vector<TPixel> Values;
    };
    std::vector<TDelta> FDeltas;

    [[nodiscard]] TBox ClippedRect(const TGIFSubImage& frame) const {
        return {std::max(frame.FrameLeft(), 0), std::max(frame.FrameTop(), 0),
                std::min(frame.FrameLeft() + frame.FrameWidth(), FWidth),
                std::min(frame.FrameTop() + frame.FrameHeight(), FHeight)};
    }
};

void TRebuild::ReadSources() {
    const TGIFScreenDescriptor& screen = FDocument.DocumentHeader().ScreenDescriptor();
    FWidth = screen.LogicalWidth;
    FHeight = screen.LogicalHeight;
    if (FWidth <= 0 || FHeight <= 0) throw TCannotRebuild{};
    const TGIFColorMap& global = FDocument.GlobalColors();
    if (screen.BackgroundIndex >= global.EntryCount()) throw TCannotRebuild{};
    FBackground = Packed(global.Entries()[screen.BackgroundIndex]);
    TGIFImageList& frames = FDocument.Frames();
    for (std::int32_t i = 0; i < frames.ItemCount(); ++i) {
        TGIFSubImage* frame = frames.FrameAt(i);
        TGIFExtensionList& extensions = frame->ExtensionItems();
        for (std::int32_t e = 0; e < extensions.ItemCount() && !FLoop; ++e)
            if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extensions.ExtensionAt(e)))
                FLoop = loop;
        if (frame->IsEmpty() || frame->PixelIndices() == nullptr ||
            std::int64_t{frame->FrameWidth()} * frame->FrameHeight() != frame->PixelBytes())
            throw TCannotRebuild{};
        TSourceFrame source;
        source.Frame = frame;
        if (const TGIFGraphicControlExtension* control = frame->ControlExtension()) {
            source.Disposal = control->DisposalCode();
            source.Delay = control->DelayHundredths();
            source.WaitForInput = control->WaitForInput();
        }
        if (source.Disposal > kRestorePrevious) throw TCannotRebuild{};
        source.Interlaced = frame->InterlaceFlag();
        FSources.push_back(source);
    }
    if (FSources.empty()) throw TCannotRebuild{};
}

// The order of the global table: colours that many later frames draw come first, so that those
// frames need few index bits; then by how often the pictures change to them.
void TRebuild::OrderGlobalColors() {
    struct TUse {
        TPixel Color = 0;
        std::int64_t Frames = 0;
        std::int64_t Pixels = 0;
        std::int64_t First = 0;
        std::size_t LastFrame = 0;
    };
    // Colour -> use, open addressing; more than 256 colours end the rebuild.
    std::array<TUse, kIndexSlots> uses{};
    int distinct = 0;
    auto useOf = [&](TPixel color) -> TUse& {
        std::size_t h = SlotOf(color);
        while (uses[h].Color != color && uses[h].Color != 0) h = (h + 1) & (kIndexSlots - 1);
        if (uses[h].Color == 0) {
            if (++distinct > kMaxColors) throw TCannotRebuild{};
            uses[h].Color = color;
        }
        return uses[h];
    };
    TCanvas canvas(FStart.size(), kRestored);
    std::vector<TPixel> old;
    std::int64_t recorded = 0;
    FDeltas.resize(FSources.size());
    for (std::size_t i = 0; i < FSources.size(); ++i) {
        const TSourceFrame& source = FSources[i];
        TGIFSubImage& frame = *source.Frame;
        const TGIFColorMap& colors = frame.ActiveColors();
        constexpr TPixel kSkip = 2;
        constexpr TPixel kBeyond = 3;
        std::array<TPixel, kMaxColors> packed{};
        packed.fill(kBeyond);
        for (std::int32_t c = 0; c < colors.EntryCount(); ++c)
            packed[static_cast<std::size_t>(c)] = Packed(colors.Entries()[c]);
        if (frame.HasTransparency() && frame.ControlExtension() != nullptr)
            packed[frame.ControlExtension()->TransparentIndex()] = kSkip;
        const TBox rect = ClippedRect(frame);
        TDelta& delta = FDeltas[i];
        old.clear();
        TUse* last = nullptr;
        // Screen recordings repeat the whole screen in every frame: where the frame before had
        // the same place, table and no transparency and left its pixels, an equal index shows
        // the colour already there.
        const TGIFSubImage* earlier = i > 0 ? FSources[i - 1].Frame : nullptr;
        const bool sameAsEarlier =
            earlier != nullptr && FSources[i - 1].Disposal < kRestoreBackground &&
            !earlier->HasTransparency() && !frame.HasTransparency() &&
            earlier->FrameLeft() == frame.FrameLeft() && earlier->FrameTop() == frame.FrameTop() &&
            earlier->FrameWidth() == frame.FrameWidth() &&
            earlier->FrameHeight() == frame.FrameHeight() &&
            earlier->LocalColors().EntryCount() == 0 && frame.LocalColors().EntryCount() == 0;
        for (std::int32_t y = rect.Top; y < rect.Bottom; ++y) {
            const std::size_t rowOffset = static_cast<std::size_t>(y - frame.FrameTop()) *
                                          static_cast<std::size_t>(frame.FrameWidth());
            const std::uint8_t* row = frame.PixelIndices() + rowOffset;
            const std::uint8_t* earlierRow =
                sameAsEarlier ? earlier->PixelIndices() + rowOffset : nullptr;
            const auto rowStart = static_cast<std::size_t>(rect.Left - frame.FrameLeft());
            const auto rowLength = static_cast<std::size_t>(rect.Right - rect.Left);
            if (earlierRow != nullptr &&
                std::memcmp(row + rowStart, earlierRow + rowStart, rowLength) == 0)
                continue;
            for (std::int32_t x = rect.Left; x < rect.Right; ++x) {
                const auto at = static_cast<std::size_t>(x - frame.FrameLeft());
                if (earlierRow != nullptr && earlierRow[at] == row[at]) continue;
                const TPixel v = packed[row[at]];
                const std::size_t p = At(x, y);
                if (v == kBeyond) throw TCannotRebuild{};
                if (v == kSkip || v == canvas[p]) continue;
                delta.Positions.push_back(static_cast<std::uint32_t>(p));
                delta.Values.push_back(v);
                old.push_back(canvas[p]);
                canvas[p] = v;
                TUse& use = (last != nullptr && last->Color == v) ? *last : useOf(v);
                last = &use;
                if (use.Pixels == 0) use.First = static_cast<std::int64_t>(p + i * canvas.size());
                ++use.Pixels;
                if (i > 0 && use.LastFrame != i) {
                    use.LastFrame = i;
                    ++use.Frames;
                }
            }
        }
        // The changes are kept for the second walk; a budget bounds them like the document's
        // own pixels.
        recorded += static_cast<std::int64_t>(delta.Positions.size());
        if (recorded > kMaxRecordedPixels) throw TCannotRebuild{};
        if (source.Disposal == kRestorePrevious) {
            for (std::size_t k = 0; k < old.size(); ++k) canvas[delta.Positions[k]] = old[k];
        } else if (source.Disposal == kRestoreBackground) {
            for (std::int32_t y = rect.Top; y < rect.Bottom; ++y)
                std::fill_n(canvas.begin() + static_cast<std::ptrdiff_t>(At(rect.Left, y)),
                            rect.Right - rect.Left, kRestored);
        }
    }
    FFinal = canvas;
    std::vector<TUse> order;
    for (const TUse& use : uses)
        if (use.Color != 0) order.push_back(use);
    std::sort(order.begin(), order.end(), [](const TUse& a, const TUse& b) {
        if (a.Frames != b.Frames) return a.Frames > b.Frames;
        if (a.Pixels != b.Pixels) return a.Pixels > b.Pixels;
        return a.First < b.First;
    });
    for (const TUse& use : order) FGlobal.push_back(use.Color);
    if (std::find(FGlobal.begin(), FGlobal.end(), FBackground) == FGlobal.end())
        FGlobal.push_back(FBackground);
    if (FGlobal.size() > static_cast<std::size_t>(kMaxColors)) throw TCannotRebuild{};
    for (std::size_t c = 0; c < FGlobal.size(); ++c) {
        std::size_t h = SlotOf(FGlobal[c]);
        while (FIndexKeys[h] != 0) h = (h + 1) & (kIndexSlots - 1);
        FIndexKeys[h] = FGlobal[c];
        FIndexValues[h] = static_cast<std::uint8_t>(c);
    }
    FGlobalLimit = 2;
    while (FGlobalLimit < static_cast<int>(FGlobal.size())) FGlobalLimit *= 2;
}

TBox TRebuild::ChangedBox(const TCanvas& from, const TCanvas& to, const TBox& within) const {
    TBox box;
    const auto width = static_cast<std::size_t>(within.Right - within.Left);
    for (std::int32_t y = within.Top; y < within.Bottom; ++y) {
        const std::size_t row = At(within.Left, y);
        if (std::memcmp(&from[row], &to[row], width * sizeof(TPixel)) == 0) continue;
        std::size_t first = 0;
        while (from[row + first] == to[row + first]) ++first;
        std::size_t last = width - 1;
        while (from[row + last] == to[row + last]) --last;
        box.Add(within.Left + static_cast<std::int32_t>(first), y);
        box.Add(within.Left + static_cast<std::int32_t>(last), y);
    }
    return box;
}

TBox TRebuild::BackgroundBox(const TCanvas& canvas) const {
    TBox box;
    for (std::int32_t y = 0; y < FHeight; ++y)
        for (std::int32_t x = 0; x < FWidth; ++x)
            if (!IsColor(canvas[At(x, y)])) box.Add(x, y);
    return box;
}

// The pixels that must come back as restored background after the frame shown.
TBox TRebuild::RestoreBox(const TCanvas& shown, const TCanvas& next, const TBox& within) const {
    TBox box;
    for (std::int32_t y = within.Top; y < within.Bottom; ++y)
        for (std::int32_t x = within.Left; x < within.Right; ++x)
            if (next[At(x, y)] == kRestored && shown[At(x, y)] != kRestored) box.Add(x, y);
    return box;
}

// Whether the disposal of a frame over rect leaves what the next frame needs: pixels the next
// picture shows as background (all inside within) must already be that background, since no
// frame draws one. After the last frame the screen must be exactly what the input leaves.
bool TRebuild::DisposalFits(std::uint8_t disposal, const TBox& rect, const TCanvas& shown,
                            const TCanvas& before, const TCanvas& next, bool last,
                            const TBox& within) const {
    const TBox area = last ? TBox{0, 0, FWidth, FHeight} : within;
    for (std::int32_t y = area.Top; y < area.Bottom; ++y) {
        for (std::int32_t x = area.Left; x < area.Right; ++x) {
            const std::size_t p = At(x, y);
            TPixel left = shown[p];
            if (disposal == kRestorePrevious)
                left = before[p];
            else if (disposal == kRestoreBackground && rect.Contains(x, y))
                left = kRestored;
            if (last ? left != next[p] : (!IsColor(next[p]) && left != next[p])) return false;
        }
    }
    return true;
}

// The frame over rect that turns before into shown, the smallest of a few ways to treat the
// pixels that stay (transparent, their own colour, or by the length of their run) and of the
// global or a local table. bytes receives its size.
TBuiltFrame TRebuild::CutFrame(const TBox& rect, const TCanvas& before, const TCanvas& shown,
                               const TSourceFrame& source, std::int64_t& bytes) const {
    TBuiltFrame best;
    best.Rect = rect.Empty() ? TBox{0, 0, 1, 1} : rect;
    best.Delay = source.Delay;
    best.WaitForInput = source.WaitForInput;
    best.Interlaced = source.Interlaced;
    const TBox r = best.Rect;
    const auto w = static_cast<std::size_t>(r.Right - r.Left);
    const auto h = static_cast<std::size_t>(r.Bottom - r.Top);
    // Per pixel of the rectangle: the colour it must draw, the colour it may draw, or none.
    std::vector<TPixel> must(w * h, 0);
    std::vector<TPixel> may(w * h, 0);
    bool anyMay = false;
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t p =
                At(r.Left + static_cast<std::int32_t>(x), r.Top + static_cast<std::int32_t>(y));
            const std::size_t q = y * w + x;
            if (before[p] != shown[p]) {
                if (!IsColor(shown[p])) throw TCannotRebuild{};
                must[q] = shown[p];
            } else if (IsColor(shown[p])) {
                may[q] = shown[p];
                anyMay = true;
            }
        }
    }
    std::vector<int> candidates = {kAllTransparent};
    if (anyMay)
        candidates.insert(candidates.end(), {kAllColor, kFlexible, kRunFollowing,
                                             kFewestTransparentFirst, kFewestColorFirst});
    // The candidates are independent and are weighed on several threads; the smallest (the
    // earliest of equals) is kept whatever their number.
    struct TCandidate {
        std::int64_t Size = -1;  // -1: not possible
        std::vector<std::uint8_t> Indices;
        std::optional<std::uint8_t> Transparent;
        std::vector<TPixel> LocalTable;
    };
    std::vector<TCandidate> results(candidates.size());
    auto weigh = [&](std::size_t slot) {
        const int candidate = candidates[slot];
        std::vector<TPixel> picture(w * h);
        std::vector<std::uint8_t> first;
        std::vector<std::int16_t> second;
        bool needsTransparent = false;
        if (candidate >= kFlexible) {
            // Each staying pixel transparent or in its colour, as the candidate decides; the
            // transparent index is one no pixel here may draw.
            std::array<bool, kMaxColors> taken{};
            for (std::size_t q = 0; q < w * h; ++q) {
                if (must[q] != 0) taken[IndexOf(must[q])] = true;
                if (may[q] != 0) taken[IndexOf(may[q])] = true;
            }
            int free = 0;
            while (free < FGlobalLimit && taken[static_cast<std::size_t>(free)]) ++free;
            if (free == FGlobalLimit) return;
            const auto t = static_cast<std::uint8_t>(free);
            int largest = free;
            first.assign(w * h, t);
            second.assign(w * h, TBestLZWEncoder::kNoSecond);
            for (std::size_t q = 0; q < w * h; ++q) {
                if (must[q] != 0) {
                    first[q] = IndexOf(must[q]);
                } else if (may[q] != 0) {
                    const std::uint8_t own = IndexOf(may[q]);
                    const bool transparentFirst = candidate != kFewestColorFirst;
                    first[q] = transparentFirst ? t : own;
                    second[q] = transparentFirst ? own : t;
                }
                largest = std::max<int>(largest, first[q]);
                if (second[q] != TBestLZWEncoder::kNoSecond)
                    largest = std::max<int>(largest, second[q]);
            }
            std::vector<std::uint8_t> chosen;
            if (candidate >= kFewestTransparentFirst) {
                chosen = FewestChanges(first, second, w, h);
            } else if (candidate == kRunFollowing) {
                // Runs of one index, row by row: the second index where it equals the one
                // before.
                chosen = first;
                for (std::size_t q = 1; q < w * h; ++q)
                    if (second[q] != TBestLZWEncoder::kNoSecond && q % w != 0 &&
                        chosen[q - 1] == second[q] && chosen[q - 1] != first[q])
                        chosen[q] = static_cast<std::uint8_t>(second[q]);
            } else {
                chosen = TBestLZWEncoder::ChooseFlexible(
                    first, second, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h),
                    source.Interlaced, TBestLZWEncoder::MinCodeSizeFor(largest));
            }
            for (std::size_t q = 0; q < w * h; ++q) {
                picture[q] = chosen[q] == t ? 0 : FGlobal[chosen[q]];
                needsTransparent = needsTransparent || chosen[q] == t;
            }
        }
        for (std::size_t y = 0; y < h && candidate < kFlexible; ++y) {
            std::size_t x = 0;
            while (x < w) {
                const std::size_t q = y * w + x;
                if (must[q] != 0) {
                    picture[q] = must[q];
                    ++x;
                    continue;
                }
                std::size_t end = x;
                while (end < w && must[y * w + end] == 0) ++end;
                const bool drawRun = candidate == kAllColor;
                for (; x < end; ++x) {
                    const std::size_t k = y * w + x;
                    if (drawRun && may[k] != 0) {
                        picture[k] = may[k];
                    } else {
                        picture[k] = 0;
                        needsTransparent = true;
                    }
                }
            }
        }
        // The global table: the transparent index is the lowest one this frame does not draw.
        std::array<bool, kMaxColors> used{};
        int largest = 0;
        for (const TPixel c : picture)
            if (c != 0) {
                const int index = IndexOf(c);
                used[static_cast<std::size_t>(index)] = true;
                largest = std::max(largest, index);
            }
        std::optional<std::uint8_t> transparent;
        if (needsTransparent) {
            int free = 0;
            while (free < FGlobalLimit && used[static_cast<std::size_t>(free)]) ++free;
            if (free == FGlobalLimit) return;
            transparent = static_cast<std::uint8_t>(free);
            largest = std::max(largest, free);
        }
        std::vector<std::uint8_t> indices(w * h);
        for (std::size_t q = 0; q < picture.size(); ++q)
            indices[q] = picture[q] != 0 ? IndexOf(picture[q]) : *transparent;
        const int globalBits = TBestLZWEncoder::MinCodeSizeFor(largest);
        TBestLZWEncoder globalCoder(indices, static_cast<std::int32_t>(w),
                                    static_cast<std::int32_t>(h), source.Interlaced, globalBits);
        // Candidates are compared by the clear-when-full stream; the writer then picks the best
        // clear policy for the one kept.
        std::int64_t size = globalCoder.CodeBits(TClearPolicy{}) / 8;
        std::vector<TPixel> localTable;
        // A local table of the frame's own colours pays when it saves index bits.
        int count = 0;
        for (const bool u : used) count += u ? 1 : 0;
        const int localEntries = count + (needsTransparent ? 1 : 0);
        const int localBits = TBestLZWEncoder::MinCodeSizeFor(std::max(localEntries - 1, 0));
        if (localBits < globalBits) {
            std::array<std::uint8_t, kMaxColors> remap{};
            std::vector<TPixel> table;
            for (int c = 0; c < kMaxColors; ++c)
                if (used[static_cast<std::size_t>(c)]) {
                    remap[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(table.size());
                    table.push_back(FGlobal[static_cast<std::size_t>(c)]);
                }
            const auto localTransparent = static_cast<std::uint8_t>(table.size());
            if (needsTransparent) table.push_back(kColorTag);  // black, never shown
            std::vector<std::uint8_t> local(w * h);
            for (std::size_t q = 0; q < picture.size(); ++q)
                local[q] = picture[q] != 0 ? remap[IndexOf(picture[q])] : localTransparent;
            TBestLZWEncoder localCoder(local, static_cast<std::int32_t>(w),
                                       static_cast<std::int32_t>(h), source.Interlaced, localBits);
            int tableBits = 1;
            while ((std::size_t{1} << tableBits) < table.size()) ++tableBits;
            const std::int64_t localSize =
                localCoder.CodeBits(TClearPolicy{}) / 8 + 3 * (std::int64_t{1} << tableBits);
            if (localSize < size) {
                size = localSize;
                indices = std::move(local);
                localTable = std::move(table);
                if (needsTransparent) transparent = localTransparent;
            }
        }
        results[slot] = {size, std::move(indices), transparent, std::move(localTable)};
    };
    const std::size_t threads =
        w * h < kParallelPixels ? 1 : std::max(1u, std::thread::hardware_concurrency());
    detail::ParallelFor(candidates.size(), threads,
                        [&](std::size_t k, std::size_t /*worker*/) { weigh(k); });
    bytes = -1;
    for (TCandidate& result : results) {
        if (result.Size < 0 || (bytes >= 0 && result.Size >= bytes)) continue;
        bytes = result.Size;
        best.Indices = std::move(result.Indices);
        best.Transparent = result.Transparent;
        best.LocalTable = std::move(result.LocalTable);
    }
    if (bytes < 0) throw TCannotRebuild{};
    return best;
}

// A rough size of the next frame over the pixels it must change: for comparing disposals.
std::int64_t TRebuild::EstimateNext(const TCanvas& before, const TCanvas& next,
                                    const TBox& within) const {
    const TBox box = ChangedBox(before, next, within);
    if (box.Empty()) return 0;
    const auto w = static_cast<std::size_t>(box.Right - box.Left);
    const auto h = static_cast<std::size_t>(box.Bottom - box.Top);
    std::vector<std::uint8_t> indices(w * h);
    std::array<std::uint8_t, kMaxColors> local{};
    int count = 1;  // 0 is transparent
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t p =
                At(box.Left + static_cast<std::int32_t>(x), box.Top + static_cast<std::int32_t>(y));
            std::uint8_t index = 0;
            if (before[p] != next[p] && IsColor(next[p])) {
                const std::uint8_t g = IndexOf(next[p]);
                if (local[g] == 0 && count < kMaxColors)
                    local[g] = static_cast<std::uint8_t>(count++);
                index = local[g];
            }
            indices[y * w + x] = index;
        }
    TBestLZWEncoder coder(indices, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h),
                          false, TBestLZWEncoder::MinCodeSizeFor(count - 1));
    return coder.CodeBits(TClearPolicy{}) / 8;
}

// Whether drawing built over before gives shown inside its rectangle.
bool TRebuild::ShowsInRect(const TBuiltFrame& built, const TCanvas& before,
                           const TCanvas& shown) const {
    const auto w = static_cast<std::size_t>(built.Rect.Right - built.Rect.Left);
    for (std::int32_t y = built.Rect.Top; y < built.Rect.Bottom; ++y)
        for (std::int32_t x = built.Rect.Left; x < built.Rect.Right; ++x) {
            const std::uint8_t index =
                built.Indices[static_cast<std::size_t>(y - built.Rect.Top) * w +
                              static_cast<std::size_t>(x - built.Rect.Left)];
            TPixel drawn = before[At(x, y)];
            if (!built.Transparent || index != *built.Transparent)
                drawn = built.LocalTable.empty() ? FGlobal.at(index) : built.LocalTable.at(index);
            if (drawn != shown[At(x, y)]) return false;
        }
    return true;
}

void TRebuild::Run() {
    ReadSources();
    const std::size_t area = static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight);
    const TBox screen{0, 0, FWidth, FHeight};
    FStart.assign(area, kRestored);
    OrderGlobalColors();
    // Where the animation ends on a colour, a viewer that goes on from the last picture shows it
    // through pixels nothing has touched yet: those stay apart from restored ones.
    for (std::size_t p = 0; p < area; ++p)
        if (IsColor(FFinal[p])) FStart[p] = kUntouched;

    // The input's pictures, one ahead of the frame being cut.
    TCanvas sourceCanvas = FStart;
    // Screen-sized buffers are kept for the whole run: a fresh one per frame costs more in page
    // faults than the frame's work.
    TCanvas scratch;
    std::vector<TPixel> saved;
    // The background pixels of sourceCanvas, counted as it changes: most animations have none
    // after their first frame, and their frames then need no search for them.
    std::size_t backgroundPixels = area;
    // Returns the background pixels of the picture it gives.
    auto nextShown = [&](std::size_t i, TCanvas& shown) {
        const TDelta& delta = FDeltas[i];
        const bool restorePrevious = FSources[i].Disposal == kRestorePrevious;
        if (restorePrevious) {
            saved.resize(delta.Positions.size());
            for (std::size_t k = 0; k < saved.size(); ++k)
                saved[k] = sourceCanvas[delta.Positions[k]];
        }
        // A frame draws colours only, each pixel once.
        for (std::size_t k = 0; k < delta.Positions.size(); ++k) {
            TPixel& pixel = sourceCanvas[delta.Positions[k]];
            if (!IsColor(pixel)) --backgroundPixels;
            pixel = delta.Values[k];
        }
        shown = sourceCanvas;
        const std::size_t shownBackground = backgroundPixels;
        if (restorePrevious) {
            for (std::size_t k = 0; k < saved.size(); ++k) {
                if (!IsColor(saved[k])) ++backgroundPixels;
                sourceCanvas[delta.Positions[k]] = saved[k];
            }
        } else if (FSources[i].Disposal == kRestoreBackground) {
            const TBox rect = ClippedRect(*FSources[i].Frame);
            for (std::int32_t y = rect.Top; y < rect.Bottom; ++y)
                for (std::int32_t x = rect.Left; x < rect.Right; ++x) {
                    TPixel& pixel = sourceCanvas[At(x, y)];
                    if (IsColor(pixel)) ++backgroundPixels;
                    pixel = kRestored;
                }
        }
        return shownBackground;
    };
    TCanvas shown;
    nextShown(0, shown);
    TCanvas before = FStart;  // what the built frames leave before frame i
    TCanvas next;
    const std::size_t n = FSources.size();
    for (std::size_t i = 0; i < n; ++i) {
        const bool last = i + 1 == n;
        std::size_t nextBackground = 0;
        if (last)
            next = sourceCanvas;
        else
            nextBackground = nextShown(i + 1, next);
        const TBox changed = ChangedBox(before, shown, screen);
        const TBox background = last ? screen : nextBackground > 0 ? BackgroundBox(next) : TBox{};
        const TBox restore = RestoreBox(shown, next, background);
        // Where the next picture differs from this one.
        const TBox moving = last ? TBox{} : ChangedBox(shown, next, screen);
        struct TOption {
            std::uint8_t Disposal;
            TBox Rect;
        };
        std::vector<TOption> options;
        if (DisposalFits(kKeep, changed, shown, before, next, last, background))
            options.push_back({kKeep, changed});
        if (i > 0 && DisposalFits(kRestorePrevious, changed, shown, before, next, last, background))
            options.push_back({kRestorePrevious, changed});
        TBox wide = changed;
        wide.Add(restore);
        if (!wide.Empty() && (options.empty() || !restore.Empty()) &&
            DisposalFits(kRestoreBackground, wide, shown, before, next, last, background))
            options.push_back({kRestoreBackground, wide});
        if (options.empty()) throw TCannotRebuild{};
        std::int64_t bestCost = -1;
        TBuiltFrame chosen;
        std::optional<TBuiltFrame> cutOfChanged;
        std::int64_t bytesOfChanged = 0;
        for (const TOption& option : options) {
            std::int64_t bytes = 0;
            TBuiltFrame built;
            const bool sameRect =
                option.Rect.Left == changed.Left && option.Rect.Top == changed.Top &&
                option.Rect.Right == changed.Right && option.Rect.Bottom == changed.Bottom;
            if (sameRect && cutOfChanged) {
                built = *cutOfChanged;
                bytes = bytesOfChanged;
            } else {
                built = CutFrame(option.Rect, before, shown, FSources[i], bytes);
                if (!ShowsInRect(built, before, shown)) throw TCannotRebuild{};
                if (sameRect) {
                    cutOfChanged = built;
                    bytesOfChanged = bytes;
                }
            }
            built.Disposal = option.Disposal;
            std::int64_t cost = bytes;
            if (!last && options.size() > 1) {
                TBox hint = moving;
                hint.Add(built.Rect);
                if (option.Disposal == kRestorePrevious) {
                    hint.Add(changed);
                    cost += EstimateNext(before, next, hint);
                } else if (option.Disposal == kRestoreBackground) {
                    scratch = shown;
                    for (std::int32_t y = built.Rect.Top; y < built.Rect.Bottom; ++y)
                        for (std::int32_t x = built.Rect.Left; x < built.Rect.Right; ++x)
                            scratch[At(x, y)] = kRestored;
                    cost += EstimateNext(scratch, next, hint);
                } else {
                    cost += EstimateNext(shown, next, hint);
                }
            }
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                chosen = std::move(built);
            }
        }
        // What the chosen frame leaves for the next one. This picture is not looked at again
        // (the next one takes its place below), so its buffer is handed over, not copied.
        if (chosen.Disposal == kKeep) {
            std::swap(before, shown);
        } else if (chosen.Disposal == kRestoreBackground) {
            std::swap(before, shown);
            for (std::int32_t y = chosen.Rect.Top; y < chosen.Rect.Bottom; ++y)
                for (std::int32_t x = chosen.Rect.Left; x < chosen.Rect.Right; ++x)
                    before[At(x, y)] = kRestored;
        }
        // The coder keeps the indices; the frame takes them from it when it is committed.
        FCoder.Add(FBuilt.size(), std::move(chosen.Indices),
                   static_cast<std::int32_t>(chosen.Rect.Right - chosen.Rect.Left),
                   static_cast<std::int32_t>(chosen.Rect.Bottom - chosen.Rect.Top),
                   chosen.Interlaced);
        FBuilt.push_back(std::move(chosen));
        std::swap(shown, next);
    }
    if (before != sourceCanvas) throw TCannotRebuild{};
    Commit();
}

void TRebuild::Commit() {
    TGIFImage& doc = FDocument;
    // The loop extension is copied before the frames that hold it go.
    std::uint16_t loopCount = 0;
    std::uint32_t loopHint = 0;
    TGIFAppIdentity loopIdentity{};
    const bool hasLoop = FLoop.has_value();
    if (hasLoop) {
        loopCount = (*FLoop)->LoopCount();
        loopHint = (*FLoop)->BufferHint();
        loopIdentity = (*FLoop)->AppIdentity();
    }
    const std::vector<std::shared_ptr<const TPreparedImageData>> prepared = FCoder.Finish();
    doc.Frames().FreeAll();
    std::vector<TGIFColor> triples;
    for (const TPixel c : FGlobal) triples.push_back(Unpacked(c));
    doc.GlobalColors().LoadFromTriples(triples.data(), static_cast<std::int32_t>(triples.size()));
    doc.GlobalColors().SetSortedByUse(false);
    doc.DocumentHeader().ScreenDescriptor().BackgroundIndex = IndexOf(FBackground);
    const bool single = FBuilt.size() == 1;
    for (std::size_t i = 0; i < FBuilt.size(); ++i) {
        const TBuiltFrame& built = FBuilt[i];
        auto frame = std::make_unique<TGIFSubImage>(&doc);
        TGIFSubImage& ref = *frame;
        doc.AddFrame(std::move(frame));
        ref.SetFrameRect(built.Rect.Left, built.Rect.Top, built.Rect.Right - built.Rect.Left,
                         built.Rect.Bottom - built.Rect.Top);
        ref.SetInterlaceFlag(built.Interlaced);
        const std::vector<std::uint8_t>& indices = prepared.at(i)->Indices;
        std::copy(indices.begin(), indices.end(), ref.PixelIndices());
        ref.SetPreparedImageData(prepared[i]);
        if (!built.LocalTable.empty()) {
            std::vector<TGIFColor> local;
            for (const TPixel c : built.LocalTable) local.push_back(Unpacked(c));
            ref.LocalColors().LoadFromTriples(local.data(),
                                              static_cast<std::int32_t>(local.size()));
        }
        if (i == 0 && hasLoop && !single) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>(&ref);
            loop->AppIdentity() = loopIdentity;
            loop->SetLoopCount(loopCount);
            loop->SetBufferHint(loopHint);
            ref.ExtensionItems().AppendItem(std::move(loop));
        }
        // Every frame of an animation says how it is disposed of (see below).
        const bool needsControl = built.Transparent.has_value() || built.WaitForInput ||
                                  built.Disposal != kKeep || !single;
        if (needsControl) {
            auto control = std::make_unique<TGIFGraphicControlExtension>(&ref);
            TGIFGraphicControlExtension& c = *control;
            ref.ExtensionItems().AppendItem(std::move(control));
            c.SetDelayHundredths(built.Delay);
            // "Do not dispose" rather than "none given": some decoders compose a frame after a
            // 0 differently.
            c.SetDisposalCode(built.Disposal == kKeep ? kLeaveInPlace : built.Disposal);
            c.SetWaitForInput(built.WaitForInput);
            if (built.Transparent) {
                c.SetTransparentFlag(true);
                // Set as stored: an index in the padding of the written global table is valid.
                c.ControlBlock().TransparentIndex = *built.Transparent;
            }
        }
    }
    doc.SetCompressionKind(TCompressionKind::BestLzwCompression);
}

}  // namespace

TBestOptimizer::TBestOptimizer(TGIFImage& document) : FDocument(document) {}

bool TBestOptimizer::Run() {
    if (FDocument.Frames().ItemCount() == 0) return false;
    FDocument.StopAllPainters();
    std::lock_guard<std::recursive_mutex> lock(FDocument.ActivePainters().Lock);
    bool rebuilt = true;
    try {
        TRebuild rebuild(FDocument);
        rebuild.Run();
    } catch (const TCannotRebuild&) {
        rebuilt = false;
    }
    if (rebuilt) return true;
    // The document as it is, with the size-first coder, against OptimizeDocument's result: the
    // described steps can make a file larger (a merge that appends a transparent colour).
    MoveLoopToFirstFrame(FDocument.Frames());
    FDocument.SetCompressionKind(TCompressionKind::BestLzwCompression);
    TMemoryStream kept;
    FDocument.SaveToStream(kept);
    FDocument.OptimizeDocument(OptimizeOption::OptCrop | OptimizeOption::OptMerge |
                                   OptimizeOption::OptCleanup | OptimizeOption::OptCompactTables |
                                   OptimizeOption::OptReduceColors,
                               TReductionMethod::KeepColors, TDitherKind::NearestColor, 8);
    TMemoryStream optimized;
    FDocument.SaveToStream(optimized);
    if (kept.Size() < optimized.Size()) {
        kept.Seek(0, TSeekOrigin::soBeginning);
        FDocument.LoadFromStream(kept);
        FDocument.SetCompressionKind(TCompressionKind::BestLzwCompression);
    }
    return false;
}
