// TNearestColorLookup: per bin, the entries that can be nearest to one of its colours, then
// the nearest of those for each of its 64 colours.
#include "gif/conversion/NearestColorLookup.h"

#include <algorithm>
#include <limits>

#include "gif/conversion/ParallelFor.h"

namespace {

constexpr int kBinSide = 4;  // colours along each edge of a bin

/// Bins worked out per task of PrepareBins.
constexpr std::size_t kBinsPerTask = 256;

}  // namespace

TNearestColorLookup::TNearestColorLookup(const TPaletteHandle& palette)
    : TColorLookup(palette), FRows(kBins) {
    if (palette != nullptr) {
        const std::size_t count = std::min(palette->Entries.size(), TLogPalette::kMaxEntries);
        FEntries.assign(palette->Entries.begin(),
                        palette->Entries.begin() + static_cast<std::ptrdiff_t>(count));
    }
    FColorCount = static_cast<std::int32_t>(FEntries.size());
}

void TNearestColorLookup::ComputeBin(std::size_t bin,
                                     std::span<std::uint8_t, kBinColors> answers) const {
    const std::array<int, 3> low = {static_cast<int>(bin >> 12) * kBinSide,
                                    static_cast<int>((bin >> 6) & 63) * kBinSide,
                                    static_cast<int>(bin & 63) * kBinSide};
    // An entry can be nearest to some colour of the bin only when its least distance to the
    // bin is no greater than the greatest distance of the entry that is farthest from no
    // colour of the bin; so only those few entries are compared colour by colour.
    std::array<int, TLogPalette::kMaxEntries> least{};
    int bound = std::numeric_limits<int>::max();
    for (std::size_t k = 0; k < FEntries.size(); ++k) {
        const TPaletteEntry& e = FEntries[k];
        const std::array<int, 3> v = {e.peRed, e.peGreen, e.peBlue};
        int nearSum = 0;
        int farSum = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const int lo = low[c];
            const int hi = lo + kBinSide - 1;
            const int near = v[c] < lo ? lo - v[c] : (v[c] > hi ? v[c] - hi : 0);
            const int far = std::max(v[c] - lo, hi - v[c]);
            nearSum += near * near;
            farSum += far * far;
        }
        least[k] = nearSum;
        bound = std::min(bound, farSum);
    }
    std::array<std::uint8_t, TLogPalette::kMaxEntries> candidates{};
    std::size_t candidateCount = 0;
    for (std::size_t k = 0; k < FEntries.size(); ++k)
        if (least[k] <= bound) candidates[candidateCount++] = static_cast<std::uint8_t>(k);
    std::size_t spot = 0;
    for (int r = low[0]; r < low[0] + kBinSide; ++r) {
        for (int g = low[1]; g < low[1] + kBinSide; ++g) {
            for (int b = low[2]; b < low[2] + kBinSide; ++b) {
                int best = std::numeric_limits<int>::max();
                std::uint8_t bestIndex = 0;
                // Candidates are in palette order and only a strictly nearer one replaces
                // the best, so of equally near entries the first wins.
                for (std::size_t j = 0; j < candidateCount; ++j) {
                    const TPaletteEntry& e = FEntries[candidates[j]];
                    const int dr = r - e.peRed;
                    const int dg = g - e.peGreen;
                    const int db = b - e.peBlue;
                    const int d = dr * dr + dg * dg + db * db;
                    if (d < best) {
                        best = d;
                        bestIndex = candidates[j];
                    }
                }
                answers[spot++] = bestIndex;
            }
        }
    }
}

std::uint32_t TNearestColorLookup::FillBin(std::size_t bin) {
    const std::size_t row = FAnswers.size() / kBinColors;
    FAnswers.resize(FAnswers.size() + kBinColors);
    ComputeBin(bin,
               std::span<std::uint8_t, kBinColors>(FAnswers.data() + row * kBinColors, kBinColors));
    FRows[bin] = static_cast<std::uint32_t>(row + 1);
    return FRows[bin];
}

void TNearestColorLookup::PrepareBins(std::span<const std::uint32_t> bins, std::size_t threads) {
    if (FEntries.empty()) return;
    // Rows are given out in the order of bins before any thread starts, so every thread
    // writes answers of its own bins only.
    const std::size_t first = FAnswers.size() / kBinColors;
    std::vector<std::uint32_t> fresh;
    fresh.reserve(bins.size());
    for (const std::uint32_t bin : bins) {
        if (FRows[bin] != 0) continue;
        FRows[bin] = static_cast<std::uint32_t>(first + fresh.size() + 1);
        fresh.push_back(bin);
    }
    FAnswers.resize(FAnswers.size() + fresh.size() * kBinColors);
    const std::size_t tasks = (fresh.size() + kBinsPerTask - 1) / kBinsPerTask;
    detail::ParallelFor(tasks, threads, [&](std::size_t task, std::size_t) {
        const std::size_t end = std::min(fresh.size(), (task + 1) * kBinsPerTask);
        for (std::size_t i = task * kBinsPerTask; i < end; ++i)
            ComputeBin(fresh[i], std::span<std::uint8_t, kBinColors>(
                                     FAnswers.data() + (first + i) * kBinColors, kBinColors));
    });
}
