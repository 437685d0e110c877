// The GIF writer: file layout byte by byte, versions, flags, extensions, progress and failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gif/encoding/LZWEncoder.h"
#include "gif/encoding/RLEEncoder.h"
#include "gif/encoding/TextBlocks.h"
#include "gif/model/GIFAppExtNSLoop.h"
#include "gif/model/GIFBlock.h"
#include "gif/model/GIFCommentExtension.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSettings.h"
#include "gif/model/GIFTextExtension.h"
#include "gif/model/GIFUnknownAppExtension.h"
#include "platform/core/Exceptions.h"
#include "tests/support/DocumentBuilder.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/FailingStream.h"
#include "tests/support/GiflibOracle.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace {

using namespace testdoc;

// Builds the expected image data with the codec's own LZW encoder, starting at the minimum code
// size byte and ending at the zero terminator. Tests that use it therefore pin which bit count,
// limit and interlace setting the writer picks, not the compression itself; the giflib tests and
// the literal bytes in ReadmeExample check that independently. The limit is the first index that
// gets refused, so 5 allows 0 to 4.
Bytes ImageData(const Bytes& pixels, int w, int h, int bits, bool interlaced, int limit) {
    TMemoryStream stream;
    TLZWEncoder encoder;
    encoder.EncodeFrame(stream, static_cast<std::uint8_t>(bits), w, h, interlaced, pixels.data(),
                        limit);
    return stream.Bytes();
}

// Joins file sections in order, so an expected file can be written as one braced row per section.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Lays out a colour table as it stands in the file: red, green, blue per entry, with zero entries
// up to the padded count. Five colours padded to 8 give 24 bytes, the last 9 of them zero. The
// padded count must not be below the number of colours, because the loop writes without checking
// the end.
Bytes TableBytes(const std::vector<TGIFColor>& colors, std::size_t padded) {
    Bytes bytes(padded * 3, 0);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        bytes[i * 3] = colors[i].Red;
        bytes[i * 3 + 1] = colors[i].Green;
        bytes[i * 3 + 2] = colors[i].Blue;
    }
    return bytes;
}

// Pins the whole file for a frame that relies on the global table. Flags 0xFF break down into 0x80
// for a global table, 0x70 for colour resolution, 0x08 for sorted and a size field of 7, which
// means 2^(7+1) = 256 entries. With no extension and no sorted local table the version stays 87a.
TEST(DocumentWriterTest, WritesATileExactly) {
    TGIFImage image;
    const auto colors = Colors(200);
    SetTable(image.GlobalColors(), colors, true);
    Bytes pixels(100 * 50);
    // Pixels cycle through 0 to 199, so each real colour is used and none of the padding entries
    // is.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 200);
    AddFrame(image, 0, 0, 100, 50, pixels);

    const Bytes expected = Cat({{'G', 'I', 'F', '8', '7', 'a'},
                                // Screen: 100 x 50, flags 0xFF, background 0, aspect 0.
                                {100, 0, 50, 0, 0xFF, 0, 0},
                                // 200 colours and 56 zero entries.
                                TableBytes(colors, 256),
                                // Image descriptor at (0, 0), 100 x 50, no flags.
                                {0x2C, 0, 0, 0, 0, 100, 0, 50, 0, 0x00},
                                // Minimum code size 8, sub-blocks, terminator.
                                ImageData(pixels, 100, 50, 8, false, 256),
                                {0x3B}});
    const Bytes written = Save(image);
    EXPECT_EQ(written, expected);
    // Header 6, screen 7, table 256 * 3 = 768 and descriptor 10 put the minimum code size at
    // offset 791.
    EXPECT_EQ(written[6 + 7 + 768 + 10], 8);
}

// The smallest table: one colour is padded to two entries, which needs 1 bit. Flags 0x88 are
// global table plus sorted with a size field of 0, meaning 2^(0+1) = 2 entries. The code size is
// still 2, since GIF's LZW does not go below that even for two colours.
TEST(DocumentWriterTest, OneColorGlobalTable) {
    TGIFImage image;
    SetTable(image.GlobalColors(), {{10, 20, 30}}, true);
    AddFrame(image, 0, 0, 2, 1, {1, 0});
    const Bytes written = Save(image);
    const Bytes expected =
        Cat({{'G', 'I', 'F', '8', '7', 'a', 2, 0, 1, 0, 0x88, 0, 0, 10, 20, 30, 0, 0, 0},
             {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0x00},
             ImageData({1, 0}, 2, 1, 2, false, 2),
             {0x3B}});
    EXPECT_EQ(written, expected);
    // Offset 19 is the end of header, screen and the 6-byte table; the 10-byte descriptor follows
    // it.
    EXPECT_EQ(written[19 + 10], 2);  // minimum code size

    // The colour limit is the padded size 2: index 1 names the zero entry, 2 is refused.
    TGIFImage bad;
    SetTable(bad.GlobalColors(), {{10, 20, 30}}, true);
    AddFrame(bad, 0, 0, 2, 1, {2, 0});
    EXPECT_THROW_MSG(Save(bad), GIFException, "Color not in color table");
}

