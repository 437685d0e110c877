// Tests of gif/decoding/GIFReader.cpp and ExtensionReader.cpp: refused files with their exact
// messages, tolerated damage with its warnings, every extension kind, progress and the stream
// position.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "gif/decoding/StreamReading.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/GIFBytes.h"
#include "tests/support/TestData.h"

namespace {

using gifbytes::Builder;
using Bytes = std::vector<std::uint8_t>;

// Header, a 2 x 2 screen with a 2-entry global table.
Builder Start(const std::string& signature = "GIF89a") {
    // Flags 0x80 set the global table bit and leave the size bits at 0, which means 2^(0+1) = 2
    // entries. The trailer is left out, so each test appends its own blocks and decides how the
    // file ends.
    Builder b;
    b.Header(signature).Screen(2, 2, 0x80);
    return b;
}

// Indices of a 2 x 2 frame, top row 0 1 and bottom row 1 0. They stay below 2, so they fit the
// two-entry table from Start().
const Bytes kPixels = {0, 1, 1, 0};

// The smallest complete file used here: one frame covering the whole screen, without a local table
// or interlacing. Only the signature varies.
Bytes SmallGIF(const std::string& signature = "GIF89a") {
    return Start(signature).Image(0, 0, 2, 2, 0, kPixels).Trailer();
}

// The defaulted equality lets a test compare whole vectors, which checks the sender, the text, the
// order and the number of warnings at once.
struct Warning {
    std::string sender;
    std::string message;
    friend bool operator==(const Warning&, const Warning&) = default;
};

// Result of one load. It owns the image, so frame and extension references taken from it hold only
// while the Loaded object lives; tests therefore keep it in a local variable.
struct Loaded {
    std::unique_ptr<TGIFImage> image = std::make_unique<TGIFImage>();
    std::vector<Warning> warnings;
    std::vector<std::string> messages;  // the warning texts alone
    std::int64_t position = 0;
};

// Loads the bytes into a new image and gathers what the tests look at. An exception from the
// reader passes through, so this suits only files that are expected to load.
Loaded Load(const Bytes& bytes) {
    Loaded r;
    // The handler has to be in place before LoadFromStream, or warnings raised during the load
    // would be missed.
    r.image->SetWarningHandler([&r](TObject* sender, int severity, const std::string& message) {
        EXPECT_EQ(severity, 1);
        // A warning without a sender is recorded with an empty class name instead of dereferencing
        // null.
        r.warnings.push_back({sender != nullptr ? sender->ClassName() : "", message});
        r.messages.push_back(message);
    });
    auto stream = MakeMemoryStream(bytes);
    r.image->LoadFromStream(*stream);
    // The position is taken here because the stream is local and gone once the function returns.
    r.position = stream->Position();
    return r;
}

// A frame without an image has null pixel indices. That case gives an empty vector, so callers can
// compare results without checking for null first.
Bytes PixelsOf(TGIFSubImage& frame) {
    if (frame.PixelIndices() == nullptr) return {};
    return Bytes(frame.PixelIndices(), frame.PixelIndices() + frame.PixelBytes());
}

// --- Refused files ---

struct BadInputCase {
    // Becomes the last part of the generated test name, so it must be unique in the list and made
    // of letters and digits.
    const char* name;
    Bytes bytes;
    const char* message;
};

class GIFReaderBadInput : public testing::TestWithParam<BadInputCase> {};

// Runs once per refused file. It checks three things together: the exact message, the stream
// position after the failure, and the way progress reporting finishes.
TEST_P(GIFReaderBadInput, RaisesExactMessageAndRestoresTheStream) {
    const BadInputCase& c = GetParam();
    // Three bytes of something else before the file: the stream goes back to where it stood.
    Bytes bytes = {'a', 'b', 'c'};
    bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
    auto stream = MakeMemoryStream(bytes);
    // Starting at 3 instead of 0 tells a restored position apart from a plain rewind to the
    // beginning.
    stream->SetPosition(3);
    TGIFImage image;
    std::vector<int> ends;
    image.OnProgress = [&](TObject*, TProgressStage stage, std::uint8_t percent, bool, const TRect&,
                           const std::string&) {
        // Only the ending stage is collected, since how many other events occur depends on how far
        // the particular file gets.
        if (stage == TProgressStage::psEnding) ends.push_back(percent);
    };
    EXPECT_THROW_MSG(image.LoadFromStream(*stream), GIFException, c.message);
    EXPECT_EQ(stream->Position(), 3);
    // A failed load still reports its end exactly once, with 0 percent. A successful one ends with
    // 100, as ProgressStartsRunsPerFrameAndEnds checks.
    EXPECT_EQ(ends, std::vector<int>{0});
}

// Returns the first n bytes. n must not exceed the size, because the end iterator is computed
// without a check.
Bytes Cut(const Bytes& bytes, std::size_t n) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

// The cut cases stop inside a structure whose length is already fixed. In CutInGlobalTable, flags
// 0x81 promise 4 entries, or 12 bytes, and one follows. The two short sub-blocks are complete but
// hold too little: length 2 leaves one byte after the identifier for a two-byte loop count, and
// length 4 leaves three for a four-byte buffer hint. FiveLeadingBytes is one byte past the four
// that AcceptedVariantsLoadTheirFrames lets through.
INSTANTIATE_TEST_SUITE_P(
    All, GIFReaderBadInput,
    testing::Values(
        BadInputCase{"Empty", {}, "Premature end of data"},
        BadInputCase{"NoSignature", Bytes(16, 'X'), "Invalid GIF signature"},
        BadInputCase{"FiveLeadingBytes", Builder().Text("12345").Raw(SmallGIF()),
                     "Invalid GIF signature"},
        BadInputCase{"CutInScreenDescriptor", Builder().Header().Raw({0x10, 0x00}),
                     "Premature end of data"},
        BadInputCase{"CutInGlobalTable", Builder().Header().U16(2).U16(2).Raw({0x81, 0, 0, 1}),
                     "Premature end of data"},
        BadInputCase{"UnknownExtensionLabel", Start().Raw({0x21, 0x77, 0x00}),
                     "Unknown extension type"},
        BadInputCase{"IntroducerWithoutLabel", Start().Raw({0x21}), "Unknown extension type"},
        BadInputCase{"ApplicationBlockOfNine",
                     Start().Raw({0x21, 0xFF, 0x09}).Text("NETSCAPE2").Raw({0x00}),
                     "Unsupported Application Extension block size"},
        BadInputCase{"CutInApplicationIdentity", Start().Raw({0x21, 0xFF, 0x0B}).Text("NET"),
                     "Premature end of data"},
        BadInputCase{"LoopSubBlockTooShort",
                     Start().Application("NETSCAPE2.0", {0x02, 0x01, 0x00, 0x00}),
                     "Invalid GIF data"},
        BadInputCase{"BufferSubBlockTooShort",
                     Start().Application("NETSCAPE2.0", {0x04, 0x02, 0x00, 0x00, 0x00, 0x00}),
                     "Invalid GIF data"},
        BadInputCase{"CutInTextBlock", Start().Raw({0x21, 0x01, 0x0C, 1, 2, 3}),
                     "Premature end of data"},
        BadInputCase{"CutInCommentSubBlock", Start().Raw({0x21, 0xFE, 0x05, 'a', 'b'}),
                     "Premature end of data"},
        BadInputCase{"CutInImageDescriptor", Start().Raw({0x2C, 0x00, 0x00}),
                     "Premature end of data"},
        BadInputCase{"CutInLocalTable",
                     Start().Raw({0x2C}).U16(0).U16(0).U16(2).U16(2).Raw({0x81, 1, 2, 3}),
                     "Premature end of data"},
        BadInputCase{"CircularTableEntry",
                     Start().Raw({0x2C}).U16(0).U16(0).U16(2).U16(2).Raw({0x00}).Raw(
                         lzwtest::FrameData(2, lzwtest::PackCodes(2, {4, 6, 0, 6, 5}))),
                     "Circular decoder table entry"},
        BadInputCase{"CodeSizeAboveEleven",
                     Start().Raw({0x2C}).U16(0).U16(0).U16(2).U16(2).Raw({0x00, 12, 1, 0, 0}),
                     "Invalid LZW code size"}),
    [](const testing::TestParamInfo<BadInputCase>& param) {
        // Replaces the default numeric suffix, so a failing case shows up by name in the test
        // output.
        return std::string(param.param.name);
    });

TEST(GIFReaderTest, FramesReadBeforeAFailureStay) {
    // One good frame followed by an extension with an unknown label, so the failure comes after
    // the frame has been added.
    const Bytes bytes = Start().Image(0, 0, 2, 2, 0, kPixels).Raw({0x21, 0x77});
    TGIFImage image;
    auto stream = MakeMemoryStream(bytes);
    EXPECT_THROW_MSG(image.LoadFromStream(*stream), GIFException, "Unknown extension type");
    ASSERT_EQ(image.Frames().ItemCount(), 1);
    EXPECT_EQ(PixelsOf(*image.Frames().FrameAt(0)), kPixels);
    // The stream is rewound although the image keeps the frame: a failed load undoes the position,
    // not the document.
    EXPECT_EQ(stream->Position(), 0);
}

// Every frame here comes to 4 pixels, so the limits can be read against 4 for one frame and 8 for
// two.
TEST(GIFReaderTest, PixelBudgetIsCheckedBeforeEachFrameIsAllocated) {
    // Frame descriptor of a 2 x 2 frame (or of size 0, which takes the 2 x 2 screen).
    const auto descriptor = [](Builder b, int size) {
        // The builder is taken by value, so the appended descriptor goes to a copy. The result
        // ends right after the flags byte, leaving each case to add image data or none.
        return b.Raw({0x2C}).U16(0).U16(0).U16(size).U16(size).Raw({0x00});
    };
    const Bytes twoFrames =
        Start().Image(0, 0, 2, 2, 0, kPixels).Image(0, 0, 2, 2, 0, kPixels).Trailer();
    struct Case {
        const char* name;
        // Both limits are inclusive: 4 admits a frame of 4 pixels and 3 refuses it.
        std::int64_t frameLimit;
        // Compared with the running total. With a limit of 7 the first frame brings it to 4 and is
        // kept, while the second would bring it to 8 and is refused.
        std::int64_t documentLimit;
        Bytes bytes;
        const char* message;  // empty: loads
        // Frames still in the image afterwards, including those read before a refusal.
        std::int32_t framesKept;
    };
    // CodeSizeFirst sets both limits to 0, so any frame would break them. That it reports the code
    // size instead proves the order of the two checks.
    const std::vector<Case> cases = {
        {"WithinBothLimitsExactly", 4, 8, twoFrames, "", 2},
        {"FrameOverItsLimit", 3, 100, twoFrames, "Frame exceeds the pixel limit", 0},
        {"SecondFrameOverTheDocumentLimit", 4, 7, twoFrames, "Image exceeds the pixel limit", 1},
        {"ScreenSizedFrame", 3, 100, descriptor(Start(), 0).Raw(Builder::ImageData(kPixels)),
         "Frame exceeds the pixel limit", 0},
        // A frame whose data is missing keeps its fill: its buffer is counted all the same.
        {"FrameWithoutData", 3, 100, descriptor(Start(), 2), "Frame exceeds the pixel limit", 0},
        // The code size refuses the frame before its buffer is asked for.
        {"CodeSizeFirst", 0, 0, descriptor(Start(), 2).Raw({12, 1, 0, 0}), "Invalid LZW code size",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGIFImage image;
        // The limits must be set before loading, since they are applied while the frames are being
        // read.
        image.SetMaxFramePixels(c.frameLimit);
        image.SetMaxDocumentPixels(c.documentLimit);
        auto stream = MakeMemoryStream(c.bytes);
        // The message is a plain character pointer, so it is wrapped in a string to compare its
        // text and not its address.
        if (std::string(c.message).empty())
            image.LoadFromStream(*stream);
        else
            EXPECT_THROW_MSG(image.LoadFromStream(*stream), GIFException, c.message);
        EXPECT_EQ(image.Frames().ItemCount(), c.framesKept);
        // Kept frames count 4 pixels each, and a refused frame must leave nothing behind in the
        // total.
        EXPECT_EQ(image.HeldPixels(), 4 * c.framesKept);
    }
}

// --- Accepted files ---

TEST(GIFReaderTest, AcceptedVariantsLoadTheirFrames) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::int32_t frames;
        // Compared in full, so an empty list asserts that the variant loads without any warning. A
        // missing trailer is one of those silent cases.
        std::vector<std::string> warnings;
    };
    const Bytes small = SmallGIF();
    const std::vector<Case> cases = {
        {"Plain", small, 1, {}},
        {"LowerCaseSignature", SmallGIF("gif89a"), 1, {}},
        {"UnusualVersion", SmallGIF("GIF12x"), 1, {}},
        {"FourLeadingBytes", Builder().Text("1234").Raw(small), 1, {}},
        {"ZeroBytesBetweenBlocks",
         Start().Raw({0, 0}).Image(0, 0, 2, 2, 0, kPixels).Raw({0, 0, 0}).Trailer(),
         1,
         {}},
        {"MissingTrailer", Cut(small, small.size() - 1), 1, {}},
        {"StrayByteAfterLastFrame",
         Start().Image(0, 0, 2, 2, 0, kPixels).Raw({0x55}),
         1,
         {"Unknown GIF block type", "Invalid Image trailer"}},
        {"TwoFrames",
         Start().Image(0, 0, 2, 2, 0, kPixels).Image(0, 0, 1, 1, 0, {1}).Trailer(),
         2,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded r = Load(c.bytes);
        EXPECT_EQ(r.image->Frames().ItemCount(), c.frames);
        EXPECT_EQ(r.messages, c.warnings);
        EXPECT_EQ(r.image->GetWidth(), 2);
        // Checked for every variant to show that the odd bytes before or after the frame did not
        // shift the reader's place in the data.
        EXPECT_EQ(PixelsOf(*r.image->Frames().FrameAt(0)), kPixels);
        EXPECT_EQ(r.image->GlobalColors().EntryCount(), 2);
        EXPECT_FALSE(r.image->GlobalColors().SortedByUse());
    }
}

TEST(GIFReaderTest, StreamEndsAfterTheTrailerOrAtTheEnd) {
    Bytes bytes = SmallGIF();
    // Taken before the extra bytes are added, so it marks the offset just past the trailer.
    const std::size_t trailerEnd = bytes.size();
    bytes.insert(bytes.end(), {0xAA, 0xBB});  // whatever follows the file stays unread
    EXPECT_EQ(Load(bytes).position, static_cast<std::int64_t>(trailerEnd));
    // Cutting at trailerEnd - 1 removes the trailer as well as the two extra bytes, leaving a file
    // that ends with its image data.
    const Bytes noTrailer = Cut(bytes, trailerEnd - 1);
    EXPECT_EQ(Load(noTrailer).position, static_cast<std::int64_t>(noTrailer.size()));
}

TEST(GIFReaderTest, HeaderKeepsTheScreenDescriptorAsStored) {
    // Flags 0xF9 are 1111 1001 in binary: global table present, colour resolution bits 111, sort
    // flag set, size bits 001. The size bits give 2^(1+1) = 4 entries, so index 3 is the last
    // valid one.
    const Loaded r = Load(
        Builder().Header().Screen(300, 200, 0xF9, 5, 49).Image(0, 0, 1, 1, 0, {3}, 2).Trailer());
    const TGIFScreenDescriptor& d = r.image->DocumentHeader().ScreenDescriptor();
    EXPECT_EQ(d.LogicalWidth, 300);
    EXPECT_EQ(d.LogicalHeight, 200);
    EXPECT_EQ(d.ScreenFlags, 0xF9);
    EXPECT_EQ(d.BackgroundIndex, 5);
    EXPECT_EQ(d.AspectByte, 49);
    EXPECT_EQ(r.image->GlobalColors().EntryCount(), 4);
    EXPECT_EQ(r.image->GlobalColors().Entries()[3], (TGIFColor{3, 4, 5}));
    EXPECT_FALSE(r.image->GlobalColors().SortedByUse());  // the file's sort flag is not kept
}

TEST(GIFReaderTest, FrameDescriptorLocalTableAndInterlace) {
    // Rows in decode order 0, 2, 1 for a 3-row interlaced frame.
    const Loaded r = Load(Start().Image(1, 2, 2, 3, 0xC1, {1, 1, 3, 3, 2, 2}).Trailer());
    TGIFSubImage& frame = *r.image->Frames().FrameAt(0);
    EXPECT_EQ(frame.FrameLeft(), 1);
    EXPECT_EQ(frame.FrameTop(), 2);
    EXPECT_TRUE(frame.InterlaceFlag());
    EXPECT_EQ(frame.LocalColors().EntryCount(), 4);
    // The second stored row, 3 3, belongs to row 2 and the third, 2 2, to row 1. Read from top to
    // bottom the frame is therefore 1 1, 2 2, 3 3.
    EXPECT_EQ(PixelsOf(frame), (Bytes{1, 1, 2, 2, 3, 3}));
    // The addresses are compared, so the active table must be the local table itself and not an
    // equal copy.
    EXPECT_EQ(&frame.ActiveColors(), &frame.LocalColors());
}

TEST(GIFReaderTest, ZeroSizedFrameTakesTheLogicalScreen) {
    // Only the width is 0, yet the height of 10 is dropped too: one zero dimension makes the frame
    // take both from the 2 x 2 screen. The four pixels supplied fill exactly that size.
    const Loaded r = Load(Start().Image(0, 0, 0, 10, 0, kPixels).Trailer());
    TGIFSubImage& frame = *r.image->Frames().FrameAt(0);
    EXPECT_EQ(frame.FrameWidth(), 2);
    EXPECT_EQ(frame.FrameHeight(), 2);
    EXPECT_EQ(r.warnings,
              (std::vector<Warning>{{"TGIFSubImage", "Image exceeds Logical Screen size"}}));
    EXPECT_EQ(PixelsOf(frame), kPixels);
}

TEST(GIFReaderTest, FrameLargerThanTheScreenIsAcceptedSilently) {
    // The frame is 3 wide on a screen 2 wide. Unlike the zero-sized frame it brings no warning,
    // and the image width stays that of the screen.
    const Loaded r = Load(Start().Image(0, 0, 3, 1, 0, {1, 0, 1}).Trailer());
    EXPECT_EQ(r.image->Frames().FrameAt(0)->FrameWidth(), 3);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.image->GetWidth(), 2);
}

