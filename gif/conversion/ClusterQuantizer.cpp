// TClusterQuantizer: histogram, variance cut, k-means over the bins and over the pixels.
#include "gif/conversion/ClusterQuantizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>

#include "gif/conversion/NearestColorLookup.h"
#include "gif/conversion/ParallelFor.h"
#include "gif/conversion/ZeroedArray.h"

namespace {

constexpr std::size_t kHistogramBins = TNearestColorLookup::kBins;

/// Pixels (in whole rows) per task of the pixel loops: enough work to outweigh handing it out.
constexpr std::size_t kPixelsPerTask = std::size_t{1} << 16;
/// A worker's 32-bit histogram sums take at most this many pixels before they are added to
/// the shared 64-bit ones (16 Mi pixels of 255 still fit 32 bits).
constexpr std::uint64_t kPixelsPerFlush = std::uint64_t{1} << 24;
/// Threads that gather the histogram: each keeps a histogram of 4 MiB.
constexpr std::size_t kHistogramThreads = 4;
/// Up to this many occupied bins the clustering works on the exact colours (64 Ki cells
/// of 4 bytes a worker) instead of the bins.
constexpr std::size_t kExactPointBins = 1024;
/// Points per task of the k-means over the histogram.
constexpr std::size_t kPointsPerTask = 1024;

/// The cut works on 5 bits a channel: a finer grid gains nothing once k-means has run.
constexpr int kCutBits = 5;
constexpr int kCutSide = 1 << kCutBits;
constexpr int kMomentSide = kCutSide + 1;

std::size_t RowsPerTask(std::int32_t width) {
    return std::max<std::size_t>(1, kPixelsPerTask / static_cast<std::size_t>(std::max(width, 1)));
}

/// Cumulative moments of the histogram on the cut's grid, so that the pixel count, the
/// channel sums and the sum of squares of any box come from eight table reads.
class TMoments {
  public:
    struct TBox {
        std::array<int, 3> Low;   // exclusive
        std::array<int, 3> High;  // inclusive
    };
    struct TSums {
        double Count = 0;
        std::array<double, 3> Channels{};
        double Squares = 0;
    };

    void Add(int r, int g, int b, double count, const std::array<double, 3>& sums, double squares) {
        TSums& cell = FCells[At(r + 1, g + 1, b + 1)];
        cell.Count += count;
        for (std::size_t c = 0; c < 3; ++c) cell.Channels[c] += sums[c];
        cell.Squares += squares;
    }
    void Accumulate() {
        // Three running sums, one axis at a time, turn cells into cumulative moments.
        for (int axis = 0; axis < 3; ++axis)
            for (int r = 1; r < kMomentSide; ++r)
                for (int g = 1; g < kMomentSide; ++g)
                    for (int b = 1; b < kMomentSide; ++b) {
                        std::array<int, 3> p = {r, g, b};
                        TSums& cell = FCells[At(p[0], p[1], p[2])];
                        p[static_cast<std::size_t>(axis)] -= 1;
                        const TSums& before = FCells[At(p[0], p[1], p[2])];
                        cell.Count += before.Count;
                        for (std::size_t c = 0; c < 3; ++c) cell.Channels[c] += before.Channels[c];
                        cell.Squares += before.Squares;
                    }
    }
    /// The sums of the box.
    [[nodiscard]] TSums Of(const TBox& box) const {
        TSums s;
        for (int corner = 0; corner < 8; ++corner) {
            const int r = (corner & 4) ? box.High[0] : box.Low[0];
            const int g = (corner & 2) ? box.High[1] : box.Low[1];
            const int b = (corner & 1) ? box.High[2] : box.Low[2];
            // Inclusion and exclusion: a corner with an odd number of highs adds.
            const double sign = (std::popcount(static_cast<unsigned>(corner)) % 2 == 1) ? 1 : -1;
            const TSums& cell = FCells[At(r, g, b)];
            s.Count += sign * cell.Count;
            for (std::size_t c = 0; c < 3; ++c) s.Channels[c] += sign * cell.Channels[c];
            s.Squares += sign * cell.Squares;
        }
        return s;
    }