// A local table is limited by its real colour count, not by its padded size. Five colours are
// written as 8 entries, yet indices 5, 6 and 7 are refused although the file would hold zero
// entries for them. The global table behaves differently: there the padded size is the limit.
TEST(DocumentWriterTest, SortedLocalTableOfFiveColors) {
    const auto colors = Colors(5);
    // The run covers each index that fits in 3 bits, so both sides of the limit are tested: 0 to 4
    // must be written, 5 to 7 must throw.
    for (std::uint8_t pixel = 0; pixel < 8; ++pixel) {
        SCOPED_TRACE(int{pixel});
        TGIFImage image;
        TGIFSubImage& frame = AddFrame(image, 0, 0, 3, 1, {0, 4, pixel});
        SetTable(frame.LocalColors(), colors, true);
        if (pixel >= 5) {
            EXPECT_THROW_MSG(Save(image), GIFException, "Color not in color table");
            continue;
        }
        // Screen flags 0x22 have no table bit, and their size field 2 means 3 bits. Descriptor
        // flags 0xA2 are local table (0x80), sorted (0x20) and size field 2, so 2^(2+1) = 8
        // entries follow.
        const Bytes written = Save(image);
        // A sorted local table needs 89a; the screen describes the local table's size.
        const Bytes expected = Cat({{'G', 'I', 'F', '8', '9', 'a', 3, 0, 1, 0, 0x22, 0, 0},
                                    {0x2C, 0, 0, 0, 0, 3, 0, 1, 0, 0xA2},
                                    TableBytes(colors, 8),
                                    ImageData({0, 4, pixel}, 3, 1, 3, false, 5),
                                    {0x3B}});
        EXPECT_EQ(written, expected);
    }
}

// The frame's interlace flag must survive saving while the other descriptor bits are rebuilt from
// the local table. Thirteen rows are enough to put rows into each of the four GIF interlace
// passes, so a wrong row order would show up in the decoded indices.
TEST(DocumentWriterTest, InterlacedFrameStaysInterlaced) {
    TGIFImage image;
    // A fixed seed gives the same pixels on each run, so a failure can be reproduced.
    std::mt19937 random(3);
    Bytes pixels(9 * 13);
    for (auto& p : pixels) p = static_cast<std::uint8_t>(random() % 16);
    TGIFSubImage& frame = AddFrame(image, 0, 0, 9, 13, pixels);
    SetTable(frame.LocalColors(), Colors(16), false);
    frame.FrameDescriptor().FrameFlags = 0x40 | 0x07;  // stale size bits are recomputed
    const Bytes written = Save(image);
    // Without a global table the descriptor starts at 13, and its flags are the byte at offset 9
    // within it. 0xC3 is local table (0x80), interlaced (0x40) and size field 3 for 16 colours;
    // the 7 stored above is gone.
    EXPECT_EQ(written[13 + 9], 0xC3);
    const oracle::DecodedGif decoded = oracle::GiflibDecode(written);
    // ASSERT stops the test here on a wrong frame count, so Frames[0] below is not read out of
    // range.
    ASSERT_EQ(decoded.Frames.size(), 1u);
    EXPECT_TRUE(decoded.Frames[0].Interlaced);
    EXPECT_EQ(decoded.Frames[0].Indices, pixels);
}