TEST(GIFReaderTest, UndecodedPixelsShowTheTransparentIndex) {
    // Transparent index 1; the data holds one pixel of the four.
    const Loaded r = Load(Start()
                              .Control(0x01, 0, 1)
                              .Raw({0x2C})
                              .U16(0)
                              .U16(0)
                              .U16(2)
                              .U16(2)
                              .Raw({0x00})
                              .Raw(lzwtest::FrameData(2, lzwtest::PackCodes(2, {4, 0, 5})))
                              .Trailer());
    TGIFSubImage& frame = *r.image->Frames().FrameAt(0);
    EXPECT_TRUE(frame.HasTransparency());
    EXPECT_EQ(PixelsOf(frame), (Bytes{0, 1, 1, 1}));
    EXPECT_TRUE(r.warnings.empty());
}

TEST(GIFReaderTest, CutOffImageDataWarnsOnceAndKeepsTheFrame) {
    Bytes bytes = Start().Image(0, 0, 2, 2, 0, kPixels);
    // Drops the block terminator and the last data byte, so the sub-block's length byte promises
    // one byte more than the stream has.
    bytes.resize(bytes.size() - 2);  // inside the only sub-block
    const Loaded r = Load(bytes);
    ASSERT_EQ(r.image->Frames().ItemCount(), 1);
    // Comparing the whole list proves that the missing terminator and trailer add no second
    // warning.
    EXPECT_EQ(r.warnings, (std::vector<Warning>{{"TGIFSubImage", "Premature end of data"}}));
}