  private:
    static std::size_t At(int r, int g, int b) {
        return (static_cast<std::size_t>(r) * kMomentSide + static_cast<std::size_t>(g)) *
                   kMomentSide +
               static_cast<std::size_t>(b);
    }
    std::vector<TSums> FCells =
        std::vector<TSums>(std::size_t{kMomentSide} * kMomentSide * kMomentSide);
};

/// The squared error of a box's pixels about their mean.
double BoxError(const TMoments::TSums& s) {
    if (s.Count <= 0) return 0;
    const double mean = (s.Channels[0] * s.Channels[0] + s.Channels[1] * s.Channels[1] +
                         s.Channels[2] * s.Channels[2]) /
                        s.Count;
    return std::max(0.0, s.Squares - mean);
}

/// How much of the squared error of the two halves' means is explained: the larger, the
/// better the cut (the box's own error minus the halves' errors, up to a constant).
double CutGain(const TMoments::TSums& part) {
    if (part.Count <= 0) return 0;
    return (part.Channels[0] * part.Channels[0] + part.Channels[1] * part.Channels[1] +
            part.Channels[2] * part.Channels[2]) /
           part.Count;
}

TPaletteEntry RoundedEntry(const std::array<double, 3>& centre) {
    const auto channel = [](double v) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    return TPaletteEntry{channel(centre[0]), channel(centre[1]), channel(centre[2]), 0};
}

/// The place of a colour among the 64 of its histogram bin.
std::size_t SpotOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return (std::size_t{red} & 3) << 4 | (std::size_t{green} & 3) << 2 | (std::size_t{blue} & 3);
}

/// The colour (red, green, blue) at spot of bin.
std::array<std::uint32_t, 3> ColorOf(std::uint32_t bin, std::size_t spot) {
    const auto s = static_cast<std::uint32_t>(spot);
    return {((bin >> 12) << 2) | (s >> 4), (((bin >> 6) & 63) << 2) | ((s >> 2) & 3),
            ((bin & 63) << 2) | (s & 3)};
}

std::uint32_t PackedColor(const std::array<std::uint32_t, 3>& color) {
    return color[0] << 16 | color[1] << 8 | color[2];
}

}  // namespace

TClusterQuantizer::TClusterQuantizer(std::span<const std::uint8_t* const> rows, std::int32_t width,
                                     std::int32_t maxColors, std::size_t threads)
    : FRows(rows),
      FWidth(std::max(width, 0)),
      FMaxColors(std::clamp(maxColors, 1, static_cast<std::int32_t>(TLogPalette::kMaxEntries))),
      FThreads(std::max<std::size_t>(threads, 1)) {}

