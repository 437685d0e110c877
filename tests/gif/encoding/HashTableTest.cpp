// The LZW encoder's string table: its code numbering, and storing and finding codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gif/encoding/HashTable.h"

namespace {

// The table's code numbering must be a bijection of the 12-bit codes, and only code 4095 (never
// a prefix) may look like the empty slot's code bits.
TEST(HashTableTest, CodeNumberingIsABijection) {
    std::vector<bool> seen(4096, false);
    for (std::uint32_t code = 0; code < 4096; ++code) {
        const std::uint32_t scrambled = THashTable::ScrambleCode(code);
        ASSERT_LT(scrambled, 4096u);
        EXPECT_FALSE(seen[scrambled]) << code;
        seen[scrambled] = true;
        EXPECT_EQ(THashTable::UnscrambleCode(scrambled), code);
        EXPECT_EQ(scrambled == 0xFFFu, code == 4095u) << code;
    }
}

TEST(HashTableTest, StoresAndFindsCodes) {
    THashTable table;
    EXPECT_EQ(table.FindCode(0x123456 & 0xFFFFF), -1);
    // Every key a frame can produce between two clears fits without loss.
    for (std::uint32_t code = 258; code < 4095; ++code) {
        const std::uint32_t key = ((code - 1) << 8) | (code * 31 & 0xFF);
        table.StoreCode(key, code);
    }
    for (std::uint32_t code = 258; code < 4095; ++code) {
        const std::uint32_t key = ((code - 1) << 8) | (code * 31 & 0xFF);
        ASSERT_EQ(table.FindCode(key), static_cast<std::int32_t>(code));
    }
    EXPECT_EQ(table.FindCode((4094u << 8) | 1), -1);
    table.EmptyAll();
    EXPECT_EQ(table.FindCode((257u << 8) | (258 * 31 & 0xFF)), -1);
}

}  // namespace
