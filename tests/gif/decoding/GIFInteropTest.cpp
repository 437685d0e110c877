// The reader against giflib: every shared GIF decodes to the same frames, indices and colour
// tables; cut and damaged copies of them give the exact outcome of their damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "gif/model/GIFException.h"
#include "tests/support/GiflibOracle.h"
#include "tests/support/TestData.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::filesystem::path> SharedGIFs() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("gif")))
        if (entry.path().extension() == ".gif") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::array<std::uint8_t, 3>> Triples(const TGIFColorMap& map) {
    std::vector<std::array<std::uint8_t, 3>> triples;
    for (std::int32_t i = 0; i < map.EntryCount(); ++i) {
        const TGIFColor& c = map.Entries()[i];
        triples.push_back({c.Red, c.Green, c.Blue});
    }
    return triples;
}

// The frames that hold an image (a closing comment makes an extra frame without one).
std::vector<TGIFSubImage*> ImageFrames(TGIFImage& image) {
    std::vector<TGIFSubImage*> frames;
    for (std::int32_t i = 0; i < image.Frames().ItemCount(); ++i) {
        TGIFSubImage* frame = image.Frames().FrameAt(i);
        if (!frame->IsEmpty()) frames.push_back(frame);
    }
    return frames;
}

class GIFInterop : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(GIFInterop, MatchesGiflib) {
    const Bytes bytes = ReadFileBytes(GetParam());
    const oracle::DecodedGif want = oracle::GiflibDecode(bytes);

    TGIFImage image;
    std::vector<std::string> warnings;
    image.SetWarningHandler(
        [&](TObject*, int, const std::string& message) { warnings.push_back(message); });
    auto stream = MakeMemoryStream(bytes);
    image.LoadFromStream(*stream);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(stream->Position(), static_cast<std::int64_t>(bytes.size()));

    EXPECT_EQ(image.GetWidth(), want.Width);
    EXPECT_EQ(image.GetHeight(), want.Height);
    EXPECT_EQ(Triples(image.GlobalColors()), want.GlobalColors);
    const std::vector<TGIFSubImage*> frames = ImageFrames(image);
    ASSERT_EQ(frames.size(), want.Frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const TGIFSubImage& have = *frames[i];
        const oracle::DecodedFrame& w = want.Frames[i];
        EXPECT_EQ(have.FrameLeft(), w.Left);
        EXPECT_EQ(have.FrameTop(), w.Top);
        ASSERT_EQ(have.FrameWidth(), w.Width);
        ASSERT_EQ(have.FrameHeight(), w.Height);
        EXPECT_EQ(have.InterlaceFlag(), w.Interlaced);
        EXPECT_EQ(Triples(have.LocalColors()), w.LocalColors);
        const Bytes pixels(have.PixelIndices(), have.PixelIndices() + have.PixelBytes());
        EXPECT_TRUE(pixels == w.Indices) << "pixel indices differ";
    }
}