// --- Extensions ---

TEST(GIFReaderTest, CommentAfterTheLastImageMakesAnEmptyFrame) {
    // Extensions are gathered for the image that follows them. Here the trailer comes instead, so
    // the comment ends up in a second frame without pixels. The explicit length of 8 keeps the
    // zero byte inside the test string, and the stored line stops at that zero.
    const Loaded r = Load(Start()
                              .Image(0, 0, 2, 2, 0, kPixels)
                              .Comment({"made by", std::string("cut\0here", 8)})
                              .Trailer());
    ASSERT_EQ(r.image->Frames().ItemCount(), 2);
    TGIFSubImage& last = *r.image->Frames().FrameAt(1);
    EXPECT_TRUE(last.IsEmpty());
    EXPECT_EQ(last.PixelIndices(), nullptr);
    // This has to stop the test on failure, because the next line fetches extension 0.
    ASSERT_EQ(last.ExtensionItems().ItemCount(), 1);
    auto* comment = dynamic_cast<TGIFCommentExtension*>(last.ExtensionItems().ExtensionAt(0));
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->CommentLines(), (TGIFTextLines{"made by", "cut"}));
    EXPECT_TRUE(r.warnings.empty());
}

TEST(GIFReaderTest, TwoControlExtensionsFirstIsTheControlOneEitherMakesTransparent) {
    // Flags 0x08 hold the disposal code in bits 2 to 4, so 0x08 >> 2 = 2, and leave the
    // transparency bit clear. The second block sets only that bit, so HasTransparency() can be
    // true only because of the second one.
    const Loaded r = Load(
        Start().Control(0x08, 25, 0).Control(0x01, 0, 1).Image(0, 0, 2, 2, 0, kPixels).Trailer());
    TGIFSubImage& frame = *r.image->Frames().FrameAt(0);
    ASSERT_EQ(frame.ExtensionItems().ItemCount(), 2);
    EXPECT_EQ(frame.ControlExtension(), frame.ExtensionItems().ExtensionAt(0));
    EXPECT_EQ(frame.ControlExtension()->DelayHundredths(), 25);
    EXPECT_EQ(frame.ControlExtension()->DisposalCode(), 2);
    EXPECT_TRUE(frame.HasTransparency());
}

