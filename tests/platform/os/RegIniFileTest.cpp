// Tests of the settings store interface: decimal parsing and the in-memory store's defaults.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/os/RegIniFile.h"

namespace {

// The whole text has to be one number that fits std::int32_t. 2147483647 is the largest such value
// and still parses, while 2147483648 is one more and gives no value instead of wrapping round. A
// sign needs digits after it, and a leading blank, trailing letters, a hex prefix or a decimal
// point reject the text rather than yield the part that could be read.
TEST(RegIniFileTest, ParseDecimalAcceptsOnlyDecimalIntegers) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    for (const Case& c :
         {Case{"640", 640}, Case{"-12", -12}, Case{"+7", 7}, Case{"0", 0},
          Case{"2147483647", 2147483647}, Case{"2147483648", std::nullopt}, Case{"", std::nullopt},
          Case{"12abc", std::nullopt}, Case{" 12", std::nullopt}, Case{"0x10", std::nullopt},
          Case{"+", std::nullopt}, Case{"+-1", std::nullopt}, Case{"1.5", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDecimal(c.text), c.value);
    }
}

TEST(RegIniFileTest, MemoryStoreGivesDefaultsForMissingDamagedAndForeignValues) {
    TMemoryRegIniFile store;
    EXPECT_EQ(store.ReadInteger("S", "Missing", 640), 640);
    EXPECT_EQ(store.ReadString("S", "Missing", "x"), "x");
    store.WriteInteger("S", "Width", 800);
    // The last character is the letter O, not a zero, so this is no decimal number and ReadInteger
    // falls back to its default.
    store.WriteString("S", "Bad", "80O");
    store.WriteNonString("S", "Number");
    EXPECT_EQ(store.Peek("S", "Width"), "800");
    EXPECT_EQ(store.ReadInteger("S", "Width", 0), 800);
    EXPECT_EQ(store.ReadInteger("S", "Bad", 480), 480);
    EXPECT_EQ(store.ReadInteger("S", "Number", 5), 5);
    EXPECT_EQ(store.ReadString("S", "Number", "d"), "d");
    EXPECT_TRUE(store.SectionExists("S"));
    EXPECT_FALSE(store.SectionExists("T"));
}

}  // namespace