INSTANTIATE_TEST_SUITE_P(SharedFiles, GIFInterop, testing::ValuesIn(SharedGIFs()),
                         [](const testing::TestParamInfo<std::filesystem::path>& param) {
                             std::string name = param.param.stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// ---- Damage ---------------------------------------------------------------------------------

// What a byte of a sound file is, found by walking its blocks apart from the reader. A file cut
// just before a byte gives the outcome of that byte's part.
enum class Part : std::uint8_t {
    Header,               // signature, screen descriptor, global colour table
    BlockStart,           // "!", "," or ";" (a frame's or the file's next block)
    ExtensionLabel,       // the byte after "!"
    ControlBlock,         // a graphic control extension's block and terminator
    IdentityLength,       // an application extension's identity block length
    Identity,             // its 11 identifier and authentication bytes
    FirstAppBlockLength,  // the length of its first sub-block (none: its closing zero)
    AppBlockLength,       // the length of a later sub-block, or its closing zero
    LoopBlockIdentifier,  // the looping extension's sub-block identifier
    LoopBlockData,        // the loop count after it
    AppBlockByte,         // a byte of another application's sub-block
    ImageDescriptor,      // a frame's descriptor after "," and its local colour table
    CodeSize,             // the minimum code size byte
    DataBlockLength,      // an image data sub-block's length, or the data's closing zero
    DataBlockByte,        // a byte within an image data sub-block
};

struct Layout {
    std::vector<Part> parts;             // one per byte of the file
    std::vector<std::size_t> frameEnds;  // just after each frame's closing zero
    std::size_t firstBlock = 0;          // after the header
};

constexpr std::uint8_t kControlLabel = 0xF9;
constexpr std::uint8_t kApplicationLabel = 0xFF;

Layout WalkBlocks(const Bytes& b) {
    Layout layout;
    auto mark = [&](std::size_t count, Part part) {
        layout.parts.insert(layout.parts.end(), count, part);
    };
    const std::size_t globalTable = (b.at(10) & 0x80) != 0 ? 3u * (2u << (b[10] & 7)) : 0;
    mark(13 + globalTable, Part::Header);
    layout.firstBlock = layout.parts.size();
    for (std::size_t at = layout.firstBlock; at < b.size(); at = layout.parts.size()) {
        mark(1, Part::BlockStart);
        if (b[at] == ';') continue;
        if (b[at] == '!') {
            const std::uint8_t label = b.at(at + 1);
            mark(1, Part::ExtensionLabel);
            if (label == kControlLabel) {
                mark(6, Part::ControlBlock);
            } else if (label == kApplicationLabel) {
                EXPECT_EQ(b.at(at + 2), 11);
                mark(1, Part::IdentityLength);
                mark(11, Part::Identity);
                const bool looping =
                    std::string(b.begin() + static_cast<std::ptrdiff_t>(at) + 3,
                                b.begin() + static_cast<std::ptrdiff_t>(at) + 14) == "NETSCAPE2.0";
                for (bool first = true;; first = false) {
                    const std::uint8_t length = b.at(layout.parts.size());
                    mark(1, first ? Part::FirstAppBlockLength : Part::AppBlockLength);
                    if (length == 0) break;
                    if (looping) {
                        // The shared files loop with one sub-block: the loop count.
                        EXPECT_TRUE(first);
                        mark(1, Part::LoopBlockIdentifier);
                        mark(length - 1u, Part::LoopBlockData);
                    } else {
                        mark(length, Part::AppBlockByte);
                    }
                }
            } else {
                ADD_FAILURE() << "no rule for extension label " << int{label};
                return layout;
            }
            continue;
        }
        EXPECT_EQ(b[at], ',');
        const std::uint8_t flags = b.at(at + 9);
        const std::size_t localTable = (flags & 0x80) != 0 ? 3u * (2u << (flags & 7)) : 0;
        mark(9 + localTable, Part::ImageDescriptor);
        mark(1, Part::CodeSize);
        for (;;) {
            const std::uint8_t length = b.at(layout.parts.size());
            mark(1, Part::DataBlockLength);
            if (length == 0) break;
            mark(length, Part::DataBlockByte);
        }
        layout.frameEnds.push_back(layout.parts.size());
    }
    EXPECT_EQ(layout.parts.size(), b.size());
    return layout;
}

/// How a load ended: its error ("" when it loaded), its warnings, its frames with an image.
struct Outcome {
    std::string error;
    std::vector<std::string> warnings;
    std::size_t frames = 0;
};

Outcome LoadDamaged(const Bytes& bytes) {
    Outcome outcome;
    TGIFImage image;
    image.SetWarningHandler(
        [&](TObject*, int, const std::string& message) { outcome.warnings.push_back(message); });
    auto stream = MakeMemoryStream(bytes);
    try {
        image.LoadFromStream(*stream);
        outcome.frames = ImageFrames(image).size();
    } catch (const GIFException& e) {
        outcome.error = e.what();
        EXPECT_EQ(stream->Position(), 0);  // a failed load puts the stream back
    }
    return outcome;
}

struct CutRule {
    Part part;
    const char* error;  // "" when the cut file loads
    std::vector<std::string> warnings;
};

// What a cut just before a byte of each part gives.
const std::vector<CutRule> kCutRules = {
    {Part::Header, "Premature end of data", {}},
    // Between blocks the file simply ends: the frames before it load, the trailer is missing.
    {Part::BlockStart, "", {}},
    {Part::ExtensionLabel, "Unknown extension type", {}},
    {Part::ControlBlock, "", {"Premature end of data"}},
    {Part::IdentityLength, "Unknown extension type", {}},
    {Part::Identity, "Premature end of data", {}},
    // Resolving the class reads on past the identity, for the length of a longer identity
    // block; with nothing there the class stays unknown.
    {Part::FirstAppBlockLength, "Unknown extension type", {}},
    // A missing sub-block length ends the sub-blocks.
    {Part::AppBlockLength, "", {}},
    // A missing identifier reads as 0, which no sub-block has, and ends the loop.
    {Part::LoopBlockIdentifier, "", {}},
    {Part::LoopBlockData, "Premature end of data", {}},
    {Part::AppBlockByte, "Premature end of data", {}},
    {Part::ImageDescriptor, "Premature end of data", {}},
    // Without a code size, or without a sub-block length, the frame keeps its fill value.
    {Part::CodeSize, "", {}},
    {Part::DataBlockLength, "", {}},
    {Part::DataBlockByte, "", {"Premature end of data"}},
};

TEST(GIFInteropTest, CutFilesGiveTheOutcomeOfThePartCut) {
    std::set<Part> seen;
    for (const auto& path : SharedGIFs()) {
        SCOPED_TRACE(path.filename().string());
        const Bytes bytes = ReadFileBytes(path);
        const Layout layout = WalkBlocks(bytes);
        ASSERT_EQ(layout.parts.size(), bytes.size());
        // Every length for small files; for large ones every length outside the image data
        // and some 60 evenly spread cuts.
        const std::size_t step = bytes.size() > 4000 ? bytes.size() / 60 : 1;
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            const Part part = layout.parts[n];
            const bool inData = part == Part::DataBlockByte || part == Part::DataBlockLength;
            if (n % step != 0 && inData) continue;
            const auto rule = std::find_if(kCutRules.begin(), kCutRules.end(),
                                           [&](const CutRule& r) { return r.part == part; });
            ASSERT_NE(rule, kCutRules.end());
            seen.insert(part);
            const Outcome outcome =
                LoadDamaged(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
            EXPECT_EQ(outcome.error, rule->error) << "cut at " << n;
            EXPECT_EQ(outcome.warnings, rule->warnings) << "cut at " << n;
        }
    }
    // Every rule is reached.
    EXPECT_EQ(seen.size(), kCutRules.size());
}

// ---- Changed bytes ----------------------------------------------------------------------------

/// One kind of damage: where it changes a sound file, and what the load must then give.
struct DamageCase {
    const char* name;
    // Changes the bytes; false when the file has no place for this damage.
    std::function<bool(Bytes&, const Layout&)> damage;
    const char* error;  // "" when the file still loads
    std::vector<std::string> warnings;
    int frames = -1;  // the frames with an image that load; -1: all of the file's
};

// The first byte of a part, or none.
std::optional<std::size_t> FirstOf(const Layout& layout, Part part) {
    const auto it = std::find(layout.parts.begin(), layout.parts.end(), part);
    if (it == layout.parts.end()) return std::nullopt;
    return static_cast<std::size_t>(it - layout.parts.begin());
}

// Changes the first byte of a part that satisfies a condition.
std::function<bool(Bytes&, const Layout&)> SetFirst(Part part, std::uint8_t value,
                                                    std::ptrdiff_t offset = 0) {
    return [=](Bytes& b, const Layout& layout) {
        const std::optional<std::size_t> at = FirstOf(layout, part);
        if (!at) return false;
        b.at(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*at) + offset)) = value;
        return true;
    };
}

