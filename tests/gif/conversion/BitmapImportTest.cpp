// Tests of bitmap import: palette bitmaps, KeepColors, the default reduction, transparency,
// progress, and the DIB writer's errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gif/GIFImage.h"
#include "gif/conversion/ColorReduction.h"
#include "gif/conversion/DIB.h"
#include "platform/formats/Icon.h"
#include "platform/graphics/Canvas.h"
#include "platform/io/Stream.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/GiflibOracle.h"

namespace {

// A frame without a pixel buffer gives an empty vector, so callers can compare an empty frame like
// any other. The indices come out row by row from the top, one byte a pixel.
std::vector<std::uint8_t> FramePixels(const TGIFSubImage& frame) {
    const std::uint8_t* p = frame.PixelIndices();
    return p == nullptr ? std::vector<std::uint8_t>{}
                        : std::vector<std::uint8_t>(p, p + frame.PixelBytes());
}

// Reads only the frame's own table. CompactColorMaps can move the colours to the global table and
// leave this one empty, so callers that want the imported colours must ask before compacting.
std::vector<TColor> FrameColors(TGIFSubImage& frame) {
    std::vector<TColor> colors;
    for (int i = 0; i < frame.LocalColors().EntryCount(); ++i)
        colors.push_back(frame.LocalColors().ColorAt(i));
    return colors;
}

/// An indexed bitmap of one row, given as raw row bytes.
std::unique_ptr<TBitmap> PaletteRow(TPixelFormat format, std::int32_t width,
                                    std::vector<std::uint8_t> bytes,
                                    std::vector<TPaletteEntry> table) {
    // The bytes are copied as they are, so they must be packed for the format already and must fit
    // the row: three 4-bit pixels take two bytes, three 1-bit pixels one. Nothing here checks the
    // length.
    auto bitmap = std::make_unique<TBitmap>(width, 1, format);
    bitmap->SetColorTable(std::move(table));
    std::copy(bytes.begin(), bytes.end(), bitmap->ScanLine(0));
    return bitmap;
}

// The colours are listed row by row from the top, pixel (x, y) at y * width + x. The list needs at
// least width * height entries, since the indexing is unchecked.
std::unique_ptr<TBitmap> TrueColorBitmap(std::int32_t width, std::int32_t height,
                                         TPixelFormat format, const std::vector<TColor>& colors) {
    auto bitmap = std::make_unique<TBitmap>(width, height, format);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            bitmap->SetPixelColor(x, y, colors[static_cast<std::size_t>(y * width + x)]);
    return bitmap;
}

constexpr TColor kRed = RGBColor(255, 0, 0);
constexpr TColor kGreen = RGBColor(0, 255, 0);
constexpr TColor kBlue = RGBColor(0, 0, 255);

}  // namespace

// A palette bitmap skips colour reduction: the frame must get the same 256 entries in the same
// order and the same indices, although the picture uses only five of them.
TEST(BitmapImportTest, EightBitBitmapKeepsTableAndIndices) {
    TBitmap bitmap(3, 2, TPixelFormat::pf8bit);
    std::vector<TPaletteEntry> table(256);
    for (std::size_t i = 0; i < 256; ++i)
        table[i] =
            TPaletteEntry{static_cast<std::uint8_t>(i), 7, static_cast<std::uint8_t>(255 - i), 0};
    // Passed by copy, as the table is not needed to change. Entry 200 is (200, 7, 255 - 200 = 55),
    // the value looked up again after the import.
    bitmap.SetColorTable(table);
    const std::uint8_t indices[2][3] = {{5, 200, 5}, {0, 255, 9}};
    // Rows are copied one at a time because a bitmap row is padded to four bytes: three pixels
    // occupy four, so one six-byte copy would put the second row in the wrong place.
    for (int y = 0; y < 2; ++y) std::copy(indices[y], indices[y] + 3, bitmap.ScanLine(y));

    TGIFImage image;
    image.Assign(&bitmap);
    ASSERT_EQ(image.Frames().ItemCount(), 1);
    TGIFSubImage& frame = *image.Frames().FrameAt(0);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(frame.FrameRect(), Rect(0, 0, 3, 2));
    EXPECT_EQ(FramePixels(frame), (std::vector<std::uint8_t>{5, 200, 5, 0, 255, 9}));
    ASSERT_EQ(frame.LocalColors().EntryCount(), 256);
    EXPECT_EQ(frame.LocalColors().ColorAt(200), RGBColor(200, 7, 55));
    EXPECT_EQ(image.GlobalColors().EntryCount(), 0);
    EXPECT_FALSE(frame.InterlaceFlag());
    EXPECT_EQ(frame.ExtensionItems().ItemCount(), 0);
    // The import leaves the frame with a ready bitmap in the source's 8-bit format, so nothing has
    // to be rendered before this can be read.
    ASSERT_NE(frame.CachedBitmap(), nullptr);
    EXPECT_EQ(frame.CachedBitmap()->PixelFormat(), TPixelFormat::pf8bit);
}