void TClusterQuantizer::GatherHistogram() {
    struct TPartial {
        detail::TZeroedArray<std::array<std::uint32_t, 4>> Bins;  // count, red, green, blue sums
        std::vector<std::uint32_t> Touched;  // bins counted since the last flush
        std::uint64_t Pixels = 0;
    };
    const std::size_t rowsPerTask = RowsPerTask(FWidth);
    const std::size_t tasks = (FRows.size() + rowsPerTask - 1) / rowsPerTask;
    std::vector<TPartial> partials(
        detail::ParallelWorkers(tasks, std::min(FThreads, kHistogramThreads)));
    // 64-bit sums for the pictures whose workers count more pixels than 32 bits can sum; made
    // only then. The work goes with the bins touched, not with the whole histogram, so that a
    // small picture costs little.
    detail::TZeroedArray<std::array<std::uint64_t, 4>> flushed;
    std::mutex flushLock;
    const auto flush = [&](TPartial& partial) {
        const std::lock_guard<std::mutex> guard(flushLock);
        if (flushed.empty())
            flushed = detail::TZeroedArray<std::array<std::uint64_t, 4>>(kHistogramBins);
        for (const std::uint32_t i : partial.Touched) {
            for (std::size_t c = 0; c < 4; ++c) flushed[i][c] += partial.Bins[i][c];
            partial.Bins[i] = {};
        }
        partial.Touched.clear();
        partial.Pixels = 0;
    };
    detail::ParallelFor(tasks, partials.size(), [&](std::size_t task, std::size_t worker) {
        TPartial& partial = partials[worker];
        if (partial.Bins.empty())
            partial.Bins = detail::TZeroedArray<std::array<std::uint32_t, 4>>(kHistogramBins);
        const std::size_t end = std::min(FRows.size(), (task + 1) * rowsPerTask);
        const auto width = static_cast<std::size_t>(FWidth);
        for (std::size_t r = task * rowsPerTask; r < end; ++r) {
            const std::uint8_t* px = FRows[r];
            for (std::size_t x = 0; x < width;) {
                if (partial.Pixels == kPixelsPerFlush) flush(partial);
                const std::size_t run =
                    std::min<std::uint64_t>(width - x, kPixelsPerFlush - partial.Pixels);
                for (std::size_t i = 0; i < run; ++i, px += 3) {  // blue, green, red
                    const auto at =
                        static_cast<std::uint32_t>(TNearestColorLookup::BinOf(px[2], px[1], px[0]));
                    auto& bin = partial.Bins[at];
                    if (bin[0]++ == 0) partial.Touched.push_back(at);
                    bin[1] += px[2];
                    bin[2] += px[1];
                    bin[3] += px[0];
                }
                partial.Pixels += run;
                x += run;
            }
        }
    });
    // Integer sums: the same totals whichever worker took which rows.
    std::vector<std::uint32_t> touched;
    for (const TPartial& partial : partials)
        touched.insert(touched.end(), partial.Touched.begin(), partial.Touched.end());
    if (!flushed.empty())
        for (std::size_t i = 0; i < kHistogramBins; ++i)
            if (flushed[i][0] != 0) touched.push_back(static_cast<std::uint32_t>(i));
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    FBins.clear();
    FBins.reserve(touched.size());
    for (const std::uint32_t i : touched) {
        std::array<std::uint64_t, 4> total =
            flushed.empty() ? std::array<std::uint64_t, 4>{} : flushed[i];
        for (const TPartial& partial : partials)
            if (!partial.Bins.empty())
                for (std::size_t c = 0; c < 4; ++c) total[c] += partial.Bins[i][c];
        FBins.push_back(TBin{i, total[0], {total[1], total[2], total[3]}});
    }
}

bool TClusterQuantizer::FindExactColors(std::vector<TPaletteEntry>& colors) const {
    // Each bin holds at least one colour, so more bins than colours allowed rules it out.
    if (FBins.size() > static_cast<std::size_t>(FMaxColors)) return false;
    // Which of its 64 colours each bin holds, one bit a colour, gathered by OR so that the
    // split among the workers does not matter.
    detail::TZeroedArray<std::uint16_t> slotOf(kHistogramBins);  // place in FBins, plus 1
    for (std::size_t i = 0; i < FBins.size(); ++i)
        slotOf[FBins[i].Index] = static_cast<std::uint16_t>(i + 1);
    const std::size_t rowsPerTask = RowsPerTask(FWidth);
    const std::size_t tasks = (FRows.size() + rowsPerTask - 1) / rowsPerTask;
    std::vector<std::vector<std::uint64_t>> present(detail::ParallelWorkers(tasks, FThreads));
    detail::ParallelFor(tasks, present.size(), [&](std::size_t task, std::size_t worker) {
        std::vector<std::uint64_t>& mine = present[worker];
        if (mine.empty()) mine.resize(FBins.size());
        const std::size_t end = std::min(FRows.size(), (task + 1) * rowsPerTask);
        for (std::size_t r = task * rowsPerTask; r < end; ++r) {
            const std::uint8_t* px = FRows[r];
            for (std::int32_t x = 0; x < FWidth; ++x, px += 3) {  // blue, green, red
                const std::size_t slot =
                    slotOf[TNearestColorLookup::BinOf(px[2], px[1], px[0])] - std::size_t{1};
                mine[slot] |= std::uint64_t{1} << SpotOf(px[2], px[1], px[0]);
            }
        }
    });
    std::vector<std::uint32_t> all;
    for (std::size_t slot = 0; slot < FBins.size(); ++slot) {
        std::uint64_t bits = 0;
        for (const std::vector<std::uint64_t>& mine : present)
            if (!mine.empty()) bits |= mine[slot];
        const std::uint32_t bin = FBins[slot].Index;
        for (std::size_t spot = 0; spot < TNearestColorLookup::kBinColors; ++spot)
            if ((bits >> spot) & 1) all.push_back(PackedColor(ColorOf(bin, spot)));
    }
    if (all.size() > static_cast<std::size_t>(FMaxColors)) return false;
    std::sort(all.begin(), all.end());
    colors.clear();
    for (const std::uint32_t c : all)
        colors.push_back(TPaletteEntry{static_cast<std::uint8_t>(c >> 16),
                                       static_cast<std::uint8_t>(c >> 8),
                                       static_cast<std::uint8_t>(c), 0});
    return true;
}