// Shortens the looping extension's sub-block.
std::function<bool(Bytes&, const Layout&)> SetLoopBlockLength(std::uint8_t length) {
    return [=](Bytes& b, const Layout& layout) {
        const std::optional<std::size_t> at = FirstOf(layout, Part::LoopBlockIdentifier);
        if (!at) return false;
        b[*at - 1] = length;
        return true;
    };
}

class GIFDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(GIFDamage, GivesTheExactOutcome) {
    const DamageCase& c = GetParam();
    int damaged = 0;
    for (const auto& path : SharedGIFs()) {
        SCOPED_TRACE(path.filename().string());
        Bytes bytes = ReadFileBytes(path);
        const Layout layout = WalkBlocks(bytes);
        if (!c.damage(bytes, layout)) continue;
        ++damaged;
        const Outcome outcome = LoadDamaged(bytes);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.warnings, c.warnings);
        if (*c.error == 0) {
            EXPECT_EQ(outcome.frames,
                      c.frames < 0 ? layout.frameEnds.size() : static_cast<std::size_t>(c.frames));
        }
    }
    EXPECT_GT(damaged, 0) << "no shared file has a place for this damage";
}

INSTANTIATE_TEST_SUITE_P(
    All, GIFDamage,
    testing::Values(
        DamageCase{
            "SignatureLetterChanged", SetFirst(Part::Header, 'J', 1), "Invalid GIF signature", {}},
        // The letters' case and the version are not examined.
        DamageCase{"SignatureInLowerCase", SetFirst(Part::Header, 'g'), "", {}},
        DamageCase{"UnknownVersion", SetFirst(Part::Header, 'x', 4), "", {}},
        DamageCase{"ExtensionLabelUnregistered",
                   SetFirst(Part::ExtensionLabel, 0xF8),
                   "Unknown extension type",
                   {}},
        DamageCase{"IdentityBlockShorterThan10",
                   SetFirst(Part::IdentityLength, 9),
                   "Unsupported Application Extension block size",
                   {}},
        DamageCase{"LoopBlockTooShortForItsCount", SetLoopBlockLength(2), "Invalid GIF data", {}},
        // An identity nobody registered loads as an unknown application extension.
        DamageCase{"UnknownApplication", SetFirst(Part::Identity, 'X'), "", {}},
        DamageCase{"CodeSizeAbove11", SetFirst(Part::CodeSize, 12), "Invalid LZW code size", {}},
        DamageCase{"CodeSize255", SetFirst(Part::CodeSize, 255), "Invalid LZW code size", {}},
        // The byte after a frame's extensions is taken as its image separator.
        DamageCase{"ImageSeparatorChangedAfterExtensions",
                   [](Bytes& b, const Layout& layout) {
                       const std::optional<std::size_t> at = FirstOf(layout, Part::ImageDescriptor);
                       if (!at || layout.parts.at(*at - 2) != Part::ControlBlock) return false;
                       b[*at - 1] = '+';
                       return true;
                   },
                   "",
                   {"Invalid extension introducer"}},
        // A stray byte after the first frame ends the frames; the trailer read reports it too.
        DamageCase{"StrayByteAfterTheFirstFrame",
                   [](Bytes& b, const Layout& layout) {
                       b.at(layout.frameEnds.at(0)) = '+';
                       return true;
                   },
                   "",
                   {"Unknown GIF block type", "Invalid Image trailer"},
                   1},
        // A frame without a size takes the logical screen's: the same for a full-screen frame.
        DamageCase{"FullScreenFrameWithoutWidth",
                   [](Bytes& b, const Layout& layout) {
                       const std::size_t at = *FirstOf(layout, Part::ImageDescriptor);
                       const bool fullScreen = b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 0 &&
                                               b[at + 3] == 0 && b[at + 4] == b[6] &&
                                               b[at + 5] == b[7] && b[at + 6] == b[8] &&
                                               b[at + 7] == b[9];
                       if (!fullScreen) return false;
                       b[at + 4] = 0;
                       b[at + 5] = 0;
                       return true;
                   },
                   "",
                   {"Image exceeds Logical Screen size"}}),
    [](const testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.name); });