TEST(BitmapImportTest, PackedRowsUnpackMostSignificantFirst) {
    struct Case {
        const char* name;
        TPixelFormat format;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> indices;
    };
    const std::vector<TPaletteEntry> table = {
        {0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
    // Width 3 leaves part of the last byte unused. 0x12 0x30 splits into the nibbles 1, 2, 3 and a
    // spare 0; 0xA0 is 1010 0000, so its first three bits give 1, 0, 1. The spare bits must not
    // turn into pixels.
    const Case cases[] = {
        {"FourBits", TPixelFormat::pf4bit, {0x12, 0x30}, {1, 2, 3}},
        {"OneBit", TPixelFormat::pf1bit, {0xA0}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one-bit case gets just the two entries its indices can reach. Entry 1 is red in both
        // tables, which lets one colour check serve both cases.
        const std::vector<TPaletteEntry> own(
            table.begin(), table.begin() + (c.format == TPixelFormat::pf1bit ? 2 : 4));
        auto bitmap = PaletteRow(c.format, 3, c.bytes, own);
        TGIFImage image;
        image.Assign(bitmap.get());
        TGIFSubImage& frame = *image.Frames().FrameAt(0);
        EXPECT_EQ(FramePixels(frame), c.indices);
        EXPECT_EQ(frame.LocalColors().EntryCount(), static_cast<int>(own.size()));
        EXPECT_EQ(frame.LocalColors().ColorAt(1), kRed);
    }
}

// Red is met first and becomes 0, blue 1; the second red reuses 0, and green becomes 2. The table
// holds each colour once, with no filler entries.
TEST(BitmapImportTest, KeepColorsNumbersColoursInOrderOfAppearance) {
    auto bitmap = TrueColorBitmap(2, 2, TPixelFormat::pf24bit, {kRed, kBlue, kRed, kGreen});
    TGIFImage image;
    image.SetReductionMethod(TReductionMethod::KeepColors);
    image.Assign(bitmap.get());
    TGIFSubImage& frame = *image.Frames().FrameAt(0);
    EXPECT_EQ(FrameColors(frame), (std::vector<TColor>{kRed, kBlue, kGreen}));
    EXPECT_EQ(FramePixels(frame), (std::vector<std::uint8_t>{0, 1, 0, 2}));
}

TEST(BitmapImportTest, KeepColorsWithMoreThan256ColoursLeavesTheDocumentEmpty) {
    // The low byte of i goes to red and the next to green, so colour 256 is (0, 1, 1) and differs
    // from colour 0, (0, 0, 1). That makes 257 distinct colours, one more than a GIF table can
    // hold.
    std::vector<TColor> colors;
    for (int i = 0; i < 257; ++i)
        colors.push_back(
            RGBColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 1));
    auto bitmap = TrueColorBitmap(257, 1, TPixelFormat::pf24bit, colors);
    TGIFImage image;
    image.SetReductionMethod(TReductionMethod::KeepColors);
    std::vector<std::pair<TProgressStage, int>> events;
    image.OnProgress = [&](TObject*, TProgressStage stage, std::uint8_t percent, bool, const TRect&,
                           const std::string&) { events.emplace_back(stage, percent); };
    // The overflow shows up while the frame is being filled, so Assign has to undo the begun frame
    // and the document's size before the exception reaches the caller.
    EXPECT_THROW_MSG(image.Assign(bitmap.get()), GIFException, "Color table overflow");
    EXPECT_TRUE(image.GetEmpty());
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    ASSERT_FALSE(events.empty());
    // Progress is closed even on failure, so a handler that shows a bar on psStarting can remove
    // it. The closing percentage is 0 here, against 100 for a completed import.
    EXPECT_EQ(events.back(), std::make_pair(TProgressStage::psEnding, 0));
}

// With no method set, true-colour input is mapped to a cube of 6 x 6 x 6 = 216 colours, numbered
// 36 * red + 6 * green + blue with levels 0 to 5. White is therefore 215, and entries 216 to 255
// only fill the table up to 256.
TEST(BitmapImportTest, ThirtyTwoBitBitmapUnderDefaultsGetsTheWebCube) {
    std::vector<TColor> colors;
    for (int i = 0; i < 64; ++i)
        colors.push_back(RGBColor(static_cast<std::uint8_t>(i * 4),
                                  static_cast<std::uint8_t>(255 - i * 3),
                                  static_cast<std::uint8_t>(i * 7 % 256)));
    auto bitmap = TrueColorBitmap(8, 8, TPixelFormat::pf32bit, colors);
    TGIFImage image;
    image.Assign(bitmap.get());
    TGIFSubImage& frame = *image.Frames().FrameAt(0);
    ASSERT_EQ(frame.LocalColors().EntryCount(), 256);
    EXPECT_EQ(frame.LocalColors().ColorAt(215), RGBColor(255, 255, 255));
    EXPECT_EQ(frame.LocalColors().ColorAt(216), RGBColor(0, 0, 0));
    // The filler entries are black like entry 0, so a pixel mapped to one of them would look right
    // but break the cube's numbering.
    for (std::uint8_t index : FramePixels(frame)) EXPECT_LT(index, 216);
    EXPECT_EQ(FramePixels(frame)[0], 36 * 0 + 6 * 5 + 0);     // (0, 255, 0)
    EXPECT_EQ(bitmap->PixelFormat(), TPixelFormat::pf32bit);  // the caller's bitmap is kept
}

// A height of 100 makes each percentage equal to its row number: reports come at rows 0, 32, 64
// and 96, between one starting and one ending event.
TEST(BitmapImportTest, ProgressEveryThirtyTwoRows) {
    TBitmap bitmap(5, 100, TPixelFormat::pf24bit);
    TGIFImage image;
    std::vector<std::tuple<TObject*, TProgressStage, int, std::string>> events;
    image.OnProgress = [&](TObject* sender, TProgressStage stage, std::uint8_t percent, bool,
                           const TRect& rect, const std::string& message) {
        // The import reports no changed area: every event carries an empty rectangle.
        EXPECT_EQ(rect, TRect{});
        events.emplace_back(sender, stage, percent, message);
    };
    image.Assign(&bitmap);
    // The sender of the events is the new frame, not the image. Its address is known only after
    // Assign, so the handler stores the senders and they are compared here.
    TObject* frame = image.Frames().FrameAt(0);
    using E = std::tuple<TObject*, TProgressStage, int, std::string>;
    EXPECT_THAT(events,
                testing::ElementsAre(E{frame, TProgressStage::psStarting, 0, "Converting..."},
                                     E{frame, TProgressStage::psRunning, 0, "Converting..."},
                                     E{frame, TProgressStage::psRunning, 32, "Converting..."},
                                     E{frame, TProgressStage::psRunning, 64, "Converting..."},
                                     E{frame, TProgressStage::psRunning, 96, "Converting..."},
                                     E{frame, TProgressStage::psEnding, 100, "Converting..."}));
}

TEST(BitmapImportTest, TransparentBitmapGetsAControlExtension) {
    // The bottom-left pixel's colour (green) is the transparent one.
    auto bitmap = TrueColorBitmap(2, 2, TPixelFormat::pf24bit, {kRed, kGreen, kGreen, kRed});
    // The flag alone requests transparency; no colour is named, so the bitmap's default applies,
    // which is the colour of its bottom-left pixel.
    bitmap->SetTransparent(true);
    TGIFImage image;
    image.Assign(bitmap.get());
    TGIFSubImage& frame = *image.Frames().FrameAt(0);
    // Compacted to the two used colours (each used twice), then black for transparency.
    ASSERT_EQ(frame.LocalColors().EntryCount(), 3);
    EXPECT_EQ(frame.LocalColors().ColorAt(2), clBlack);
    // The appended entry ends the order by use. Where nothing is appended, as in the test after
    // this one, the flag stays true.
    EXPECT_TRUE(frame.LocalColors().SortedByUse() == false);
    EXPECT_EQ(FramePixels(frame)[1], 2);
    EXPECT_EQ(FramePixels(frame)[2], 2);
    // The opaque red pixel must keep an index of its own. Were it to share entry 2, it would
    // vanish along with the green ones.
    EXPECT_NE(FramePixels(frame)[0], 2);
    ASSERT_NE(frame.ControlExtension(), nullptr);
    EXPECT_TRUE(frame.HasTransparency());
    EXPECT_TRUE(frame.ControlExtension()->TransparentFlag());
    EXPECT_EQ(frame.ControlExtension()->TransparentIndex(), 2);
    EXPECT_EQ(frame.ExtensionItems().ItemCount(), 1);
}

// Transparency takes a table entry of its own, so two conditions must hold: a free entry and at
// least one marked pixel. If either fails, the mask has no visible effect and no control extension
// is added.
TEST(BitmapImportTest, TransparencyNeedsRoomAndMarkedPixels) {
    struct Case {
        const char* name;
        int colors;
        bool markAny;
        int entriesAfter;
    };
    const Case cases[] = {
        {"FullTable", 256, true, 256},
        {"NothingMarked", 3, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TPaletteEntry> table(static_cast<std::size_t>(c.colors));
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = TPaletteEntry{static_cast<std::uint8_t>(i), 1, 2, 0};
        // The bitmap is as wide as the table is long and uses each entry exactly once, so
        // compaction cannot drop any. In the first case all 256 stay in use and no room is left
        // for a transparent one.
        TBitmap bitmap(c.colors, 1, TPixelFormat::pf8bit);
        bitmap.SetColorTable(table);
        for (int x = 0; x < c.colors; ++x) bitmap.ScanLine(0)[x] = static_cast<std::uint8_t>(x);
        TGIFImage image;
        image.Assign(&bitmap);
        TGIFSubImage& frame = *image.Frames().FrameAt(0);
        TBitmap mask(c.colors, 1, TPixelFormat::pf8bit);
        // A non-zero mask byte marks a pixel as transparent. The second case leaves the mask
        // untouched and relies on a new bitmap starting out zeroed.
        if (c.markAny) mask.ScanLine(0)[0] = 1;
        frame.ApplyTransparencyMask(mask);
        EXPECT_EQ(frame.LocalColors().EntryCount(), c.entriesAfter);
        EXPECT_TRUE(frame.LocalColors().SortedByUse());
        EXPECT_EQ(frame.ExtensionItems().ItemCount(), 0);
        EXPECT_FALSE(frame.HasTransparency());
    }
}

// A bitmap without pixels is no error. It still adds a frame, so a caller counting frames must
// also ask IsEmpty before touching pixels.
TEST(BitmapImportTest, EmptyBitmapGivesOneEmptyFrame) {
    TBitmap bitmap;
    TGIFImage image;
    image.Assign(&bitmap);
    ASSERT_EQ(image.Frames().ItemCount(), 1);
    EXPECT_TRUE(image.Frames().FrameAt(0)->IsEmpty());
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
}

TEST(BitmapImportTest, FailedReductionLeavesTheDocumentEmpty) {
    auto bitmap = TrueColorBitmap(1, 1, TPixelFormat::pf24bit, {kRed});
    TGIFImage image;
    // This method needs a palette from the caller and none is set, so the reduction itself fails.
    // Its EInvalidGraphic passes through Assign unchanged, and the document must be as empty
    // afterwards as if nothing had been tried.
    image.SetReductionMethod(TReductionMethod::CallerPalette);
    EXPECT_THROW_MSG(image.Assign(bitmap.get()), EInvalidGraphic,
                     "Bitmap-Zeilenindex außerhalb des gültigen Bereichs");
    EXPECT_TRUE(image.GetEmpty());
    EXPECT_EQ(image.GetWidth(), 0);
}

TEST(BitmapImportTest, AddFrameImportsPicturesAndPictureHolders) {
    auto first = TrueColorBitmap(2, 1, TPixelFormat::pf24bit, {kRed, kBlue});
    TGIFImage image;
    // AddFrame returns the index of the new frame, hence 0 and then 1 for the two imports.
    EXPECT_EQ(image.AddFrame(first.get()), 0);
    TPicture holder;
    // The holder takes ownership of its graphic, so it gets a copy and the first bitmap remains
    // usable. A picture holder must be unwrapped by the import and give the same pixels as the
    // bitmap given directly.
    auto held = std::make_unique<TBitmap>();
    held->Assign(first.get());
    holder.SetGraphic(std::move(held));
    EXPECT_EQ(image.AddFrame(&holder), 1);
    EXPECT_EQ(image.Frames().FrameAt(1)->FrameWidth(), 2);
    EXPECT_EQ(FramePixels(*image.Frames().FrameAt(1)), FramePixels(*image.Frames().FrameAt(0)));
}

TEST(BitmapImportTest, SourcesNoImportAcceptsRaiseTheConversionError) {
    // A colour table is an object that can be assigned but holds no picture. Both the image and a
    // single frame refuse it with EConvertError, and the image must not keep the frame it began.
    TGIFLocalColorMap table(nullptr);
    TGIFImage image;
    EXPECT_THROW(image.Assign(&table), EConvertError);
    EXPECT_TRUE(image.GetEmpty());
    TGIFSubImage frame(&image);
    EXPECT_THROW(frame.Assign(&table), EConvertError);
}

TEST(BitmapImportTest, DIBWriterChecksItsArguments) {
    TBitmap target;
    EXPECT_THROW_MSG(TDIBWriter(target, TPixelFormat::pf4bit, 2, 2, nullptr), GIFException,
                     "Unsupported PixelFormat");
    EXPECT_THROW_MSG(TDIBWriter(target, TPixelFormat::pf8bit, 0, 2, nullptr), GIFException,
                     "Invalid image dimensions");
    EXPECT_THROW_MSG(TDIBWriter(target, TPixelFormat::pf24bit, 2, 0, nullptr), GIFException,
                     "Invalid image dimensions");
    {
        // The block ends the writer's life before the target is read below. Only after that are
        // the target's size, format, table and pixels checked.
        TDIBWriter writer(target, TPixelFormat::pf8bit, 3, 2,
                          CreatePalette({{10, 20, 30, 0}, {40, 50, 60, 0}}));
        EXPECT_THROW_MSG((void)writer.RowPointer(2), EInvalidGraphic,
                         "Bitmap-Zeilenindex außerhalb des gültigen Bereichs");
        // 40 bytes of header plus 256 table entries of 4 bytes make 1064. The table has its full
        // length although the palette holds two colours; the count of those is kept in the header
        // instead.
        EXPECT_EQ(writer.InfoSize(), 1064);
        // Three 8-bit pixels are padded to a row of 4 bytes, and two rows make 8.
        EXPECT_EQ(writer.BufferSize(), 8);
        EXPECT_EQ(writer.InfoHeader()[36], 2);  // colours important: the entries copied
        // Row 0 is the top row on both sides: what is written through RowPointer(0) is read back
        // below through ScanLine(0), whatever order the buffer stores the rows in.
        writer.RowPointer(0)[2] = 1;
        writer.RowPointer(1)[0] = 0;
        writer.RowPointer(1)[1] = 1;
        writer.RowPointer(0)[0] = writer.RowPointer(0)[1] = writer.RowPointer(1)[2] = 0;
    }
    ASSERT_EQ(target.Width(), 3);
    EXPECT_EQ(target.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(target.ScanLine(0)[2], 1);
    EXPECT_EQ(target.ScanLine(1)[1], 1);
    EXPECT_EQ(target.ColorTable().size(), 256U);
    EXPECT_EQ(target.ColorTable()[1], (TPaletteEntry{40, 50, 60, 0}));

    TBitmap huge;
    // The constructor accepts this size because both dimensions are valid; memory is asked for
    // later. A row of 65535 pixels is padded to 196608 bytes, so 65535 rows need about 12.9
    // billion bytes, more than 32 bits can count. Both ways to the buffer must report that.
    TDIBWriter tooBig(huge, TPixelFormat::pf24bit, 65535, 65535, nullptr);
    EXPECT_THROW_MSG(tooBig.AllocateBuffer(), EOutOfMemory,
                     "Failed to allocate memory for GIF DIB");
    EXPECT_THROW_MSG((void)tooBig.RowPointer(0), EOutOfMemory,
                     "Failed to allocate memory for GIF DIB");
}

// The reader converts the bitmap it is given, not a copy. A caller that must keep its bitmap's
// format has to pass a copy, as image.Assign leaves its source alone.
TEST(BitmapImportTest, DIBReaderConvertsInPlace) {
    auto bitmap = TrueColorBitmap(2, 1, TPixelFormat::pf16bit, {kRed, kBlue});
    TDIBReader reader(*bitmap, TPixelFormat::pf24bit);
    EXPECT_EQ(bitmap->PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(reader.ReadRow(0)[2], 255);  // B, G, R of the red pixel
    // Offset 3 is the first byte of the second pixel, which is the blue part of blue, as each
    // pixel takes three bytes in the order B, G, R.
    EXPECT_EQ(reader.RowPointer(0)[3], 255);
}

TEST(BitmapImportTest, SectionBitmapBecomesAOneTableGIF87aFile) {
    // The tile export's road: Assign, CompactColorMaps, SaveToStream.
    auto bitmap = TrueColorBitmap(3, 2, TPixelFormat::pf24bit,
                                  {kRed, kRed, kBlue, kRed, RGBColor(250, 250, 250), kRed});
    TGIFImage image;
    image.Assign(bitmap.get());
    ASSERT_EQ(image.Frames().ItemCount(), 1);
    EXPECT_EQ(image.GlobalColors().EntryCount(), 0);
    // The import leaves a local table of 256 entries. Compacting keeps the three colours in use
    // and, as there is a single frame, moves them to the global table, so the file carries one
    // table.
    image.CompactColorMaps();
    EXPECT_EQ(image.GlobalColors().EntryCount(), 3);
    // Red fills four of the six pixels and so comes first. Blue and grey appear once each, which
    // leaves their order open; that is why they are compared without order. The grey 250 ends at
    // 204, the cube level below it (4 * 51), not at the closer 255.
    EXPECT_EQ(image.GlobalColors().ColorAt(0), kRed);
    EXPECT_THAT(
        (std::vector<TColor>{image.GlobalColors().ColorAt(1), image.GlobalColors().ColorAt(2)}),
        testing::UnorderedElementsAre(kBlue, RGBColor(204, 204, 204)));
    EXPECT_EQ(image.Frames().FrameAt(0)->LocalColors().EntryCount(), 0);
    TMemoryStream stream;
    image.SaveToStream(stream);
    const std::vector<std::uint8_t>& bytes = stream.Bytes();
    // Thirteen bytes are the six of the signature plus the seven of the screen descriptor. Width
    // and height follow the signature with the low byte first, at offsets 6 and 8.
    ASSERT_GT(bytes.size(), 13U);
    // An opaque picture needs no extension, so the writer can use the older signature. A
    // transparent one would bring a control extension, which needs GIF89a.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    EXPECT_EQ(bytes[6], 3);
    EXPECT_EQ(bytes[8], 2);
    // 0x3B is the GIF trailer, which shows that the stream was finished and not just begun.
    EXPECT_EQ(bytes.back(), 0x3B);
}

// Every reduction method with every dither kind, through import, table compaction, the
// writer and giflib's reader: each pixel comes back as the colour the reduction chose for it.
TEST(BitmapImportTest, EveryMethodAndDitherKindSurvivesTheWriter) {
    // 24 x 20 true-colour pixels, more than 256 colours; KeepColors gets 16 x 16 of them.
    auto picture = [](std::int32_t width, std::int32_t height) {
        auto bitmap = std::make_unique<TBitmap>(width, height, TPixelFormat::pf24bit);
        // A fixed seed makes every call with the same size return the same picture. The loop below
        // depends on it: one copy goes to the reduction and the other to the import, and their
        // results are compared pixel by pixel.
        std::uint32_t seed = 7;
        for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(height); ++y)
            for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(width); ++x) {
                seed = seed * 1664525U + 1013904223U;
                bitmap->SetPixelColor(
                    static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                    RGBColor(static_cast<std::uint8_t>(x * 10 + (seed >> 28)),
                             static_cast<std::uint8_t>(y * 12 + (seed >> 29)),
                             static_cast<std::uint8_t>((x + y) * 5 ^ (seed >> 24))));
            }
        return bitmap;
    };
    for (int method = 0; method <= 8; ++method) {
        for (int kind = 0; kind <= 6; ++kind) {
            SCOPED_TRACE("method " + std::to_string(method) + " dither " + std::to_string(kind));
            // Method 0 is KeepColors, which fails above 256 colours. 16 x 16 pixels cannot have
            // more than that, while the other methods get a picture rich enough to need a real
            // reduction.
            const std::int32_t side = method == 0 ? 16 : 24;
            const std::int32_t height = method == 0 ? 16 : 20;
            auto source = picture(side, height);
            // What the reduction chooses, from its own copy of the picture.
            auto copy = picture(side, height);
            // Method, dither kind and the 5 palette bits must be the same as those set on the
            // image below; otherwise the two reductions may choose different colours and the
            // comparison means nothing.
            const auto reduced = ReduceBitmapColors(*copy, static_cast<TReductionMethod>(method),
                                                    static_cast<TDitherKind>(kind), 5, nullptr);
            auto expected = [&](std::int32_t x, std::int32_t y) -> std::array<std::uint8_t, 3> {
                // Without a reduction the pixel must come back as it was, so the source is the
                // reference. For the other methods the reduced bitmap's index is looked up in its
                // table.
                if (method == 0) {
                    const TColor c = source->GetPixelColor(x, y);
                    return {GetRValue(c), GetGValue(c), GetBValue(c)};
                }
                const TPaletteEntry& e = reduced->ColorTable()[reduced->ScanLine(y)[x]];
                return {e.peRed, e.peGreen, e.peBlue};
            };

            TGIFImage image;
            image.SetReductionMethod(static_cast<TReductionMethod>(method));
            image.SetDitherKind(static_cast<TDitherKind>(kind));
            image.SetPaletteBits(5);
            image.Assign(source.get());
            image.CompactColorMaps();
            TMemoryStream stream;
            image.SaveToStream(stream);
            const oracle::DecodedGif gif = oracle::GiflibDecode(stream.Bytes());
            ASSERT_EQ(gif.Frames.size(), 1U);
            const oracle::DecodedFrame& frame = gif.Frames[0];
            ASSERT_EQ(frame.Width, side);
            ASSERT_EQ(frame.Height, height);
            // Compaction normally moves the one table to the global slot, but a local table takes
            // precedence in GIF, so it is used when there is one.
            const auto& colors = frame.LocalColors.empty() ? gif.GlobalColors : frame.LocalColors;
            // Colours are compared, not indices, because compaction renumbers the table. The
            // checked lookup also turns an index beyond the table into a failure instead of a
            // stray read.
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < side; ++x)
                    ASSERT_EQ(colors.at(frame.Indices[static_cast<std::size_t>(y * side + x)]),
                              expected(x, y))
                        << x << "," << y;
        }
    }
}

namespace {

/// A picture that is no bitmap and cannot assign itself to one: it can only be drawn.
class TSolidPicture : public TGraphic {
  public:
    explicit TSolidPicture(TColor color) : FColor(color) {}
    void Draw(TCanvas& canvas, const TRect& rect) override {
        canvas.Brush.Color = FColor;
        canvas.FillRect(rect);
    }
    [[nodiscard]] bool GetEmpty() const override { return false; }
    // Width and height differ so that swapping them on the way to the frame would show.
    [[nodiscard]] std::int32_t GetHeight() const override { return 2; }
    [[nodiscard]] std::int32_t GetWidth() const override { return 3; }
    void SetHeight(std::int32_t) override {}
    void SetWidth(std::int32_t) override {}
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}

  private:
    TColor FColor;
};

// Writes the lowest count bytes of the value, low byte first, as the icon format wants:
// PutLE(file, 22, 4) appends 22, 0, 0, 0. The count must not exceed 4, since a shift by 32 bits is
// undefined for this type.
void PutLE(std::vector<std::uint8_t>& bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

TEST(BitmapImportTest, PicturesThatCannotBecomeBitmapsAreDrawn) {
    TSolidPicture picture(RGBColor(255, 0, 0));
    TGIFImage image;
    image.Assign(&picture);
    ASSERT_EQ(image.Frames().ItemCount(), 1);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    // Pure red is level 5 of 5 in the cube: 36 * 5 + 6 * 0 + 0 = 180, for each of the 3 x 2
    // pixels.
    EXPECT_EQ(FramePixels(*image.Frames().FrameAt(0)), std::vector<std::uint8_t>(6, 180));
}

TEST(BitmapImportTest, IconKeepsItsTransparentPixels) {
    // A 2 x 2 icon of 24 bits: top row red (transparent by the AND mask), green; bottom row
    // blue, red.
    std::vector<std::uint8_t> file;
    PutLE(file, 0, 2);  // icon directory: reserved, type 1, one image
    PutLE(file, 1, 2);
    PutLE(file, 1, 2);
    file.insert(file.end(), {2, 2, 0, 0});  // entry: width, height, colours, reserved
    PutLE(file, 1, 2);                      // planes
    PutLE(file, 24, 2);                     // bits
    // The header takes 40 bytes. Two colour rows of 6 bytes padded to 8 make 16, and two mask rows
    // of 1 byte padded to 4 make 8.
    PutLE(file, 40 + 16 + 8, 4);            // image bytes
    // The image follows the 6 bytes of the directory and the 16 of its single entry.
    PutLE(file, 22, 4);                     // image offset
    PutLE(file, 40, 4);                     // info header: size, width, doubled height
    PutLE(file, 2, 4);
    // The height covers the colour rows and the mask rows together, so an icon 2 pixels high
    // states 4.
    PutLE(file, 4, 4);
    PutLE(file, 1, 2);
    PutLE(file, 24, 2);
    // Six zero fields fill the header from the 16 bytes written so far to its full 40.
    for (int i = 0; i < 6; ++i) PutLE(file, 0, 4);
    file.insert(file.end(), {255, 0, 0, 0, 0, 255, 0, 0});    // bottom row: blue, red (B, G, R)
    file.insert(file.end(), {0, 0, 255, 0, 255, 0, 0, 0});    // top row: red, green
    file.insert(file.end(), {0x00, 0, 0, 0, 0x80, 0, 0, 0});  // AND mask, bottom row first
    TMemoryStream stream(file);
    TIcon icon;
    icon.LoadFromStream(stream);
    // Confirms that the icon reader understood the mask. Otherwise a failure further down could
    // not be told from one in the import.
    ASSERT_TRUE(icon.IsTransparent(0, 0));

    TGIFImage image;
    image.Assign(&icon);
    TGIFSubImage& frame = *image.Frames().FrameAt(0);
    ASSERT_NE(frame.ControlExtension(), nullptr);
    const std::uint8_t t = frame.ControlExtension()->TransparentIndex();
    EXPECT_EQ(t, frame.LocalColors().EntryCount() - 1);
    const std::vector<std::uint8_t> pixels = FramePixels(frame);
    EXPECT_EQ(pixels[0], t);
    EXPECT_NE(pixels[1], t);
    EXPECT_NE(pixels[2], t);
    EXPECT_EQ(frame.LocalColors().ColorAt(pixels[1]), kGreen);
    // The bottom-right pixel has the same red as the transparent top-left one but stays opaque.
    // Transparency must follow the mask, not the colour.
    EXPECT_EQ(frame.LocalColors().ColorAt(pixels[3]), kRed);
}

TEST(BitmapImportTest, ThirtyTwoBitsConvertLikeThePlatformDoes) {
    struct Case {
        const char* name;
        TBitFields masks;
    };
    const Case cases[] = {{"StandardMasks", DefaultBitFields(TPixelFormat::pf32bit)},
                          {"OtherMasks", TBitFields{0x000000FF, 0x0000FF00, 0x00FF0000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap fast(5, 3, TPixelFormat::pf32bit);
        fast.SetBitFields(c.masks, true);
        // Red rises while blue falls, and the two are not equal at any of the 15 pixels, so
        // swapped channels cannot go unnoticed. The masks are set first so that the colours are
        // stored under the layout being tested.
        for (int i = 0; i < 15; ++i)
            fast.SetPixelColor(
                i % 5, i / 5,
                RGBColor(static_cast<std::uint8_t>(i * 17), 3, static_cast<std::uint8_t>(250 - i)));
        // The reference copy has to be taken before the reader exists, because the reader converts
        // its bitmap in place and the 32-bit original is then gone.
        TBitmap slow;
        slow.Assign(&fast);
        slow.SetPixelFormat(TPixelFormat::pf24bit);
        TDIBReader reader(fast, TPixelFormat::pf24bit);
        EXPECT_EQ(fast.PixelFormat(), TPixelFormat::pf24bit);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(fast.GetPixelColor(x, y), slow.GetPixelColor(x, y));
    }
}

TEST(BitmapImportTest, ReimportingAFrameWithAPaletteKeepsItsRows) {
    TGIFImage image;
    TGIFSubImage frame(&image);
    frame.SetFrameRect(0, 0, 2, 1);
    frame.LocalColors().Append(kRed);
    ASSERT_NE(frame.GetPaletteHandle(), nullptr);  // builds and keeps FramePalette
    // The new table has two colours where the old had one. A palette kept from before would have
    // no green entry 1, so the import must replace it together with the pixels and the table.
    auto bitmap = PaletteRow(TPixelFormat::pf8bit, 2, {1, 0}, {{0, 0, 255, 0}, {0, 255, 0, 0}});
    frame.Assign(bitmap.get());
    EXPECT_EQ(FramePixels(frame), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(frame.LocalColors().ColorAt(1), kGreen);
    ASSERT_NE(frame.CachedBitmap(), nullptr);
    EXPECT_EQ(frame.GetPaletteHandle()->Entries[1], (TPaletteEntry{0, 255, 0, 0}));
}

namespace {

// A document's one frame and written bytes, after the tile export's road: import, table
// compaction, writer.
struct TImported {
    std::vector<std::uint8_t> Pixels;
    std::vector<TColor> Colors;
    std::vector<std::uint8_t> File;
};

TImported ImportThrough(const std::function<void(TGIFSubImage&)>& import, TReductionMethod method,
                        TDitherKind kind) {
    TGIFImage image;
    image.SetReductionMethod(method);
    image.SetDitherKind(kind);
    // The frame knows its image from the start, so the import finds the method and dither kind set
    // above, but it joins the document only after it has been filled.
    auto frame = std::make_unique<TGIFSubImage>(&image);
    import(*frame);
    // Pixels and colours are taken before the frame is moved into the image and compacted, as
    // compaction renumbers the one and empties or shrinks the other. Only the file shows the state
    // afterwards.
    TImported result{FramePixels(*frame), FrameColors(*frame), {}};
    image.AddFrame(std::move(frame));
    image.CompactColorMaps();
    TMemoryStream stream;
    image.SaveToStream(stream);
    result.File = stream.Bytes();
    return result;
}

}  // namespace

// A rectangle of a bitmap imports as a bitmap of its own holding those pixels would: read in
// place where it can be (24 bits, within the bitmap, a fixed palette) and copied out where not
// (an octree palette, another pixel format, a rectangle reaching outside, black there).
TEST(BitmapImportTest, RectangleImportsAsItsOwnBitmapWould) {
    struct RectCase {
        const char* name;
        TPixelFormat format;
        TRect rect;
        TReductionMethod method;
        TDitherKind kind;
    };
    // The picture is 47 x 70. The rectangle of the last case starts 4 columns left of it and ends
    // 10 rows below it, so it has a missing edge on two sides; the others lie within.
    const std::vector<RectCase> cases = {
        {"WebCubeInPlace", TPixelFormat::pf24bit, Rect(5, 3, 40, 61), TReductionMethod::WebCube216,
         TDitherKind::NearestColor},
        {"WholeBitmap", TPixelFormat::pf24bit, Rect(0, 0, 47, 70), TReductionMethod::WebCube216,
         TDitherKind::NearestColor},
        {"FloydSteinbergInPlace", TPixelFormat::pf24bit, Rect(1, 9, 46, 70),
         TReductionMethod::WebCube216, TDitherKind::FloydSteinberg},
        {"StockColorsBurkesInPlace", TPixelFormat::pf24bit, Rect(0, 2, 31, 33),
         TReductionMethod::StockColors20, TDitherKind::Burkes},
        {"OctreeCopied", TPixelFormat::pf24bit, Rect(5, 3, 40, 61),
         TReductionMethod::OctreeAdaptive, TDitherKind::NearestColor},
        {"EightBitsCopied", TPixelFormat::pf8bit, Rect(5, 3, 40, 61), TReductionMethod::WebCube216,
         TDitherKind::NearestColor},
        {"ThirtyTwoBitsCopied", TPixelFormat::pf32bit, Rect(5, 3, 40, 61),
         TReductionMethod::WebCube216, TDitherKind::NearestColor},
        {"OutsideCopiedBlack", TPixelFormat::pf24bit, Rect(-4, 50, 20, 80),
         TReductionMethod::WebCube216, TDitherKind::NearestColor},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap picture(47, 70, c.format);
        std::uint32_t seed = 21;
        // Every byte gets a pseudo-random value from a fixed seed, so reading one pixel or one row
        // beside the rectangle gives different results, and a failure can be repeated.
        for (std::uint8_t& byte : picture.MutablePixels()) {
            seed = seed * 1664525U + 1013904223U;
            byte = static_cast<std::uint8_t>(seed >> 24);
        }
        if (c.format == TPixelFormat::pf8bit) {
            std::vector<TPaletteEntry> table(256);
            for (std::size_t i = 0; i < table.size(); ++i)
                table[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7),
                            static_cast<std::uint8_t>(255 - i), 0};
            picture.SetColorTable(table);
        }
        const std::vector<std::uint8_t> before(picture.Pixels().begin(), picture.Pixels().end());
        // The bitmap of its own: the picture's format and table, the rectangle copied in.
        TBitmap own(c.rect.Width(), c.rect.Height(), c.format);
        own.SetColorTable(picture.ColorTable());
        // The rectangle is read through the canvas of a copy, which keeps the picture itself
        // untouched until the import under test.
        TBitmap shared;
        shared.Assign(&picture);
        own.Canvas().CopyRect(Rect(0, 0, c.rect.Width(), c.rect.Height()), shared.Canvas(), c.rect);

        const TImported expected =
            ImportThrough([&](TGIFSubImage& frame) { frame.ImportBitmap(own); }, c.method, c.kind);
        const TImported actual =
            ImportThrough([&](TGIFSubImage& frame) { frame.ImportBitmapRect(picture, c.rect); },
                          c.method, c.kind);
        // The checks go from the imported indices to the table and then to the written bytes, so
        // the first one to fail tells which step went astray.
        EXPECT_EQ(actual.Pixels, expected.Pixels);
        EXPECT_EQ(actual.Colors, expected.Colors);
        EXPECT_EQ(actual.File, expected.File);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), picture.Pixels().begin()))
            << "the picture is left as it was";
    }
}

namespace {

// The bytes of a whole document write.
std::vector<std::uint8_t> Saved(TGIFImage& image) {
    // Saving is not neutral: the first write drops the parse a frame kept from its import, so a
    // later call for the same image can take another path through the writer.
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Bytes();
}

}  // namespace

TEST(BitmapImportTest, FloydSteinbergOnTheWebCubeWritesWhatTheEncoderWrites) {
    // The parse kept from the import is dropped by the first write, so the second encodes;
    // both must be the same bytes. Colour-rich pictures need 8 bits, sparse ones 7 or fewer
    // (the parse is then not used), and a transparent bitmap brings a transparent colour.
    struct Case {
        const char* name;
        std::int32_t width, height;
        std::function<TColor(std::int32_t, std::int32_t)> color;
        bool transparent;
    };
    const std::vector<Case> cases{
        {"rich", 311, 97,
         [](std::int32_t x, std::int32_t y) {
             return RGBColor(static_cast<std::uint8_t>(x * 255 / 310),
                             static_cast<std::uint8_t>(y * 255 / 96),
                             static_cast<std::uint8_t>((x * y) % 256));
         },
         false},
        {"greenish", 200, 150,
         [](std::int32_t x, std::int32_t y) {
             // Blue stays below 120, which limits the picture to part of the cube and so to fewer
             // colours than the rich cases.
             return RGBColor(static_cast<std::uint8_t>(x * 255 / 199), static_cast<std::uint8_t>(y),
                             static_cast<std::uint8_t>((x + y) % 120));
         },
         false},
        {"rich, transparent", 120, 80,
         [](std::int32_t x, std::int32_t y) {
             return RGBColor(static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 3),
                             static_cast<std::uint8_t>(x ^ y));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TColor> colors;
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < c.width; ++x) colors.push_back(c.color(x, y));
        auto bitmap = TrueColorBitmap(c.width, c.height, TPixelFormat::pf24bit, colors);
        if (c.transparent) bitmap->SetTransparent(true);
        TGIFImage image;
        image.SetReductionMethod(TReductionMethod::WebCube216);
        image.SetDitherKind(TDitherKind::FloydSteinberg);
        image.Assign(bitmap.get());
        ASSERT_EQ(image.Frames().ItemCount(), 1);
        // The parse is expected only on machines with at least three hardware threads. With fewer,
        // its presence is not checked, but the two writes must still agree.
        if (std::thread::hardware_concurrency() >= 3) {
            EXPECT_NE(image.Frames().FrameAt(0)->ImportedCodes(), nullptr);
        }
        image.CompactColorMaps();
        // Must be the first write after the import, the only one that can draw on the kept parse.
        // The check that follows confirms that it is gone, so the second write has to encode the
        // pixels anew.
        const std::vector<std::uint8_t> packed = Saved(image);
        EXPECT_EQ(image.Frames().FrameAt(0)->ImportedCodes(), nullptr);
        EXPECT_EQ(packed, Saved(image));
    }
}