void TClusterQuantizer::GatherPoints() {
    if (FBins.size() > kExactPointBins) {
        FPoints = FBins;
        return;
    }
    // Few bins: their colours one by one, counted in 64 cells a bin.
    detail::TZeroedArray<std::uint16_t> slotOf(kHistogramBins);  // place in FBins, plus 1
    for (std::size_t i = 0; i < FBins.size(); ++i)
        slotOf[FBins[i].Index] = static_cast<std::uint16_t>(i + 1);
    const std::size_t cells = FBins.size() * TNearestColorLookup::kBinColors;
    const std::size_t rowsPerTask = RowsPerTask(FWidth);
    const std::size_t tasks = (FRows.size() + rowsPerTask - 1) / rowsPerTask;
    // A picture has fewer than 2^32 pixels, so 32-bit counts do not overflow.
    std::vector<std::vector<std::uint32_t>> counts(
        detail::ParallelWorkers(tasks, std::min(FThreads, kHistogramThreads)));
    detail::ParallelFor(tasks, counts.size(), [&](std::size_t task, std::size_t worker) {
        std::vector<std::uint32_t>& mine = counts[worker];
        if (mine.empty()) mine.resize(cells);
        const std::size_t end = std::min(FRows.size(), (task + 1) * rowsPerTask);
        for (std::size_t r = task * rowsPerTask; r < end; ++r) {
            const std::uint8_t* px = FRows[r];
            for (std::int32_t x = 0; x < FWidth; ++x, px += 3) {  // blue, green, red
                const std::size_t slot =
                    slotOf[TNearestColorLookup::BinOf(px[2], px[1], px[0])] - std::size_t{1};
                ++mine[slot * TNearestColorLookup::kBinColors + SpotOf(px[2], px[1], px[0])];
            }
        }
    });
    FPoints.clear();
    for (std::size_t cell = 0; cell < cells; ++cell) {
        std::uint64_t n = 0;
        for (const std::vector<std::uint32_t>& mine : counts)
            if (!mine.empty()) n += mine[cell];
        if (n == 0) continue;
        const std::uint32_t bin = FBins[cell / TNearestColorLookup::kBinColors].Index;
        const std::size_t spot = cell % TNearestColorLookup::kBinColors;
        const std::array<std::uint32_t, 3> color = ColorOf(bin, spot);
        FPoints.push_back(TBin{bin, n, {color[0] * n, color[1] * n, color[2] * n}});
    }
}