// Flipped bits in the codes (the sub-block framing intact) either still decode, perhaps
// needing bits after the data's end, or follow a prefix cycle; nothing else.
TEST(GIFInteropTest, FlippedCodeBitsDecodeOrFindACycle) {
    std::mt19937 rng(6);
    const std::vector<std::filesystem::path> files = SharedGIFs();
    for (int round = 0; round < 300; ++round) {
        const auto& path = files[static_cast<std::size_t>(round) % files.size()];
        SCOPED_TRACE(path.filename().string() + " round " + std::to_string(round));
        Bytes bytes = ReadFileBytes(path);
        const Layout layout = WalkBlocks(bytes);
        std::vector<std::size_t> codeBytes;
        for (std::size_t i = 0; i < layout.parts.size(); ++i)
            if (layout.parts[i] == Part::DataBlockByte) codeBytes.push_back(i);
        std::uniform_int_distribution<std::size_t> at(0, codeBytes.size() - 1);
        for (int f = 0; f < 1 + round % 8; ++f)
            bytes[codeBytes[at(rng)]] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        const Outcome outcome = LoadDamaged(bytes);
        if (!outcome.error.empty()) {
            EXPECT_EQ(outcome.error, "Circular decoder table entry");
            continue;
        }
        for (const std::string& warning : outcome.warnings)
            EXPECT_EQ(warning, "Decoder bit buffer under-run");
        EXPECT_EQ(outcome.frames, layout.frameEnds.size());
    }
}

// Frames of another file after a whole frame of one load as frames of both, without warnings.
TEST(GIFInteropTest, FramesSplicedAtFrameEndsLoadFromBothFiles) {
    const std::vector<std::filesystem::path> files = SharedGIFs();
    std::vector<Bytes> contents;
    std::vector<Layout> layouts;
    for (const auto& path : files) {
        contents.push_back(ReadFileBytes(path));
        layouts.push_back(WalkBlocks(contents.back()));
    }
    for (std::size_t a = 0; a < files.size(); ++a) {
        const std::size_t b = (a + 1) % files.size();
        SCOPED_TRACE(files[a].filename().string() + " + " + files[b].filename().string());
        const std::size_t cut = layouts[a].frameEnds.front();
        Bytes bytes(contents[a].begin(), contents[a].begin() + static_cast<std::ptrdiff_t>(cut));
        bytes.insert(bytes.end(),
                     contents[b].begin() + static_cast<std::ptrdiff_t>(layouts[b].firstBlock),
                     contents[b].end());
        const Outcome outcome = LoadDamaged(bytes);
        EXPECT_EQ(outcome.error, "");
        EXPECT_TRUE(outcome.warnings.empty());
        EXPECT_EQ(outcome.frames, 1 + layouts[b].frameEnds.size());
    }
}

}  // namespace
