// Round trips through the writer and the reader: every document the writer produces reads back
// to the same frames, indices, colour tables and extensions.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/io/Stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives each entry its own second component, 255 - i, so for up to 256 entries no two are equal
// and a shifted or swapped entry shows in a comparison. The other two wrap modulo 256: with seed
// 0, entry 100 is (44, 155, 188). The seed moves only the first component.
std::vector<TGIFColor> Colors(int n, int seed) {
    std::vector<TGIFColor> colors;
    for (int i = 0; i < n; ++i)
        colors.push_back({static_cast<std::uint8_t>(i * 3 + seed),
                          static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)});
    return colors;
}

void SetColors(TGIFColorMap& table, const std::vector<TGIFColor>& colors) {
    table.LoadFromTriples(colors.data(), static_cast<std::int32_t>(colors.size()));
}

// The reference is taken before the move and points to the heap object, so it stays valid only
// while the image owns the frame. The rectangle is set here because FillPixels relies on the
// frame's pixel buffer having its size.
TGIFSubImage& AddFrame(TGIFImage& image, int left, int top, int width, int height) {
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->SetFrameRect(left, top, width, height);
    TGIFSubImage& ref = *frame;
    image.AddFrame(std::move(frame));
    return ref;
}

// Appends at the end, so the order of calls is the order in which ExpectSameDocument compares the
// extensions.
template <typename T>
T& AddExtension(TGIFSubImage& frame) {
    auto extension = std::make_unique<T>(&frame);
    T& ref = *extension;
    frame.ExtensionItems().AppendItem(std::move(extension));
    return ref;
}

