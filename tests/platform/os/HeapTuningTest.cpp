// Tests of taking a large block's pages ahead: the block's bytes stay as they are, whether the
// pages come on the caller's threads or on a thread of its own, for blocks that start and end
// inside pages, and blocks too small or missing are left alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/HeapTuning.h"

namespace {

/// A pattern that differs from page to page and within a page.
std::uint8_t PatternAt(std::size_t i) { return static_cast<std::uint8_t>(i * 31 + i / 4096); }

TEST(HeapTuningTest, PopulatingKeepsTheBlocksBytes) {
    struct TCase {
        std::size_t Offset;  // of the block within its allocation
        std::size_t Bytes;
        bool OnItsOwnThread;
    };
    const TCase cases[] = {
        {0, std::size_t{40} << 20, false},  {123, (std::size_t{24} << 20) + 777, false},
        {4095, std::size_t{9} << 20, true}, {1, std::size_t{33} << 20, true},
        {0, std::size_t{1} << 20, false},  // under the least size: left alone
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.Offset) + ", " + std::to_string(c.Bytes) +
                     " bytes" + (c.OnItsOwnThread ? ", own thread" : ""));
        std::vector<std::uint8_t> storage(c.Offset + c.Bytes + 64);
        for (std::size_t i = 0; i < storage.size(); ++i) storage[i] = PatternAt(i);
        std::uint8_t* const block = storage.data() + c.Offset;
        if (c.OnItsOwnThread) {
            const TPagePopulation pages(std::span<std::uint8_t>(block, c.Bytes));
        } else {
            PopulatePages(block, c.Bytes);
        }
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < storage.size(); ++i) wrong += storage[i] != PatternAt(i);
        EXPECT_EQ(wrong, 0U);
    }
}

TEST(HeapTuningTest, NoBlockIsNoWork) {
    PopulatePages(nullptr, std::size_t{64} << 20);
    const TPagePopulation none(nullptr, std::size_t{64} << 20);
    const TPagePopulation empty(std::span<std::uint8_t>{});
}

}  // namespace
