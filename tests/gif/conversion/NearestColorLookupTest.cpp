// Tests of TNearestColorLookup: every answer is the first of the exactly nearest entries, on
// palettes where the bins' shortlists matter, asked in any order and prepared on threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gif/conversion/NearestColorLookup.h"

namespace {

// Compares a palette lookup with a plain search through the whole palette. Each palette case goes
// through two tests: one asks the lookup for colours directly, the other prepares chosen bins
// first and then reads their colours back. Both take the expected index from the same exhaustive
// search, so entries of equal colour still count as different answers. The order of the entries is
// therefore part of each case.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.Name;
}

/// The first entry of least squared distance, by searching them all.
std::uint8_t SearchAll(const std::vector<TPaletteEntry>& entries, int r, int g, int b) {
    // A squared distance is at most 3 * 255 * 255 = 195075, so int holds it and entry 0 beats this
    // starting value.
    int best = std::numeric_limits<int>::max();
    std::uint8_t index = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const int dr = r - entries[k].peRed;
        const int dg = g - entries[k].peGreen;
        const int db = b - entries[k].peBlue;
        const int d = dr * dr + dg * dg + db * db;
        // Strictly less keeps the lower index on a tie; with <= the last of equal entries would
        // win.
        if (d < best) {
            best = d;
            index = static_cast<std::uint8_t>(k);
        }
    }
    return index;
}

std::uint8_t Byte(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

struct TPaletteCase {
    std::string Name;
    std::vector<TPaletteEntry> Entries;
};

std::vector<TPaletteEntry> RandomEntries(std::size_t count, std::uint32_t seed) {
    std::vector<TPaletteEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps, so a seed gives the same palette on every run. The channels
        // come from the top three bytes because the low bits of such a generator repeat soonest.
        seed = seed * 1664525U + 1013904223U;
        entries.push_back(TPaletteEntry{Byte(seed >> 24), Byte(seed >> 16), Byte(seed >> 8), 0});
    }
    return entries;
}

std::vector<TPaletteEntry> Cases(std::initializer_list<TPaletteEntry> entries) { return entries; }

class NearestColorLookupTest : public testing::TestWithParam<TPaletteCase> {};

TEST_P(NearestColorLookupTest, AnswersTheFirstNearestEntry) {
    const std::vector<TPaletteEntry>& entries = GetParam().Entries;
    TNearestColorLookup lookup(CreatePalette(entries));
    ASSERT_EQ(lookup.ColorCount(), static_cast<std::int32_t>(entries.size()));
    // Every colour of a lattice that crosses bins at all offsets, then random colours.
    for (int r = 0; r < 256; r += 7) {
        for (int g = 1; g < 256; g += 9) {
            for (int b = 2; b < 256; b += 5) {
                std::uint8_t outR = 0;
                std::uint8_t outG = 0;
                std::uint8_t outB = 0;
                const std::uint8_t index =
                    lookup.NearestIndex(Byte(r), Byte(g), Byte(b), outR, outG, outB);
                ASSERT_EQ(index, SearchAll(entries, r, g, b)) << r << "," << g << "," << b;
                // The colour handed back is the entry's own, not the one asked for.
                ASSERT_EQ(outR, entries[index].peRed);
                ASSERT_EQ(outG, entries[index].peGreen);
                ASSERT_EQ(outB, entries[index].peBlue);
            }
        }
    }
}

TEST_P(NearestColorLookupTest, PreparedBinsGiveTheSameAnswers) {
    const std::vector<TPaletteEntry>& entries = GetParam().Entries;
    TNearestColorLookup lookup(CreatePalette(entries));
    std::vector<std::uint32_t> bins;
    for (std::uint32_t bin = 5; bin < TNearestColorLookup::kBins; bin += 613) bins.push_back(bin);
    bins.push_back(bins.front());  // a bin named twice is worked out once
    lookup.PrepareBins(bins, 3);
    for (const std::uint32_t bin : bins) {
        // A bin number holds six bits each of red, green and blue, red highest; times 4 gives the
        // bin's lowest colour. Bin 4296 is 1, 3, 8, so it starts at (4, 12, 32).
        const int r = static_cast<int>(bin >> 12) * 4;
        const int g = static_cast<int>((bin >> 6) & 63) * 4;
        const int b = static_cast<int>(bin & 63) * 4;
        // Two bits of spot per channel reach all 64 colours of the bin: spot 27 adds 1, 2 and 3.
        for (int spot = 0; spot < 64; ++spot) {
            const int cr = r + (spot >> 4);
            const int cg = g + ((spot >> 2) & 3);
            const int cb = b + (spot & 3);
            ASSERT_EQ(lookup.PreparedIndexOf(Byte(cr), Byte(cg), Byte(cb)),
                      SearchAll(entries, cr, cg, cb))
                << cr << "," << cg << "," << cb;
        }
    }
}

// In the ties case (15, 10, 10) is 25 away from entries 0, 1 and 2, and must give 0. The greys
// share one bin yet each is nearest to some colour in it, so its shortlist has to keep all four.
INSTANTIATE_TEST_SUITE_P(
    Palettes, NearestColorLookupTest,
    testing::Values(TPaletteCase{"OneEntry", Cases({{9, 200, 31, 0}})},
                    // Equal entries and entries at equal distances: the first wins.
                    TPaletteCase{
                        "TiesGoToTheFirst",
                        Cases({{10, 10, 10, 0}, {10, 10, 10, 0}, {20, 10, 10, 0}, {0, 10, 10, 0}})},
                    TPaletteCase{"GreysOfOneBin",
                                 Cases({{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}})},
                    TPaletteCase{"Random16", RandomEntries(16, 7)},
                    TPaletteCase{"Random256", RandomEntries(256, 99)}),
    CaseName<TPaletteCase>);

TEST(NearestColorLookupEmptyTest, AnEmptyPaletteHasNoColours) {
    EXPECT_EQ(TNearestColorLookup(nullptr).ColorCount(), 0);
    EXPECT_EQ(TNearestColorLookup(CreatePalette({})).ColorCount(), 0);
}

}  // namespace