// A frame can carry extensions without pixels. The comment alone raises the version to 89a, and
// the empty middle line leaves no trace: a sub-block of length 0 would end the comment early and
// cut off "there".
TEST(DocumentWriterTest, CommentOnlyFrame) {
    TGIFImage image;
    // The extension and the frame each take a raw pointer to their parent, then ownership moves up
    // by unique_ptr. Moving the pointer does not move the object, so the address taken from
    // frame.get() stays right.
    auto frame = std::make_unique<TGIFSubImage>(&image);
    auto comment = std::make_unique<TGIFCommentExtension>(frame.get());
    comment->CommentLines() = {"hi", "", "there"};
    frame->ExtensionItems().AppendItem(std::move(comment));
    image.AddFrame(std::move(frame));
    // No table anywhere: flags 0x77; no image descriptor for the empty frame.
    const Bytes expected = {'G',  'I',  'F', '8', '9', 'a', 0,   0,   0,   0,   0x77, 0, 0,
                            0x21, 0xFE, 2,   'h', 'i', 5,   't', 'h', 'e', 'r', 'e',  0, 0x3B};
    EXPECT_EQ(Save(image), expected);
}

// Each line becomes its own run of sub-blocks of at most 255 bytes, and one zero ends the whole
// text. Empty lines add nothing, so no lines and two empty lines both give just the terminator.
TEST(DocumentWriterTest, WritesTextSubBlocks) {
    const struct {
        const char* name;
        // An empty expected value means that the loop below computes it from the first line. It
        // cannot be mistaken for a real result, because even text without lines writes one byte.
        TGIFTextLines lines;
        Bytes expected;
    } cases[] = {
        {"NoLines", {}, {0}},
        {"AllEmpty", {"", ""}, {0}},
        {"Short", {"ab"}, {2, 'a', 'b', 0}},
        {"Exactly255", {std::string(255, 'x')}, {}},
        {"ThreeHundred", {std::string(300, 'y')}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream;
        WriteTextBlocks(stream, c.lines);
        Bytes expected = c.expected;
        if (expected.empty()) {
            const std::string& line = c.lines[0];
            // Splits the line as the writer must: 255 characters give one full block with no empty
            // block after it, and 300 give blocks of 255 and 45.
            for (std::size_t off = 0; off < line.size(); off += 255) {
                const std::size_t n = std::min<std::size_t>(255, line.size() - off);
                expected.push_back(static_cast<std::uint8_t>(n));
                expected.insert(expected.end(), line.begin() + static_cast<std::ptrdiff_t>(off),
                                line.begin() + static_cast<std::ptrdiff_t>(off + n));
            }
            expected.push_back(0);
        }
        EXPECT_EQ(stream.Bytes(), expected);
    }
    TMemoryStream stream;
    WriteTextBlocks(stream, {std::string(300, 'z')});
    // Checks the split again with plain numbers, independent of the loop above: 1 + 255 + 1 + 45 +
    // 1 = 303 bytes. The second length byte is at 256, right after the first block.
    ASSERT_EQ(stream.Bytes().size(), 1u + 255 + 1 + 45 + 1);
    EXPECT_EQ(stream.Bytes()[0], 255);
    EXPECT_EQ(stream.Bytes()[256], 45);
    EXPECT_EQ(stream.Bytes().back(), 0);
}

// Saves each extension by itself, so the expected bytes start at the 0x21 introducer and end with
// the zero terminator, with no file header around them. The values are chosen with different high
// and low bytes to reveal a wrong byte order.
TEST(DocumentWriterTest, WritesEveryExtensionKind) {
    TGIFImage image;
    TGIFSubImage frame(&image);

    const auto bytesOf = [](TGIFExtension& ext) {
        TMemoryStream stream;
        ext.SaveToStream(stream);
        return stream.Bytes();
    };

    // A fresh loop extension writes a single sub-block: length 3, id 1 and a loop count of 0.
    TGIFAppExtNSLoop loop(&frame);
    EXPECT_EQ(bytesOf(loop), (Bytes{0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2',
                                    '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00}));
    // Setting a buffer hint adds a second sub-block of length 5 with id 2. Both numbers are
    // little-endian, so 0x0102 is written as 02 01 and 0x0A0B0C0D as 0D 0C 0B 0A.
    loop.SetLoopCount(0x0102);
    loop.SetBufferHint(0x0A0B0C0D);
    EXPECT_EQ(bytesOf(loop),
              (Bytes{0x21, 0xFF, 0x0B, 'N',  'E',  'T',  'S',  'C',  'A',  'P',  'E',  '2', '.',
                     '0',  0x03, 0x01, 0x02, 0x01, 0x05, 0x02, 0x0D, 0x0C, 0x0B, 0x0A, 0x00}));

    // The flag byte packs the disposal code above bit 1: 2 << 2 is 8, and the transparency bit
    // makes it 0x09. The delay 0x1234 is written low byte first.
    TGIFGraphicControlExtension control(&frame);
    control.SetDisposalCode(2);
    control.SetDelayHundredths(0x1234);
    control.ControlBlock().TransparentIndex = 7;
    control.ControlBlock().Flags |= 1;
    EXPECT_EQ(bytesOf(control), (Bytes{0x21, 0xF9, 4, 0x09, 0x34, 0x12, 7, 0}));

    // The fixed part is 12 bytes long, and fields that are not set here are written as 0. A grid
    // width of 300 is 0x012C and appears as 2C 01. The text follows as ordinary sub-blocks.
    TGIFTextExtension text(&frame);
    text.TextBlock().GridLeft = 0x0102;
    text.TextBlock().GridWidth = 300;
    text.TextBlock().CellWidth = 8;
    text.TextBlock().ForegroundIndex = 1;
    text.TextLines() = {"Hello"};
    EXPECT_EQ(bytesOf(text), (Bytes{0x21, 0x01, 12, 0x02, 0x01, 0,   0,   0x2C, 0x01, 0,   0,
                                    8,    0,    1,  0,    5,    'H', 'e', 'l',  'l',  'o', 0}));

    // An unknown application extension writes back its 11 identity bytes and its raw blocks
    // unchanged. The block of size 1 was never filled and gives 1, 0. The block of size 0 and the
    // end of the chain together leave a single zero, not two.
    TGIFUnknownAppExtension unknown(&frame);
    unknown.AppIdentity() = MakeAppIdentity("XMP DataXMP");
    auto block = std::make_unique<TGIFBlock>(3);
    block->BlockBytes() = {1, 2, 3};
    unknown.RawBlocks().push_back(std::move(block));
    unknown.RawBlocks().push_back(std::make_unique<TGIFBlock>(1));
    unknown.RawBlocks().push_back(std::make_unique<TGIFBlock>(0));
    EXPECT_EQ(bytesOf(unknown), (Bytes{0x21, 0xFF, 0x0B, 'X', 'M', 'P', ' ', 'D', 'a', 't', 'a',
                                       'X',  'M',  'P',  3,   1,   2,   3,   1,   0,   0x00}));
}

TEST(DocumentWriterTest, NoColorTableGivesFlags77) {
    TGIFImage image;
    AddFrame(image, 0, 0, 1, 1, {0});
    const Bytes written = Save(image);
    // Offset 10 is the screen's flag byte, after the 6-byte header and the two 2-byte dimensions.
    // Bit 0x80 is clear in 0x77, so no table follows and the image descriptor starts at 13.
    EXPECT_EQ(written[10], 0x77);
    // Bit count 0 is raised to 2; only index 0 is below the limit 2^0.
    EXPECT_EQ(written[13 + 10], 2);
}

// The version is settled before the first byte goes out, so a document that has none fails with
// the stream still empty. Progress is closed even then: the ending event comes although the save
// throws, and it reports 0 percent.
TEST(DocumentWriterTest, DocumentWithoutFramesWritesNothing) {
    TGIFImage image;
    std::vector<std::pair<TProgressStage, int>> events;
    image.OnProgress = [&](TObject*, TProgressStage stage, std::uint8_t percent, bool, const TRect&,
                           const std::string&) { events.emplace_back(stage, percent); };
    TMemoryStream stream;
    EXPECT_THROW_MSG(image.SaveToStream(stream), GIFException, "Unsupported GIF version");
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(events, (std::vector<std::pair<TProgressStage, int>>{{TProgressStage::psStarting, 0},
                                                                   {TProgressStage::psEnding, 0}}));
}

// A save reports one start, one event per finished frame and one end. Percentages are rounded: 1
// of 3 is 33 and 2 of 3 is 67.
TEST(DocumentWriterTest, ReportsProgressPerFrame) {
    TGIFImage image;
    SetTable(image.GlobalColors(), Colors(4), false);
    for (int i = 0; i < 3; ++i) AddFrame(image, 0, 0, 2, 2, {0, 1, 2, 3});
    struct Event {
        TObject* sender;
        TProgressStage stage;
        int percent;
        bool redraw;
        TRect rect;
        std::string message;
    };
    std::vector<Event> events;
    image.OnProgress = [&](TObject* sender, TProgressStage stage, std::uint8_t percent, bool redraw,
                           const TRect& rect, const std::string& message) {
        events.push_back({sender, stage, percent, redraw, rect, message});
    };
    (void)Save(image);
    ASSERT_EQ(events.size(), 5u);
    const int percents[] = {0, 33, 67, 100, 100};
    const TProgressStage stages[] = {TProgressStage::psStarting, TProgressStage::psRunning,
                                     TProgressStage::psRunning, TProgressStage::psRunning,
                                     TProgressStage::psEnding};
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].stage, stages[i]);
        EXPECT_EQ(events[i].percent, percents[i]);
        // A redraw is requested only with the final event.
        EXPECT_EQ(events[i].redraw, i == 4);
        EXPECT_EQ(events[i].message, "Saving...");
        // OR-ing the four edges gives 0 only if each of them is 0, so this one check covers the
        // whole rectangle.
        EXPECT_EQ(
            events[i].rect.Left | events[i].rect.Top | events[i].rect.Right | events[i].rect.Bottom,
            0);
        // The image itself sends the first and last events; those in between come from its frame
        // list.
        TObject* expectedSender = (i == 0 || i == 4) ? static_cast<TObject*>(&image)
                                                     : static_cast<TObject*>(&image.Frames());
        EXPECT_EQ(events[i].sender, expectedSender);
    }
}

// An ending event with 0 percent is how a listener can tell a failed save from a finished one,
// which ends at 100. Pixel 0 is valid and 9 lies beyond the 4 entries, so the failure comes in the
// middle of the image data.
TEST(DocumentWriterTest, ErrorsEndWithZeroPercent) {
    TGIFImage image;
    SetTable(image.GlobalColors(), Colors(4), false);
    AddFrame(image, 0, 0, 2, 1, {0, 9});
    int lastPercent = -1;
    TProgressStage lastStage = TProgressStage::psStarting;
    image.OnProgress = [&](TObject*, TProgressStage stage, std::uint8_t percent, bool, const TRect&,
                           const std::string&) {
        lastStage = stage;
        lastPercent = percent;
    };
    TMemoryStream stream;
    EXPECT_THROW_MSG(image.SaveToStream(stream), GIFException, "Color not in color table");
    EXPECT_EQ(lastStage, TProgressStage::psEnding);
    EXPECT_EQ(lastPercent, 0);
    // What was written before the bad pixel stays: header, screen, table, descriptor, data.
    EXPECT_GT(stream.Size(), 6 + 7 + 12 + 10);
}

// The cuts are spread over the sections of the file. The table fills offsets 13 to 780 and the
// descriptor 781 to 790, so 3 falls in the signature, 10 in the screen descriptor, 100 in the
// table, 790 on the descriptor's last byte and 800 in the image data. The last two budgets lose
// the block terminator and the trailer.
TEST(DocumentWriterTest, ShortWritesRaiseWriteError) {
    TGIFImage image;
    SetTable(image.GlobalColors(), Colors(200), true);
    Bytes pixels(64 * 64);
    std::mt19937 random(1);
    for (auto& p : pixels) p = static_cast<std::uint8_t>(random() % 200);
    AddFrame(image, 0, 0, 64, 64, pixels);
    // One complete save supplies the real length, from which the cuts near the end are counted.
    const std::int64_t total = static_cast<std::int64_t>(Save(image).size());
    // Every cut, from the signature to the trailer, surfaces as the platform's write error.
    for (std::int64_t budget :
         {std::int64_t{0}, std::int64_t{3}, std::int64_t{10}, std::int64_t{100}, std::int64_t{800},
          std::int64_t{790}, total - 300, total - 2, total - 1}) {
        SCOPED_TRACE(budget);
        TFailingStream stream(budget);
        EXPECT_THROW_MSG(image.SaveToStream(stream), EWriteError, "Stream-Write-Fehler");
    }
}

TEST(DocumentWriterTest, RunLengthCompressionSelectsTheRunLengthEncoder) {
    // A local table of 5 (3 bits, limit 5) and a global one of 2 (padded limit 2): each frame's
    // data is the run-length encoder's for its bit count and limit, and giflib reads it back.
    TGIFImage image;
    SetTable(image.GlobalColors(), Colors(2), false);
    const Bytes first = {0, 0, 0, 1, 1, 1, 1, 0};
    const Bytes second = {4, 4, 4, 4, 3, 2, 2, 2};
    AddFrame(image, 0, 0, 4, 2, first);
    TGIFSubImage& local = AddFrame(image, 0, 0, 4, 2, second);
    SetTable(local.LocalColors(), Colors(5), false);
    // The compression kind belongs to the image, and setting it after the frames were added still
    // applies to both of them.
    image.SetCompressionKind(TCompressionKind::RleCompression);
    const Bytes written = Save(image);

    auto rle = [](const Bytes& pixels, int bits, int limit) {
        TMemoryStream stream;
        TRLEEncoder encoder;
        encoder.EncodeFrame(stream, static_cast<std::uint8_t>(bits), 4, 2, false, pixels.data(),
                            limit);
        return stream.Bytes();
    };
    // Looks for the encoded data as one unbroken run of bytes, so the test need not compute where
    // each frame starts.
    auto contains = [&written](const Bytes& part) {
        return std::search(written.begin(), written.end(), part.begin(), part.end()) !=
               written.end();
    };
    // The first frame uses the two-colour global table but is coded with 3 bits and limit 8: the
    // five-colour local table of the other frame widens the global one to 8 entries. The second
    // frame keeps its own limit of 5.
    EXPECT_TRUE(contains(rle(first, 3, 8)));
    EXPECT_TRUE(contains(rle(second, 3, 5)));
    // The LZW form of the same pixels must be absent; otherwise the checks above could pass
    // without showing that the setting has an effect.
    EXPECT_FALSE(contains(ImageData(second, 4, 2, 3, false, 5)));
    const oracle::DecodedGif decoded = oracle::GiflibDecode(written);
    ASSERT_EQ(decoded.Frames.size(), 2u);
    EXPECT_EQ(decoded.Frames[0].Indices, first);
    EXPECT_EQ(decoded.Frames[1].Indices, second);
    // Index 5 is the first one past the local table's colours 0 to 4. The run-length path has to
    // refuse it just as the LZW path does, although the padded table has 8 entries.
    image.Frames().FrameAt(1)->PixelIndices()[0] = 5;
    EXPECT_THROW_MSG(Save(image), GIFException, "Color not in color table");
}

// WriteData with OptimizeOnStore on and off: DocumentOptimizerTest.cpp, beside the optimizer.

TEST(DocumentWriterTest, LocalTableWiderThanGlobalPadsTheGlobalTable) {
    // Global 4 colours (2 bits), second frame with a local table of 20 (5 bits): the screen
    // announces 5 bits, and the global table is written with 32 entries to match.
    TGIFImage image;
    const auto global = Colors(4);
    SetTable(image.GlobalColors(), global, false);
    AddFrame(image, 0, 0, 4, 1, {0, 1, 2, 3});
    TGIFSubImage& second = AddFrame(image, 0, 0, 4, 1, {19, 0, 7, 3});
    const auto local = Colors(20);
    SetTable(second.LocalColors(), local, false);
    const Bytes written = Save(image);
    // The low three bits hold the size minus one: 4 means 5 bits and 32 entries. The table
    // therefore takes 32 * 3 = 96 bytes from offset 13, with zeros after the first 4 colours.
    EXPECT_EQ(written[10] & 0x07, 4);
    EXPECT_EQ(Bytes(written.begin() + 13, written.begin() + 13 + 96), TableBytes(global, 32));

    const oracle::DecodedGif decoded = oracle::GiflibDecode(written);
    ASSERT_EQ(decoded.Frames.size(), 2u);
    ASSERT_EQ(decoded.GlobalColors.size(), 32u);
    EXPECT_EQ(decoded.Frames[0].Indices, (Bytes{0, 1, 2, 3}));
    EXPECT_EQ(decoded.Frames[1].Indices, (Bytes{19, 0, 7, 3}));
    ASSERT_EQ(decoded.Frames[1].LocalColors.size(), 32u);
    // Index 19 is the last real colour; entries 20 to 31 are padding.
    EXPECT_EQ(decoded.Frames[1].LocalColors[19], (std::array<std::uint8_t, 3>{19, 236, 133}));
}

// The item is written alone, with no GIF header or trailer: introducer, comment label, one
// sub-block and the terminator.
TEST(DocumentWriterTest, WriteItemFileWritesTheItem) {
    TempDir dir;
    TGIFImage image;
    TGIFSubImage frame(&image);
    TGIFCommentExtension comment(&frame);
    comment.CommentLines() = {"x"};
    comment.WriteItemFile(dir.File("c.bin"));
    EXPECT_EQ(ReadFileBytes(dir.File("c.bin")), (Bytes{0x21, 0xFE, 1, 'x', 0}));
}

// Whole documents against giflib: colours, positions, transparency and every frame's pixels.
TEST(DocumentWriterInterop, GiflibReadsDocumentsExactly) {
    std::mt19937 random(11);
    TGIFImage image;
    const auto global = Colors(100);
    SetTable(image.GlobalColors(), global, true);
    image.DocumentHeader().ScreenDescriptor().BackgroundIndex = 5;
    Bytes a(120 * 80);
    for (auto& p : a) p = static_cast<std::uint8_t>(random() % 100);
    AddFrame(image, 0, 0, 120, 80, a);
    Bytes b(30 * 20);
    for (auto& p : b) p = static_cast<std::uint8_t>(random() % 3);
    TGIFSubImage& second = AddFrame(image, 10, 20, 30, 20, b);
    // Three colours need 2 bits, so giflib later reports 4 entries for this table.
    SetTable(second.LocalColors(), {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, false);
    second.SetInterlaceFlag(true);
    AddTransparency(second, 2);

    const Bytes written = Save(image);
    EXPECT_EQ(std::string(written.begin() + 3, written.begin() + 6), "89a");
    const oracle::DecodedGif decoded = oracle::GiflibDecode(written);
    EXPECT_EQ(decoded.Width, 120);
    EXPECT_EQ(decoded.Height, 80);
    EXPECT_EQ(decoded.BackgroundIndex, 5);
    EXPECT_TRUE(decoded.GlobalSorted);
    // 100 colours need 7 bits, hence 128 entries; the loop compares just the 100 that were set.
    ASSERT_EQ(decoded.GlobalColors.size(), 128u);
    for (std::size_t i = 0; i < 100; ++i)
        EXPECT_EQ(decoded.GlobalColors[i],
                  (std::array<std::uint8_t, 3>{global[i].Red, global[i].Green, global[i].Blue}));
    ASSERT_EQ(decoded.Frames.size(), 2u);
    EXPECT_EQ(decoded.Frames[0].Indices, a);
    // The oracle reports -1 for a frame without a transparent index, which shows that the second
    // frame's transparency does not spill over to the first.
    EXPECT_EQ(decoded.Frames[0].TransparentIndex, -1);
    EXPECT_EQ(decoded.Frames[1].Left, 10);
    EXPECT_EQ(decoded.Frames[1].Top, 20);
    EXPECT_TRUE(decoded.Frames[1].Interlaced);
    EXPECT_EQ(decoded.Frames[1].LocalColors.size(), 4u);
    EXPECT_EQ(decoded.Frames[1].TransparentIndex, 2);
    EXPECT_EQ(decoded.Frames[1].Indices, b);
}

TEST(DocumentWriterInterop, SharedFilesRewrittenFromTheirIndices) {
    // Each shared file's first frame, rebuilt as a document and written, reads back the same.
    for (const char* name :
         {"hippopotamus.interlaced.gif", "bricks-gray.gif", "hibiscus.regular.gif", "hat.gif"}) {
        SCOPED_TRACE(name);
        const oracle::DecodedGif source =
            oracle::GiflibDecodeFile(TestDataPath(std::string("gif/") + name).string());
        // This is a reference into source, so source has to stay alive until the last comparison
        // below.
        const oracle::DecodedFrame& f = source.Frames.at(0);
        TGIFImage image;
        std::vector<TGIFColor> colors;
        // A frame's own table takes precedence over the global one. Whichever applied is stored as
        // a local table in the rebuilt document, so the result does not depend on a global table.
        for (const auto& c : f.LocalColors.empty() ? source.GlobalColors : f.LocalColors)
            colors.push_back({c[0], c[1], c[2]});
        TGIFSubImage& frame = AddFrame(image, 0, 0, f.Width, f.Height, f.Indices);
        SetTable(frame.LocalColors(), colors, false);
        frame.SetInterlaceFlag(f.Interlaced);
        const oracle::DecodedGif back = oracle::GiflibDecode(Save(image));
        ASSERT_EQ(back.Frames.size(), 1u);
        EXPECT_EQ(back.Frames[0].Interlaced, f.Interlaced);
        EXPECT_EQ(back.Frames[0].Indices, f.Indices);
        // The written table has the next power of two as its size, so it can be longer than the
        // list of colours; the loop below stops at the real ones.
        ASSERT_EQ(back.Frames[0].LocalColors.size(),
                  std::size_t{1} << frame.LocalColors().BitsNeeded());
        for (std::size_t i = 0; i < colors.size(); ++i)
            EXPECT_EQ(
                back.Frames[0].LocalColors[i],
                (std::array<std::uint8_t, 3>{colors[i].Red, colors[i].Green, colors[i].Blue}));
    }
}

}  // namespace

namespace {

// The worked example of gif/encoding/README.md, byte for byte.
TEST(DocumentWriterTest, ReadmeExample) {
    // The expected bytes are literals, so this test also fixes the compressed data. Starting with
    // 3-bit codes and reading low bits first, 0x44 0x5C holds 4 (clear), 0, 1, 6 and 5 (end). Code
    // 6 is the pair 0, 1 that was just seen, which completes the four pixels.
    TGIFImage image;
    SetTable(image.GlobalColors(), {{0, 0, 0}, {255, 255, 255}}, true);
    AddFrame(image, 0, 0, 4, 1, {0, 1, 0, 1});
    const Bytes expected = {
        0x47, 0x49, 0x46, 0x38, 0x37, 0x61,        // "GIF87a"
        0x04, 0x00, 0x01, 0x00, 0x88, 0x00, 0x00,  // screen 4 x 1, flags, bg, aspect
        0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,        // global table: black, white
        0x2C, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00,  // image descriptor
        0x02, 0x02, 0x44, 0x5C, 0x00,  // LZW: size 2, one sub-block, end
        0x3B};                         // trailer
    EXPECT_EQ(Save(image), expected);
}

}  // namespace

namespace {

// Written, read back by the codec's reader and written again: the same bytes, every kind of
// block included.
TEST(DocumentWriterTest, RoundTripThroughTheReaderKeepsEveryByte) {
    TGIFImage image;
    SetTable(image.GlobalColors(), Colors(10), true);
    image.DocumentHeader().ScreenDescriptor().BackgroundIndex = 3;
    std::mt19937 random(8);
    Bytes a(17 * 9);
    for (auto& p : a) p = static_cast<std::uint8_t>(random() % 10);
    TGIFSubImage& first = AddFrame(image, 0, 0, 17, 9, a);
    // Set up each extension before appending it: the move hands ownership to the frame and leaves
    // the local pointer null.
    auto loop = std::make_unique<TGIFAppExtNSLoop>(&first);
    loop->SetLoopCount(3);
    first.ExtensionItems().AppendItem(std::move(loop));
    auto comment = std::make_unique<TGIFCommentExtension>(&first);
    // This comment is written as blocks of 255, 45 and 3 bytes. The final comparison holds only if
    // reading and writing again keeps those boundaries; joined into 303 characters, the text would
    // come out as 255 and 48.
    comment->CommentLines() = {std::string(300, 'c'), "end"};
    first.ExtensionItems().AppendItem(std::move(comment));
    AddTransparency(first, 4).SetDelayHundredths(25);

    Bytes b(5 * 7);
    for (auto& p : b) p = static_cast<std::uint8_t>(random() % 3);
    TGIFSubImage& second = AddFrame(image, 2, 1, 5, 7, b);
    SetTable(second.LocalColors(), {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, true);
    second.SetInterlaceFlag(true);
    auto text = std::make_unique<TGIFTextExtension>(&second);
    text->TextBlock().CellWidth = 8;
    text->TextLines() = {"plain", "text"};
    second.ExtensionItems().AppendItem(std::move(text));

    const Bytes written = Save(image);
    auto stream = MakeMemoryStream(written);
    TGIFImage back;
    back.LoadFromStream(*stream);
    ASSERT_EQ(back.Frames().ItemCount(), 2);
    // The indices lie row after row without padding, so width times height bytes from the pointer
    // are the whole frame: 17 * 9 = 153 here.
    EXPECT_EQ(Bytes(back.Frames().FrameAt(0)->PixelIndices(),
                    back.Frames().FrameAt(0)->PixelIndices() + a.size()),
              a);
    EXPECT_EQ(Bytes(back.Frames().FrameAt(1)->PixelIndices(),
                    back.Frames().FrameAt(1)->PixelIndices() + b.size()),
              b);
    // The reader does not keep sort flags; with them restored every byte is the same.
    back.GlobalColors().SetSortedByUse(true);
    // Both sort flags have to be set again, one in the screen descriptor and one in this frame's
    // descriptor. The first frame has no local table and needs nothing.
    back.Frames().FrameAt(1)->LocalColors().SetSortedByUse(true);
    EXPECT_EQ(Save(back), written);
}

}  // namespace