TEST(GIFReaderTest, ShortControlBlockIsKeptAsReadWithAWarning) {
    // The stream ends after the size byte, the flags and the low delay byte. The two bytes that
    // were never read appear as 0 in the stored block.
    const Loaded r = Load(Start().Raw({0x21, 0xF9, 0x04, 0x01, 0x10}));
    ASSERT_EQ(r.image->Frames().ItemCount(), 1);
    TGIFSubImage& frame = *r.image->Frames().FrameAt(0);
    ASSERT_NE(frame.ControlExtension(), nullptr);
    EXPECT_EQ(frame.ControlExtension()->ControlBlock(), (TGIFControlBlock{0x04, 0x01, 0x10, 0, 0}));
    // The stored flags 0x01 have the transparency bit set, but a block cut short does not make the
    // frame transparent.
    EXPECT_FALSE(frame.HasTransparency());
    EXPECT_EQ(r.warnings,
              (std::vector<Warning>{{"TGIFGraphicControlExtension", "Premature end of data"}}));
}

TEST(GIFReaderTest, TextExtensionKeepsItsBlockAndLines) {
    // The length 0x0C covers four 16-bit values and four single bytes, 8 + 4 = 12. The 5 after
    // them is already the length of the first text sub-block, and the zero ends the list.
    const Loaded r = Load(Start()
                              .Raw({0x21, 0x01, 0x0C})
                              .U16(1)
                              .U16(2)
                              .U16(30)
                              .U16(40)
                              .Raw({8, 16, 1, 0, 5})
                              .Text("hello")
                              .Raw({0x00})
                              .Image(0, 0, 2, 2, 0, kPixels)
                              .Trailer());
    auto* text = dynamic_cast<TGIFTextExtension*>(
        r.image->Frames().FrameAt(0)->ExtensionItems().ExtensionAt(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->TextBlock(), (TGIFTextBlock{12, 1, 2, 30, 40, 8, 16, 1, 0}));
    EXPECT_EQ(text->TextLines(), TGIFTextLines{"hello"});
}

template <typename T>
T* OnlyExtension(const Loaded& r) {
    // Looks at frame 0 and expects a single extension there. The function returns a value, so it
    // can't use ASSERT macros: callers must test the result for null themselves. The pointer
    // belongs to the image in r.
    TGIFSubImage& frame = *r.image->Frames().FrameAt(0);
    EXPECT_EQ(frame.ExtensionItems().ItemCount(), 1);
    auto* extension = dynamic_cast<T*>(frame.ExtensionItems().ExtensionAt(0));
    EXPECT_NE(extension, nullptr);
    return extension;
}

std::string IdentityText(const TGIFAppIdentity& identity) {
    // Built from the iterators so that all bytes are kept, including a zero that pads a short
    // identity.
    return std::string(identity.begin(), identity.end());
}

TEST(GIFReaderTest, LoopingExtensions) {
    struct Case {
        const char* name;
        std::string identity;
        // Everything after the identity block: length-prefixed sub-blocks and, last, the zero that
        // ends them. The first byte inside a sub-block is its identifier, 1 for the loop count and
        // 2 for the buffer hint.
        Bytes payload;
        std::uint16_t loops;
        // Stored low byte first, so 10 20 30 40 reads as 0x40302010. It stays 0 when the file has
        // no such sub-block.
        std::uint32_t hint;
    };
    // Surplus data must be passed over by its length. Identifier 3 is skipped whole and the count
    // 7 is still found after it, and in the five-byte loop block the two 0xEE bytes after the
    // count are ignored.
    const std::vector<Case> cases = {
        {"CountZero", "NETSCAPE2.0", {0x03, 0x01, 0x00, 0x00, 0x00}, 0, 0},
        {"CountFive", "NETSCAPE2.0", {0x03, 0x01, 0x05, 0x00, 0x00}, 5, 0},
        {"BufferHint",
         "NETSCAPE2.0",
         {0x03, 0x01, 0x02, 0x00, 0x05, 0x02, 0x10, 0x20, 0x30, 0x40, 0x00},
         2,
         0x40302010},
        {"IdentifierThreeIsSkipped",
         "NETSCAPE2.0",
         {0x04, 0x03, 0x09, 0x09, 0x09, 0x03, 0x01, 0x07, 0x00, 0x00},
         7,
         0},
        {"LongerLoopBlockSkipsTheRest",
         "NETSCAPE2.0",
         {0x05, 0x01, 0x03, 0x00, 0xEE, 0xEE, 0x00},
         3,
         0},
        {"AnimextsIdentity", "ANIMEXTS1.0", {0x03, 0x01, 0x04, 0x00, 0x00}, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded r = Load(
            Start().Application(c.identity, c.payload).Image(0, 0, 2, 2, 0, kPixels).Trailer());
        auto* loop = OnlyExtension<TGIFAppExtNSLoop>(r);
        ASSERT_NE(loop, nullptr);
        EXPECT_EQ(IdentityText(loop->AppIdentity()), c.identity);
        EXPECT_EQ(loop->LoopCount(), c.loops);
        EXPECT_EQ(loop->BufferHint(), c.hint);
        // Correct pixels show that the reader stopped exactly at the end of the extension, since
        // an error of one byte would garble the image after it.
        EXPECT_EQ(PixelsOf(*r.image->Frames().FrameAt(0)), kPixels);
        EXPECT_TRUE(r.warnings.empty());
    }
}

TEST(GIFReaderTest, LoopingExtensionCutAtTheEndOfTheStreamEnds) {
    // The loop sub-block is complete but its terminator is missing. The end of the stream closes
    // the list without an exception, and the count already read is kept.
    const Loaded r = Load(Start().Application("NETSCAPE2.0", {0x03, 0x01, 0x02, 0x00}));
    auto* loop = OnlyExtension<TGIFAppExtNSLoop>(r);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->LoopCount(), 2);
}

TEST(GIFReaderTest, UnknownApplicationExtensionsKeepTheirBlocksByteForByte) {
    struct Case {
        const char* name;
        Bytes block;  // the identity block with its length byte
        std::string identity;
    };
    // TenByteIdentity is filled up with a zero to 11 bytes. FourteenByteIdentity begins with the
    // looping identity but is still loaded as an unknown extension, because its block is not 11
    // bytes long.
    const std::vector<Case> cases = {
        {"Unregistered", Builder().Raw({11}).Text("XMP DataXMP"), "XMP DataXMP"},
        {"TenByteIdentity", Builder().Raw({10}).Text("ABCDEFGH12"),
         std::string("ABCDEFGH12\0", 11)},
        // Longer than 11: the first 11 bytes are the identity, the rest is skipped.
        {"FourteenByteIdentity", Builder().Raw({14}).Text("NETSCAPE2.0xyz"), "NETSCAPE2.0"},
    };
    // Two sub-blocks: length 3 with DE AD 00, then length 1 with 7F. The zero inside the first is
    // data and must not be mistaken for the terminator, which is the last byte.
    const Bytes payload = {0x03, 0xDE, 0xAD, 0x00, 0x01, 0x7F, 0x00};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded r = Load(Start()
                                  .Raw({0x21, 0xFF})
                                  .Raw(c.block)
                                  .Raw(payload)
                                  .Image(0, 0, 2, 2, 0, kPixels)
                                  .Trailer());
        auto* unknown = OnlyExtension<TGIFUnknownAppExtension>(r);
        ASSERT_NE(unknown, nullptr);
        EXPECT_EQ(IdentityText(unknown->AppIdentity()), c.identity);
        ASSERT_EQ(unknown->RawBlocks().size(), 2u);
        EXPECT_EQ(unknown->RawBlocks()[0]->BlockBytes(), (Bytes{0xDE, 0xAD, 0x00}));
        EXPECT_EQ(unknown->RawBlocks()[1]->BlockBytes(), (Bytes{0x7F}));
        EXPECT_EQ(PixelsOf(*r.image->Frames().FrameAt(0)), kPixels);
    }
}

