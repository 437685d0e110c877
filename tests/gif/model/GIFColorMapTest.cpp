// Tests of the colour tables: growth, search order, overflow, compaction and file bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "gif/model/GIFColorMap.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/TestData.h"

namespace {

/// A document with one frame of the given pixels (one row) and local colours.
struct FrameFixture {
    TGIFImage image;
    // A borrowed pointer: the image owns the frame once AddFrame has taken it, so it must not be
    // deleted here.
    TGIFSubImage* frame = nullptr;
    std::vector<std::string> warnings;

    FrameFixture(const std::vector<std::uint8_t>& pixels, const std::vector<TColor>& colors) {
        // The lambda captures this, so a fixture must stay where it was built. It reads frame only
        // when a warning arrives, which is why it can be installed while frame is still null.
        image.SetWarningHandler([this](TObject* sender, int severity, const std::string& message) {
            EXPECT_EQ(severity, 1);
            EXPECT_EQ(sender, &frame->LocalColors());
            warnings.push_back(message);
        });
        auto owned = std::make_unique<TGIFSubImage>(&image);
        // The raw pointer is taken before the move, because owned is null afterwards.
        frame = owned.get();
        image.AddFrame(std::move(owned));
        // The rectangle has to come before the copy: setting the size is what makes the pixel
        // buffer, one byte per pixel. Six pixels give a 6 by 1 frame.
        frame->SetFrameRect(0, 0, static_cast<std::int32_t>(pixels.size()), 1);
        std::copy(pixels.begin(), pixels.end(), frame->PixelIndices());
        for (TColor c : colors) frame->LocalColors().Append(c);
    }
    TGIFLocalColorMap& Colors() { return frame->LocalColors(); }
};

// Appends n distinct colours, entry i being (i, i / 2, 7), so entry 5 is (5, 2, 7). Red tells the
// entries apart up to n = 256; beyond that the cast would wrap.
void Fill(TGIFColorMap& map, int n) {
    for (int i = 0; i < n; ++i)
        map.Append(RGBColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 2), 7));
}

}  // namespace