// Each pixel after the first repeats its predecessor with runBias percent probability, otherwise
// it draws an index below colours. A bias of 0 gives noise, 99 long runs. colours must lie between
// 1 and 256 to fit the byte.
void FillPixels(TGIFSubImage& frame, std::mt19937& rng, int colours, int runBias) {
    std::uniform_int_distribution<int> colour(0, colours - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uint8_t* p = frame.PixelIndices();
    for (std::int32_t i = 0; i < frame.PixelBytes(); ++i)
        p[i] =
            (i > 0 && percent(rng) < runBias) ? p[i - 1] : static_cast<std::uint8_t>(colour(rng));
}

std::vector<TGIFColor> Entries(const TGIFColorMap& table) {
    return std::vector<TGIFColor>(table.Entries(), table.Entries() + table.EntryCount());
}

// Tables are written padded with zero entries to a power of two; a global table to the size
// the screen descriptor announces, which the largest table of the document decides.
void ExpectSameTable(const TGIFColorMap& have, const TGIFColorMap& want, bool global = false) {
    // An empty table must stay empty. The return is needed because 1 shifted by any bit count is
    // at least 1, which a count of zero would fail below.
    if (want.EntryCount() == 0) {
        EXPECT_EQ(have.EntryCount(), 0);
        return;
    }
    if (global) {
        // Only a lower bound: 16 global entries beside a 64-entry local table may come back as
        // more than 16.
        EXPECT_GE(have.EntryCount(), 1 << want.BitsNeeded());
        // A power of two shares no bit with its predecessor: 64 & 63 is 0, while 48 & 47 is 32.
        // Zero would pass too, but the bound above excludes it.
        EXPECT_EQ(have.EntryCount() & (have.EntryCount() - 1), 0);
    } else {
        ASSERT_EQ(have.EntryCount(), 1 << want.BitsNeeded());
    }
    std::vector<TGIFColor> padded = Entries(want);
    // Value-initialised entries fill the gap: 200 wanted colours against 256 read ones get 56 zero
    // entries, so the padding is compared as well.
    padded.resize(static_cast<std::size_t>(have.EntryCount()));
    EXPECT_TRUE(Entries(have) == padded);
}

// The branch is chosen by the dynamic type of want. The class names are asserted equal first, so
// the reference casts of have do not throw on a mismatch. A kind without a branch here is compared
// by class name alone.
void ExpectSameExtension(const TGIFExtension& have, const TGIFExtension& want) {
    ASSERT_EQ(have.ClassName(), want.ClassName());
    if (auto* w = dynamic_cast<const TGIFGraphicControlExtension*>(&want)) {
        EXPECT_EQ(dynamic_cast<const TGIFGraphicControlExtension&>(have).ControlBlock(),
                  w->ControlBlock());
    } else if (auto* c = dynamic_cast<const TGIFCommentExtension*>(&want)) {
        // A line longer than a sub-block is written in pieces, which read back as lines.
        TGIFTextLines pieces;
        // A line of 300 characters becomes pieces of 255 and 45. An empty line yields no piece, so
        // it is expected to vanish.
        for (const std::string& line : c->CommentLines())
            for (std::size_t at = 0; at < line.size(); at += 255)
                pieces.push_back(line.substr(at, 255));
        EXPECT_EQ(dynamic_cast<const TGIFCommentExtension&>(have).CommentLines(), pieces);
    } else if (auto* t = dynamic_cast<const TGIFTextExtension*>(&want)) {
        const auto& h = dynamic_cast<const TGIFTextExtension&>(have);
        EXPECT_EQ(h.TextBlock(), t->TextBlock());
        EXPECT_EQ(h.TextLines(), t->TextLines());
    } else if (auto* l = dynamic_cast<const TGIFAppExtNSLoop*>(&want)) {
        const auto& h = dynamic_cast<const TGIFAppExtNSLoop&>(have);
        EXPECT_EQ(h.AppIdentity(), l->AppIdentity());
        EXPECT_EQ(h.LoopCount(), l->LoopCount());
        EXPECT_EQ(h.BufferHint(), l->BufferHint());
    } else if (auto* u = dynamic_cast<const TGIFUnknownAppExtension*>(&want)) {
        const auto& h = dynamic_cast<const TGIFUnknownAppExtension&>(have);
        EXPECT_EQ(h.AppIdentity(), u->AppIdentity());
        // Fatal, because the loop indexes both lists with one counter.
        ASSERT_EQ(h.RawBlocks().size(), u->RawBlocks().size());
        for (std::size_t i = 0; i < h.RawBlocks().size(); ++i)
            EXPECT_EQ(h.RawBlocks()[i]->BlockBytes(), u->RawBlocks()[i]->BlockBytes());
    }
}

// Counts are asserted before anything is indexed by them. A fatal failure inside a helper returns
// only from that helper, so the remaining parts are still compared.
void ExpectSameDocument(TGIFImage& have, TGIFImage& want) {
    EXPECT_EQ(have.GetWidth(), want.GetWidth());
    EXPECT_EQ(have.GetHeight(), want.GetHeight());
    ExpectSameTable(have.GlobalColors(), want.GlobalColors(), true);
    ASSERT_EQ(have.Frames().ItemCount(), want.Frames().ItemCount());
    for (std::int32_t i = 0; i < want.Frames().ItemCount(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        TGIFSubImage& h = *have.Frames().FrameAt(i);
        TGIFSubImage& w = *want.Frames().FrameAt(i);
        EXPECT_EQ(h.FrameRect(), w.FrameRect());
        EXPECT_EQ(h.InterlaceFlag(), w.InterlaceFlag());
        EXPECT_EQ(h.HasTransparency(), w.HasTransparency());
        ASSERT_EQ(h.PixelBytes(), w.PixelBytes());
        // A frame without an image has no pixels, and its buffer is not asked for.
        if (w.PixelBytes() > 0) {
            EXPECT_TRUE(Bytes(h.PixelIndices(), h.PixelIndices() + h.PixelBytes()) ==
                        Bytes(w.PixelIndices(), w.PixelIndices() + w.PixelBytes()));
        }
        ExpectSameTable(h.LocalColors(), w.LocalColors());
        ASSERT_EQ(h.ExtensionItems().ItemCount(), w.ExtensionItems().ItemCount());
        for (std::int32_t e = 0; e < w.ExtensionItems().ItemCount(); ++e)
            ExpectSameExtension(*h.ExtensionItems().ExtensionAt(e),
                                *w.ExtensionItems().ExtensionAt(e));
    }
}

// Saves, rewinds, and reads into a fresh image whose warning handler is installed before loading,
// so that warnings raised while reading are caught.
void ExpectRoundTrip(TGIFImage& document) {
    TMemoryStream stream;
    document.SaveToStream(stream);
    stream.SetPosition(0);
    TGIFImage read;
    std::vector<std::string> warnings;
    read.SetWarningHandler(
        [&](TObject*, int, const std::string& message) { warnings.push_back(message); });
    read.LoadFromStream(stream);
    // The message operand is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    // The reader must consume the stream to its last byte, neither stopping early nor leaving a
    // rest.
    EXPECT_EQ(stream.Position(), stream.Size());
    ExpectSameDocument(read, document);
}

TEST(RoundTripTest, TileAsTheExportWritesIt) {
    std::mt19937 rng(1);
    TGIFImage document;
    SetColors(document.GlobalColors(), Colors(200, 0));
    document.GlobalColors().SetSortedByUse(true);
    FillPixels(AddFrame(document, 0, 0, 100, 50), rng, 200, 70);
    ExpectRoundTrip(document);
}

TEST(RoundTripTest, AnimationWithEveryExtensionKind) {
    std::mt19937 rng(2);
    TGIFImage document;
    SetColors(document.GlobalColors(), Colors(16, 1));
    TGIFSubImage& first = AddFrame(document, 0, 0, 40, 30);
    TGIFAppExtNSLoop& loop = AddExtension<TGIFAppExtNSLoop>(first);
    loop.SetLoopCount(5);
    // Four different bytes, so a wrong byte order in writing or reading changes the value.
    loop.SetBufferHint(0x01020304);
    TGIFGraphicControlExtension& control = AddExtension<TGIFGraphicControlExtension>(first);
    control.SetTransparentFlag(true);
    control.SetTransparentIndex(3);
    control.SetDelayHundredths(12);
    control.SetDisposalCode(2);
    TGIFCommentExtension& comment = AddExtension<TGIFCommentExtension>(first);
    // The second line exceeds one sub-block and reads back as two lines, which ExpectSameExtension
    // allows for.
    comment.CommentLines() = {"first line", std::string(300, 'x')};
    FillPixels(first, rng, 16, 50);

    TGIFSubImage& second = AddFrame(document, 5, 4, 17, 13);
    SetColors(second.LocalColors(), Colors(64, 9));
    second.SetInterlaceFlag(true);
    TGIFTextExtension& text = AddExtension<TGIFTextExtension>(second);
    text.TextBlock() = TGIFTextBlock{12, 1, 2, 30, 20, 8, 10, 1, 0};
    text.TextLines() = {"Hello"};
    TGIFUnknownAppExtension& unknown = AddExtension<TGIFUnknownAppExtension>(second);
    // Eleven characters: the eight of the application identifier, "XMP Data", and the three of the
    // authentication code, "XMP".
    unknown.AppIdentity() = MakeAppIdentity("XMP DataXMP");
    // One byte is the shortest block with data and 255 the longest a sub-block can hold. The byte
    // counter below still ends at 255, since it never has to pass it.
    for (std::uint8_t length : {std::uint8_t{1}, std::uint8_t{255}, std::uint8_t{7}}) {
        auto block = std::make_unique<TGIFBlock>(length);
        for (std::uint8_t i = 0; i < length; ++i)
            block->BlockBytes()[i] = static_cast<std::uint8_t>(i ^ 0x5A);
        unknown.RawBlocks().push_back(std::move(block));
    }
    FillPixels(second, rng, 64, 20);

    // A closing comment on a frame without an image.
    auto last = std::make_unique<TGIFSubImage>(&document);
    // Built without AddFrame, which would give it a rectangle. The comment is attached before the
    // frame moves into the document.
    AddExtension<TGIFCommentExtension>(*last).CommentLines() = {"the end"};
    document.AddFrame(std::move(last));
    ExpectRoundTrip(document);
}

// One generator runs through all rounds, so a round's document depends on the draws before it, and
// adding or removing a draw changes every later document.
TEST(RoundTripTest, RandomDocuments) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        TGIFImage document;
        const int globalBits = std::uniform_int_distribution<int>(0, 8)(rng);
        // Zero bits leave the document without a global table, and each frame then gets a local
        // one.
        if (globalBits > 0) SetColors(document.GlobalColors(), Colors(1 << globalBits, round));
        const int frames = std::uniform_int_distribution<int>(1, 4)(rng);
        for (int f = 0; f < frames; ++f) {
            const int width = std::uniform_int_distribution<int>(1, 120)(rng);
            const int height = std::uniform_int_distribution<int>(1, 90)(rng);
            TGIFSubImage& frame =
                AddFrame(document, percent(rng) % 7, percent(rng) % 5, width, height);
            int colours = 1 << std::max(globalBits, 1);
            // Without a global table the local one is mandatory and no percentage is drawn;
            // otherwise about 40 percent of the frames get one. Its size replaces colours,
            // including the fallback of 2 set above for zero global bits.
            if (globalBits == 0 || percent(rng) < 40) {
                const int bits = std::uniform_int_distribution<int>(1, 8)(rng);
                colours = 1 << bits;
                SetColors(frame.LocalColors(), Colors(colours, f));
            }
            frame.SetInterlaceFlag(percent(rng) < 30);
            // The bound is the size of the table the frame uses: 3 global bits and no local table
            // give min(8, 8) = 8, a local table of 5 bits gives 32.
            FillPixels(frame, rng,
                       std::min(colours, globalBits > 0 && frame.LocalColors().EntryCount() == 0
                                             ? 1 << globalBits
                                             : colours),
                       percent(rng));
        }
        ExpectRoundTrip(document);
        // Fatal assertions in the helpers do not end this loop, so it stops here at the first
        // failing round.
        if (HasFailure()) break;
    }
}

}  // namespace