TEST(GIFReaderTest, ByteAfterExtensionsOtherThanAnIntroducer) {
    // A 0 ends the frame without an image; anything else is taken as its image separator.
    const Loaded zero =
        Load(Start().Control(0).Raw({0x00}).Image(0, 0, 2, 2, 0, kPixels).Trailer());
    ASSERT_EQ(zero.image->Frames().ItemCount(), 2);
    EXPECT_TRUE(zero.image->Frames().FrameAt(0)->IsEmpty());
    EXPECT_EQ(zero.warnings,
              (std::vector<Warning>{{"TGIFExtensionList", "Invalid extension introducer"}}));

    Bytes other = Start().Control(0).Image(0, 0, 2, 2, 0, kPixels).Trailer();
    // Counts back from the end to the image separator: one trailer byte, then the image data, then
    // the 10 descriptor bytes that the separator begins. The offset is right only while the pixels
    // passed here match those of the image above.
    other[other.size() - 1 - Builder::ImageData(kPixels).size() - 10] = 'X';
    const Loaded x = Load(other);
    ASSERT_EQ(x.image->Frames().ItemCount(), 1);
    // The odd byte is kept as read and not replaced by the normal separator, while the rest of the
    // descriptor and the pixels are read as usual.
    EXPECT_EQ(x.image->Frames().FrameAt(0)->FrameDescriptor().SeparatorByte, 'X');
    EXPECT_EQ(PixelsOf(*x.image->Frames().FrameAt(0)), kPixels);
    EXPECT_EQ(x.messages, std::vector<std::string>{"Invalid extension introducer"});
}