std::vector<std::array<double, 3>> TClusterQuantizer::CutColorCube() const {
    TMoments moments;
    for (const TBin& point : FPoints) {
        const std::array<double, 3> sums = {static_cast<double>(point.Sums[0]),
                                            static_cast<double>(point.Sums[1]),
                                            static_cast<double>(point.Sums[2])};
        const auto count = static_cast<double>(point.Count);
        // The histogram keeps no squares; a bin's pixels count as lying at their mean, which
        // only leaves out the small spread inside a bin (and nothing for exact colours).
        const double squares = (sums[0] * sums[0] + sums[1] * sums[1] + sums[2] * sums[2]) / count;
        // The cell of the mean, which lies in the point's own bin.
        const auto cell = [&](std::size_t c) {
            return static_cast<int>(point.Sums[c] / point.Count) >> (8 - kCutBits);
        };
        moments.Add(cell(0), cell(1), cell(2), count, sums, squares);
    }
    moments.Accumulate();

    std::vector<TMoments::TBox> boxes;
    std::vector<double> errors;
    boxes.push_back(TMoments::TBox{{0, 0, 0}, {kCutSide, kCutSide, kCutSide}});
    errors.push_back(BoxError(moments.Of(boxes[0])));
    while (boxes.size() < static_cast<std::size_t>(FMaxColors)) {
        // The box of the largest error (the first of equals) is cut next.
        std::size_t worst = 0;
        for (std::size_t i = 1; i < boxes.size(); ++i)
            if (errors[i] > errors[worst]) worst = i;
        if (errors[worst] <= 0) break;
        const TMoments::TBox box = boxes[worst];
        const TMoments::TSums whole = moments.Of(box);
        double bestGain = -1;
        std::size_t bestAxis = 0;
        int bestCut = -1;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            for (int cut = box.Low[axis] + 1; cut < box.High[axis]; ++cut) {
                TMoments::TBox lower = box;
                lower.High[axis] = cut;
                const TMoments::TSums low = moments.Of(lower);
                TMoments::TSums high = whole;
                high.Count -= low.Count;
                for (std::size_t c = 0; c < 3; ++c) high.Channels[c] -= low.Channels[c];
                if (low.Count <= 0 || high.Count <= 0) continue;
                const double gain = CutGain(low) + CutGain(high);
                if (gain > bestGain) {
                    bestGain = gain;
                    bestAxis = axis;
                    bestCut = cut;
                }
            }
        }
        if (bestCut < 0) {
            // All of the box's pixels lie in one cell of the grid: it cannot be cut.
            errors[worst] = 0;
            continue;
        }
        TMoments::TBox upper = box;
        upper.Low[bestAxis] = bestCut;
        boxes[worst].High[bestAxis] = bestCut;
        errors[worst] = BoxError(moments.Of(boxes[worst]));
        boxes.push_back(upper);
        errors.push_back(BoxError(moments.Of(upper)));
    }
    std::vector<std::array<double, 3>> centres;
    for (const TMoments::TBox& box : boxes) {
        const TMoments::TSums s = moments.Of(box);
        if (s.Count <= 0) continue;
        centres.push_back(
            {s.Channels[0] / s.Count, s.Channels[1] / s.Count, s.Channels[2] / s.Count});
    }
    return centres;
}

void TClusterQuantizer::AddFarthestPoints(std::vector<std::array<double, 3>>& centres) const {
    // The cut's grid can hold fewer cells than colours are wanted (a picture of greys lies in
    // 32 cells of its diagonal): each further entry goes to the point whose pixels lie
    // farthest from every entry so far, weighted by their count (the first of equals).
    std::vector<double> nearest(FPoints.size(), std::numeric_limits<double>::max());
    const auto meanOf = [&](const TBin& point) {
        const auto n = static_cast<double>(point.Count);
        return std::array<double, 3>{static_cast<double>(point.Sums[0]) / n,
                                     static_cast<double>(point.Sums[1]) / n,
                                     static_cast<double>(point.Sums[2]) / n};
    };
    const auto distance = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
               (a[2] - b[2]) * (a[2] - b[2]);
    };
    std::size_t measured = 0;  // centres already taken into nearest
    while (centres.size() < static_cast<std::size_t>(FMaxColors)) {
        double farthest = 0;
        std::size_t pick = FPoints.size();
        for (std::size_t i = 0; i < FPoints.size(); ++i) {
            const std::array<double, 3> mean = meanOf(FPoints[i]);
            for (std::size_t k = measured; k < centres.size(); ++k)
                nearest[i] = std::min(nearest[i], distance(mean, centres[k]));
            const double weighted = nearest[i] * static_cast<double>(FPoints[i].Count);
            if (weighted > farthest) {
                farthest = weighted;
                pick = i;
            }
        }
        measured = centres.size();
        if (pick == FPoints.size()) break;  // every point sits on an entry
        centres.push_back(meanOf(FPoints[pick]));
    }
}