// Bits are the smallest b with 2^b at least the count, except that one entry still takes 1 bit and
// none takes 0. So 16 entries need 4 bits and 17 need 5. Capacity is 16 at first, then a multiple
// of 32.
TEST(GIFColorMapTest, BitsNeededAndCapacityFollowTheCount) {
    struct Case {
        int count;
        int bits;
        int capacity;
    };
    const Case cases[] = {{0, 0, 0},   {1, 1, 16},    {2, 1, 16},    {3, 2, 16},
                          {4, 2, 16},  {5, 3, 16},    {16, 4, 16},   {17, 5, 32},
                          {33, 6, 64}, {129, 8, 160}, {225, 8, 256}, {256, 8, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // A table without an owning image works by itself; each case starts with a new one so that
        // no capacity carries over.
        TGIFLocalColorMap map(nullptr);
        Fill(map, c.count);
        EXPECT_EQ(map.EntryCount(), c.count);
        EXPECT_EQ(map.BitsNeeded(), c.bits);
        EXPECT_EQ(map.EntryCapacity(), c.capacity);
    }
}

// Requests round up to 16 or to a multiple of 32: 33 gives 64 and 200 gives 224. A request for 300
// is cut to 256, the largest table, without an error.
TEST(GIFColorMapTest, ReserveGrowsInStepsAndNeverShrinks) {
    struct Case {
        int n;
        int capacity;
    };
    const Case cases[] = {{1, 16},    {16, 16},   {17, 32},   {33, 64},  {64, 64},
                          {200, 224}, {225, 256}, {256, 256}, {300, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        TGIFLocalColorMap map(nullptr);
        map.Reserve(c.n);
        EXPECT_EQ(map.EntryCapacity(), c.capacity);
        // A smaller request afterwards must leave the capacity as it is.
        map.Reserve(3);
        EXPECT_EQ(map.EntryCapacity(), c.capacity);
    }
}

// Red stands at 0 and 2, so the index found shows from which end the search ran: 2 while unsorted,
// 0 once the table is flagged as sorted.
TEST(GIFColorMapTest, FindColorTakesLastDuplicateUnsortedAndFirstSorted) {
    TGIFLocalColorMap map(nullptr);
    const TColor red = RGBColor(255, 0, 0);
    map.Append(red);
    map.Append(RGBColor(0, 255, 0));
    map.Append(red);
    map.Append(RGBColor(0, 0, 255));
    EXPECT_EQ(map.FindColor(red), 2);
    EXPECT_EQ(map.FindColor(RGBColor(1, 2, 3)), -1);
    // Setting the flag moves no entries; it only changes which duplicate is found, and
    // AppendUnique follows the same search.
    map.SetSortedByUse(true);
    EXPECT_EQ(map.FindColor(red), 0);
    EXPECT_EQ(map.AppendUnique(red), 0);
    EXPECT_EQ(map.EntryCount(), 4);
}

TEST(GIFColorMapTest, AppendToFullTableOverflowsAndChangesNothing) {
    TGIFLocalColorMap map(nullptr);
    Fill(map, 256);
    // Kept to prove that the refused appends did not overwrite the last slot.
    const TColor last = map.ColorAt(255);
    EXPECT_THROW_MSG(map.Append(RGBColor(9, 9, 9)), GIFException, "Color table overflow");
    // Fill gives every entry a blue of 7, so (9, 9, 9) is a new colour and needs a 257th slot.
    EXPECT_THROW_MSG(map.AppendUnique(RGBColor(9, 9, 9)), GIFException, "Color table overflow");
    EXPECT_EQ(map.EntryCount(), 256);
    EXPECT_EQ(map.ColorAt(255), last);
    // A colour already present is found before any slot is needed, so a full table still answers
    // with its index.
    EXPECT_EQ(map.AppendUnique(last), 255);
}

TEST(GIFColorMapTest, RemoveAtShiftsAndRefusesOutsideIndices) {
    TGIFLocalColorMap map(nullptr);
    Fill(map, 3);
    map.SetSortedByUse(true);
    const TColor third = map.ColorAt(2);
    map.RemoveAt(1);
    EXPECT_EQ(map.EntryCount(), 2);
    EXPECT_EQ(map.ColorAt(1), third);
    // Removing an entry also clears the sorted flag.
    EXPECT_FALSE(map.SortedByUse());
    // Index 2 was valid before the removal; with two entries left it is just past the end.
    EXPECT_THROW_MSG(map.RemoveAt(2), GIFException, "Invalid color index");
    EXPECT_THROW_MSG(map.RemoveAt(-1), GIFException, "Invalid color index");
}

TEST(GIFColorMapTest, ColorAtOutsideWarnsAndUsesEntryZero) {
    FrameFixture f({0}, {});
    Fill(f.Colors(), 10);
    // Index 300 is outside the ten entries, so it warns once and falls back to entry 0. The valid
    // lookup beside it adds no warning.
    EXPECT_EQ(f.Colors().ColorAt(300), f.Colors().ColorAt(0));
    EXPECT_THAT(f.warnings, testing::ElementsAre("Invalid color index"));
    f.Colors().RemoveAll();
    // With no entry 0 to fall back on, the lookup has to throw instead of warn.
    EXPECT_THROW_MSG((void)f.Colors().ColorAt(0), GIFException, "Color table is empty");
}

TEST(GIFColorMapTest, SortAndTrimReordersByUseAndRemapsPixels) {
    // Entries used 1, 5 and 0 times.
    const TColor a = RGBColor(10, 0, 0);
    const TColor b = RGBColor(0, 20, 0);
    const TColor c = RGBColor(0, 0, 30);
    // Pixel value 1 occurs five times, 0 once and 2 not at all, so b must move to the front, a
    // must follow and c must go.
    FrameFixture f({1, 0, 1, 1, 1, 1}, {a, b, c});
    EXPECT_TRUE(f.Colors().SortAndTrim());
    EXPECT_TRUE(f.Colors().SortedByUse());
    ASSERT_EQ(f.Colors().EntryCount(), 2);
    EXPECT_EQ(f.Colors().ColorAt(0), b);
    EXPECT_EQ(f.Colors().ColorAt(1), a);
    const std::uint8_t* p = f.frame->PixelIndices();
    // The pixels follow their colours: old index 1 becomes 0 and old 0 becomes 1, so the picture
    // looks the same.
    EXPECT_EQ(std::vector<std::uint8_t>(p, p + 6), (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 0}));
}

TEST(GIFColorMapTest, SortAndTrimKeepsTablesAlreadyInOrder) {
    // Use counts 3, 2, 0: already decreasing, so even the unused last entry stays.
    FrameFixture f({0, 0, 0, 1, 1}, {RGBColor(1, 0, 0), RGBColor(2, 0, 0), RGBColor(3, 0, 0)});
    // The result is true and the flag is set although no entry had to move.
    EXPECT_TRUE(f.Colors().SortAndTrim());
    EXPECT_TRUE(f.Colors().SortedByUse());
    EXPECT_EQ(f.Colors().EntryCount(), 3);
    EXPECT_EQ(f.Colors().ColorAt(2), RGBColor(3, 0, 0));
}

TEST(GIFColorMapTest, SortAndTrimSwapsEqualUnusedEntriesAndDropsThem) {
    // Use counts 3, 2, 0, 0: the partition swaps the two zero counts, so the table is no
    // longer "in order" and both unused entries go.
    FrameFixture f({0, 0, 0, 1, 1},
                   {RGBColor(1, 0, 0), RGBColor(2, 0, 0), RGBColor(3, 0, 0), RGBColor(4, 0, 0)});
    EXPECT_TRUE(f.Colors().SortAndTrim());
    EXPECT_EQ(f.Colors().EntryCount(), 2);
    EXPECT_EQ(f.Colors().ColorAt(1), RGBColor(2, 0, 0));
    // Entries 0 and 1 kept their places, so the last pixel still reads 1 after the trim.
    EXPECT_EQ(f.frame->PixelIndices()[4], 1);
}

TEST(GIFColorMapTest, SortAndTrimOfOneEntryChangesNothing) {
    FrameFixture f({0, 0}, {RGBColor(1, 2, 3)});
    // A single entry leaves nothing to order: the result is false and the sorted flag stays clear.
    EXPECT_FALSE(f.Colors().SortAndTrim());
    EXPECT_FALSE(f.Colors().SortedByUse());
}

TEST(GIFColorMapTest, SortAndTrimOrdersEqualCountsAsThePartitionLeavesThem) {
    // Five entries used 1, 3, 1, 3, 1 times: the partition sort leaves the two 3s as
    // (3, 1) and the three 1s as (4, 0, 2), an order a stable sort would not give.
    FrameFixture f({0, 1, 1, 1, 2, 3, 3, 3, 4},
                   {RGBColor(0, 0, 0), RGBColor(1, 0, 0), RGBColor(2, 0, 0), RGBColor(3, 0, 0),
                    RGBColor(4, 0, 0)});
    ASSERT_TRUE(f.Colors().SortAndTrim());
    // Each entry's red value is its original index, so reading the reds back gives the new order
    // directly.
    std::vector<int> order;
    for (int i = 0; i < f.Colors().EntryCount(); ++i)
        order.push_back(GetRValue(f.Colors().ColorAt(i)));
    EXPECT_EQ(order, (std::vector<int>{3, 1, 4, 0, 2}));
}

TEST(GIFColorMapTest, WriteTablePadsToPowerOfTwoAndReadTableReadsBack) {
    TGIFLocalColorMap map(nullptr);
    map.Append(RGBColor(1, 2, 3));
    map.Append(RGBColor(4, 5, 6));
    map.Append(RGBColor(7, 8, 9));
    TMemoryStream stream;
    map.WriteTable(stream);
    // Three entries need 2 bits, hence 4 slots or 12 bytes; the unused slot is written as zeros.
    EXPECT_EQ(stream.Bytes(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));

    TGIFLocalColorMap empty(nullptr);
    TMemoryStream none;
    // An empty table writes nothing at all, not even padding.
    empty.WriteTable(none);
    EXPECT_TRUE(none.Bytes().empty());

    // Writing left the position at the end, so it must go back before reading.
    stream.SetPosition(0);
    TGIFLocalColorMap read(nullptr);
    // The caller supplies the count, and padding is not recognised: the three original entries
    // come back as four, the last one black.
    read.ReadTable(stream, 4);
    EXPECT_EQ(read.EntryCount(), 4);
    EXPECT_EQ(read.ColorAt(2), RGBColor(7, 8, 9));
    EXPECT_EQ(read.ColorAt(3), RGBColor(0, 0, 0));
}

TEST(GIFColorMapTest, ReadTableOfShortStreamIsPrematureEnd) {
    auto stream = MakeMemoryStream({1, 2, 3, 4, 5});
    TGIFLocalColorMap map(nullptr);
    // Two entries take six bytes and the stream holds five.
    EXPECT_THROW_MSG(map.ReadTable(*stream, 2), GIFException, "Premature end of data");
}

TEST(GIFColorMapTest, PalettesAndQuadsConvertChannelsInOrder) {
    TGIFLocalColorMap map(nullptr);
    // A quad stores blue first, so {1, 2, 3, 0} must load as red 3, green 2, blue 1.
    const TRGBQuad quads[] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    map.LoadFromRGBQuads(quads, 2);
    EXPECT_EQ(map.ColorAt(0), RGBColor(3, 2, 1));
    const TPaletteHandle palette = map.MakePaletteHandle();
    ASSERT_EQ(palette->Count(), 2U);
    // Palette entries store red first; the final 4 is the flags byte and not a colour channel.
    EXPECT_EQ(palette->Entries[1], (TPaletteEntry{6, 5, 4, 4}));

    TGIFLocalColorMap copy(nullptr);
    copy.LoadFromPaletteHandle(palette);
    EXPECT_EQ(copy.EntryCount(), 2);
    EXPECT_EQ(copy.ColorAt(1), RGBColor(6, 5, 4));
    // Source and destination overlap here, so the load must not discard the old entries before it
    // has read them.
    copy.LoadFromTriples(copy.Entries(), 1);  // its own entries as the source
    EXPECT_EQ(copy.EntryCount(), 1);
    EXPECT_EQ(copy.ColorAt(0), RGBColor(3, 2, 1));
    // An empty table yields a null handle, not a palette with no entries.
    EXPECT_EQ(TGIFLocalColorMap(nullptr).MakePaletteHandle(), nullptr);
}

TEST(GIFColorMapTest, AssignCopiesTablesAndRefusesOtherSources) {
    TGIFLocalColorMap source(nullptr);
    Fill(source, 20);
    source.SetSortedByUse(true);
    // The target is of another table class than the source: entries, sorted flag and a capacity
    // fitting 20 entries all cross over.
    TGIFGlobalColorMap target(nullptr);
    target.Assign(&source);
    EXPECT_EQ(target.EntryCount(), 20);
    EXPECT_EQ(target.EntryCapacity(), 32);
    EXPECT_TRUE(target.SortedByUse());
    EXPECT_EQ(target.ColorAt(19), source.ColorAt(19));
    TGIFImage image;
    // An image is no colour table, so the assignment is refused with a conversion error.
    EXPECT_THROW(target.Assign(&image), EConvertError);
}