TEST(GIFReaderTest, ResolveExtensionClassRestoresThePosition) {
    struct Case {
        const char* name;
        // Begins with the label, because the method is called with the introducer byte already
        // consumed.
        Bytes afterIntroducer;
        // Null means that no class can be chosen, because the label is unknown or the bytes needed
        // to decide are missing.
        const TGIFExtensionClass* want;
    };
    const std::vector<Case> cases = {
        {"Control", {0xF9, 0x04}, &TGIFGraphicControlExtension::StaticClass()},
        {"Comment", {0xFE, 0x00}, &TGIFCommentExtension::StaticClass()},
        {"Text", {0x01, 0x0C}, &TGIFTextExtension::StaticClass()},
        {"Loop", Builder().Raw({0xFF, 0x0B}).Text("NETSCAPE2.0").Raw({0x03, 0x01, 0, 0, 0}),
         &TGIFAppExtNSLoop::StaticClass()},
        {"Unregistered", Builder().Raw({0xFF, 0x0B}).Text("ZZZZZZZZ1.0").Raw({0x00}),
         &TGIFUnknownAppExtension::StaticClass()},
        {"LongIdentity", Builder().Raw({0xFF, 0x0C}).Text("ZZZZZZZZ1.0!"),
         &TGIFApplicationExtension::StaticClass()},
        // An 11-byte first data sub-block is looked at as an identity in turn.
        {"DataBlockLikeAnIdentity",
         Builder().Raw({0xFF, 0x0B}).Text("ZZZZZZZZ1.0").Raw({0x0B}).Text("NETSCAPE2.0").Raw({0}),
         &TGIFAppExtNSLoop::StaticClass()},
        {"UnknownLabel", {0x77}, nullptr},
        {"NoLabel", {}, nullptr},
        {"IdentityLengthMissing", {0xFF}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = MakeMemoryStream(c.afterIntroducer);
        // Class objects are compared by address, so each StaticClass() has to refer to the same
        // object every time.
        EXPECT_EQ(TGIFExtension::ResolveExtensionClass(*stream), c.want);
        // The lookup is only a peek: the position must come back even when nothing was resolved,
        // so that the label can be read again.
        EXPECT_EQ(stream->Position(), 0);
    }
}

TEST(GIFReaderTest, WarningsComeFromTheirItems) {
    const Loaded r = Load(Start().Image(0, 0, 2, 2, 0, kPixels).Raw({0x55}));
    // One stray byte draws two warnings, first from the frame list and then from the trailer, and
    // each names the item that raised it.
    EXPECT_EQ(r.warnings, (std::vector<Warning>{{"TGIFImageList", "Unknown GIF block type"},
                                                {"TGIFTrailer", "Invalid Image trailer"}}));
}

// One recorded callback. The rectangle is left out because the test checks it inside the callback.
struct ProgressEvent {
    std::string sender;
    TProgressStage stage;
    int percent;
    bool redraw;
    std::string message;
    friend bool operator==(const ProgressEvent&, const ProgressEvent&) = default;
};

TEST(GIFReaderTest, ProgressStartsRunsPerFrameAndEnds) {
    using Event = ProgressEvent;
    const Bytes bytes =
        Start().Image(0, 0, 2, 2, 0, kPixels).Image(0, 0, 2, 2, 0, kPixels).Trailer();
    TGIFImage image;
    std::vector<Event> events;
    image.OnProgress = [&](TObject* sender, TProgressStage stage, std::uint8_t percent, bool redraw,
                           const TRect& rect, const std::string& message) {
        EXPECT_EQ(rect, (TRect{0, 0, 0, 0}));
        events.push_back({sender->ClassName(), stage, percent, redraw, message});
    };
    auto stream = MakeMemoryStream(bytes);
    image.LoadFromStream(*stream);
    const auto size = static_cast<int>(bytes.size());
    // The 10 bytes are the image separator and the nine descriptor bytes after it.
    const auto frameBytes = static_cast<int>(10 + Builder::ImageData(kPixels).size());
    // Percent of the stream consumed, rounded to nearest by adding half the size before dividing.
    // For example, 34 of 51 bytes gives (3400 + 25) / 51 = 67, where plain division would give 66.
    const int first = ((size - 1 - frameBytes) * 100 + size / 2) / size;  // after frame 1
    const int second = ((size - 1) * 100 + size / 2) / size;
    // Redraw is requested only with the final event, and the running events come from the frame
    // list while the first and last come from the image.
    EXPECT_EQ(events, (std::vector<Event>{
                          {"TGIFImage", TProgressStage::psStarting, 0, false, "Loading..."},
                          {"TGIFImageList", TProgressStage::psRunning, first, false, "Loading..."},
                          {"TGIFImageList", TProgressStage::psRunning, second, false, "Loading..."},
                          {"TGIFImage", TProgressStage::psEnding, 100, true, "Loading..."}}));
}

// Loads twice into the same image. The second file has one frame and no global table, so frames or
// colours left over from the first would show in the counts.
TEST(GIFReaderTest, LoadStartsFromAnEmptyDocument) {
    TGIFImage image;
    auto first =
        MakeMemoryStream(Start().Image(0, 0, 2, 2, 0, kPixels).Image(0, 0, 1, 1, 0, {0}).Trailer());
    image.LoadFromStream(*first);
    ASSERT_EQ(image.Frames().ItemCount(), 2);
    auto second =
        MakeMemoryStream(Builder().Header().Screen(1, 1).Image(0, 0, 1, 1, 0, {1}).Trailer());
    image.LoadFromStream(*second);
    EXPECT_EQ(image.Frames().ItemCount(), 1);
    EXPECT_EQ(image.GlobalColors().EntryCount(), 0);
    EXPECT_EQ(image.GetWidth(), 1);
}

TEST(GIFReaderTest, ReadTextBlocksCutsAtZeroAndStopsAtTheEnd) {
    // The old entry proves that the list is replaced and not appended to.
    TGIFTextLines lines{"old"};
    auto stream = MakeMemoryStream(Builder().Raw({2}).Text("ab").Raw({3, 'c', 0, 'd'}));
    ReadTextBlocks(*stream, lines);  // no terminator: the missing length byte ends it
    EXPECT_EQ(lines, (TGIFTextLines{"ab", "c"}));
    // A missing length byte ends the list quietly, but a length of 5 with only two bytes behind it
    // is an error.
    auto cut = MakeMemoryStream(Builder().Raw({5}).Text("ab"));
    EXPECT_THROW_MSG(ReadTextBlocks(*cut, lines), GIFException, "Premature end of data");
}

}  // namespace