void TClusterQuantizer::RefineOnPoints(std::vector<std::array<double, 3>>& centres) const {
    const std::size_t count = centres.size();
    // Each point as the mean of its pixels, in single precision for a fast nearest search;
    // the entries move by the points' integer sums.
    std::vector<std::array<float, 3>> points(FPoints.size());
    for (std::size_t i = 0; i < FPoints.size(); ++i) {
        const auto n = static_cast<double>(FPoints[i].Count);
        for (std::size_t c = 0; c < 3; ++c)
            points[i][c] = static_cast<float>(static_cast<double>(FPoints[i].Sums[c]) / n);
    }
    std::vector<std::uint16_t> owner(FPoints.size(), std::numeric_limits<std::uint16_t>::max());
    const std::size_t tasks = (FPoints.size() + kPointsPerTask - 1) / kPointsPerTask;
    const std::size_t workers = detail::ParallelWorkers(tasks, FThreads);
    std::vector<TEntrySums> sums(workers);
    std::vector<std::size_t> moved(workers);
    std::vector<float> red(count);
    std::vector<float> green(count);
    std::vector<float> blue(count);
    std::vector<bool> chosen(count, true);
    for (int pass = 0; pass < kBinPasses; ++pass) {
        for (std::size_t k = 0; k < count; ++k) {
            red[k] = static_cast<float>(centres[k][0]);
            green[k] = static_cast<float>(centres[k][1]);
            blue[k] = static_cast<float>(centres[k][2]);
        }
        for (std::size_t w = 0; w < workers; ++w) {
            sums[w] = {};
            moved[w] = 0;
        }
        detail::ParallelFor(tasks, workers, [&](std::size_t task, std::size_t worker) {
            TEntrySums& mine = sums[worker];
            const std::size_t end = std::min(FPoints.size(), (task + 1) * kPointsPerTask);
            for (std::size_t i = task * kPointsPerTask; i < end; ++i) {
                const std::array<float, 3>& p = points[i];
                float best = std::numeric_limits<float>::max();
                std::size_t bestIndex = 0;
                for (std::size_t k = 0; k < count; ++k) {
                    const float dr = p[0] - red[k];
                    const float dg = p[1] - green[k];
                    const float db = p[2] - blue[k];
                    const float d = dr * dr + dg * dg + db * db;
                    if (d < best) {
                        best = d;
                        bestIndex = k;
                    }
                }
                if (owner[i] != bestIndex) {
                    owner[i] = static_cast<std::uint16_t>(bestIndex);
                    ++moved[worker];
                }
                auto& entry = mine[bestIndex];
                for (std::size_t c = 0; c < 3; ++c) entry[c] += FPoints[i].Sums[c];
                entry[3] += FPoints[i].Count;
            }
        });
        std::size_t changes = 0;
        TEntrySums total{};
        for (std::size_t w = 0; w < workers; ++w) {
            changes += moved[w];
            for (std::size_t k = 0; k < count; ++k)
                for (std::size_t c = 0; c < 4; ++c) total[k][c] += sums[w][k][c];
        }
        chosen.assign(count, false);
        for (std::size_t k = 0; k < count; ++k) {
            // An entry that no point chose stays where it is.
            if (total[k][3] == 0) continue;
            chosen[k] = true;
            const auto n = static_cast<double>(total[k][3]);
            for (std::size_t c = 0; c < 3; ++c)
                centres[k][c] = static_cast<double>(total[k][c]) / n;
        }
        if (changes == 0) break;
    }
    // Entries that no point chose in the last pass (one of two equal ones, say) are dropped.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k)
        if (chosen[k]) centres[kept++] = centres[k];
    centres.resize(kept);
}

std::vector<TPaletteEntry> TClusterQuantizer::PixelPass(const std::vector<TPaletteEntry>& palette,
                                                        std::span<std::uint8_t* const> targets) {
    TNearestColorLookup lookup(CreatePalette(palette));
    lookup.PrepareBins(OccupiedBins(), FThreads);

    const std::size_t rowsPerTask = RowsPerTask(FWidth);
    const std::size_t tasks = (FRows.size() + rowsPerTask - 1) / rowsPerTask;
    const std::size_t workers = detail::ParallelWorkers(tasks, FThreads);
    std::vector<TEntrySums> sums(workers);
    detail::ParallelFor(tasks, workers, [&](std::size_t task, std::size_t worker) {
        TEntrySums& mine = sums[worker];
        const std::size_t end = std::min(FRows.size(), (task + 1) * rowsPerTask);
        for (std::size_t r = task * rowsPerTask; r < end; ++r) {
            const std::uint8_t* px = FRows[r];
            std::uint8_t* target = targets.empty() ? nullptr : targets[r];
            for (std::int32_t x = 0; x < FWidth; ++x, px += 3) {  // blue, green, red
                const std::uint8_t index = lookup.PreparedIndexOf(px[2], px[1], px[0]);
                auto& entry = mine[index];
                entry[0] += px[2];
                entry[1] += px[1];
                entry[2] += px[0];
                entry[3] += 1;
                if (target != nullptr) target[x] = index;
            }
        }
    });
    std::vector<TPaletteEntry> moved = palette;
    for (std::size_t k = 0; k < moved.size(); ++k) {
        std::array<std::uint64_t, 4> total{};
        for (const TEntrySums& s : sums)
            for (std::size_t c = 0; c < 4; ++c) total[c] += s[k][c];
        if (total[3] == 0) continue;
        // The integer nearest to the mean: the one of least squared error over those pixels.
        const auto mean = [&](std::size_t c) {
            return static_cast<std::uint8_t>((2 * total[c] + total[3]) / (2 * total[3]));
        };
        moved[k] = TPaletteEntry{mean(0), mean(1), mean(2), 0};
    }
    return moved;
}

std::vector<std::uint32_t> TClusterQuantizer::OccupiedBins() const {
    std::vector<std::uint32_t> bins(FBins.size());
    for (std::size_t i = 0; i < FBins.size(); ++i) bins[i] = FBins[i].Index;
    return bins;
}

std::vector<TPaletteEntry> TClusterQuantizer::FitPalette() {
    GatherHistogram();
    std::vector<TPaletteEntry> palette;
    if (FBins.empty()) return palette;
    if (FindExactColors(palette)) return palette;
    GatherPoints();
    std::vector<std::array<double, 3>> centres = CutColorCube();
    AddFarthestPoints(centres);
    RefineOnPoints(centres);
    if (centres.size() < static_cast<std::size_t>(FMaxColors)) {
        // Entries were dropped: their places go to the points farthest from the rest.
        AddFarthestPoints(centres);
        RefineOnPoints(centres);
    }
    for (const auto& centre : centres) palette.push_back(RoundedEntry(centre));
    for (int pass = 0; pass < kPixelPasses; ++pass) palette = PixelPass(palette, {});
    return palette;
}

std::vector<TPaletteEntry> TClusterQuantizer::MapRows(const std::vector<TPaletteEntry>& palette,
                                                      std::span<std::uint8_t* const> targets) {
    if (FBins.empty()) GatherHistogram();
    return PixelPass(palette, targets);
}
