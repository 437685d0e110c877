// Writing what the reader made of a damaged file: the output holds only well-formed blocks, and
// giflib reads back exactly the frames the document holds. Hand-made files with one fault each,
// then a fixed series of mutants of the shared GIF files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/model/GIFCommentExtension.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSettings.h"
#include "gif/model/GIFSubImage.h"
#include "gif/model/GIFTextExtension.h"
#include "platform/core/Exceptions.h"
#include "tests/support/GiflibOracle.h"
#include "tests/support/TestData.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A small budget: a mutant may announce huge frames, which only cost time here.
constexpr std::int64_t kMutantPixelBudget = std::int64_t{1} << 24;

struct Loaded {
    bool Read = false;
    std::vector<std::string> Warnings;
};

Loaded Load(TGIFImage& image, const Bytes& bytes) {
    Loaded loaded;
    image.SetWarningHandler(
        [&](TObject*, int, const std::string& message) { loaded.Warnings.push_back(message); });
    auto stream = MakeMemoryStream(bytes);
    try {
        image.LoadFromStream(*stream);
        loaded.Read = true;
    } catch (const GIFException&) {
    } catch (const EOutOfMemory&) {
    }
    image.SetWarningHandler(nullptr);
    return loaded;
}

// The document written, or nothing when the writer refuses it (say, a pixel outside its table).
std::optional<Bytes> Save(TGIFImage& image) {
    TMemoryStream stream;
    try {
        image.SaveToStream(stream);
    } catch (const GIFException&) {
        return std::nullopt;
    }
    return stream.Bytes();
}

// giflib's whole-file read takes the byte after a comment without sub-blocks (0x21, 0xFE, 0x00,
// which the layout writes for a comment of empty lines) as one more sub-block length, and loses
// its place. Such comments leave the document before it is compared; the rest is checked.
void DropEmptyComments(TGIFImage& image) {
    for (std::int32_t i = 0; i < image.Frames().ItemCount(); ++i) {
        TGIFExtensionList& extensions = image.Frames().FrameAt(i)->ExtensionItems();
        for (std::int32_t e = extensions.ItemCount() - 1; e >= 0; --e) {
            const auto* comment =
                dynamic_cast<const TGIFCommentExtension*>(extensions.ExtensionAt(e));
            if (comment != nullptr &&
                std::all_of(comment->CommentLines().begin(), comment->CommentLines().end(),
                            [](const std::string& line) { return line.empty(); }))
                extensions.FreeAt(e);
        }
    }
}

bool HasImage(const TGIFImage& image) {
    for (std::int32_t i = 0; i < image.Frames().ItemCount(); ++i)
        if (!image.Frames().FrameAt(i)->IsEmpty()) return true;
    return false;
}

// giflib reads the file, and finds the frames with an image that the document holds, each
// where the document has it and with its pixels.
std::string CompareWithGiflib(TGIFImage& image, const Bytes& written) {
    oracle::DecodedGif decoded;
    try {
        decoded = oracle::GiflibDecode(written);
    } catch (const std::runtime_error& e) {
        return std::string("giflib refuses the output: ") + e.what();
    }
    std::vector<const TGIFSubImage*> frames;
    for (std::int32_t i = 0; i < image.Frames().ItemCount(); ++i)
        if (!image.Frames().FrameAt(i)->IsEmpty()) frames.push_back(image.Frames().FrameAt(i));
    if (decoded.Frames.size() != frames.size())
        return "giflib finds " + std::to_string(decoded.Frames.size()) + " images, the document " +
               std::to_string(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const TGIFSubImage& ours = *frames[i];
        const oracle::DecodedFrame& theirs = decoded.Frames[i];
        if (theirs.Left != ours.FrameLeft() || theirs.Top != ours.FrameTop() ||
            theirs.Width != ours.FrameWidth() || theirs.Height != ours.FrameHeight())
            return "image " + std::to_string(i + 1) + " is placed elsewhere";
        if (Bytes(ours.PixelIndices(), ours.PixelIndices() + ours.PixelBytes()) != theirs.Indices)
            return "image " + std::to_string(i + 1) + " has other pixels";
    }
    return "";
}

// --- Hand-made files, each with one fault (tests/gif/decoding/crashers/README.md) ---

struct DamageCase {
    const char* name;
    const char* file;
    std::vector<std::string> warnings;  // what the reader still reports
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedInputWrite : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedInputWrite, OutputHoldsOnlyWellFormedBlocks) {
    const DamageCase& c = GetParam();
    const Bytes input =
        ReadFileBytes(SourcePath(std::string("tests/gif/decoding/crashers/") + c.file));
    TGIFImage image;
    const Loaded loaded = Load(image, input);
    ASSERT_TRUE(loaded.Read);
    EXPECT_EQ(loaded.Warnings, c.warnings);
    const std::optional<Bytes> written = Save(image);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(CompareWithGiflib(image, *written), "");
    EXPECT_EQ(written->back(), 0x3B);  // the trailer
}

INSTANTIATE_TEST_SUITE_P(
    Crafted, DamagedInputWrite,
    testing::Values(
        DamageCase{"ChangedSeparator", "separator-changed.gif", {"Invalid extension introducer"}},
        DamageCase{"ChangedControlTerminator", "control-terminator-changed.gif", {}},
        DamageCase{"ChangedControlBlockSize", "control-block-size-changed.gif", {}},
        DamageCase{"ChangedTextBlockSize", "text-block-size-changed.gif", {}}),
    [](const testing::TestParamInfo<DamageCase>& param) { return std::string(param.param.name); });

// The faults' own bytes: the reader keeps them in the model, the writer does not repeat them.
TEST(DamagedInputWriteTest, DamagedBytesStayInTheModelOnly) {
    const auto read = [](const char* file, TGIFImage& image) {
        ASSERT_TRUE(Load(image, ReadFileBytes(
                                    SourcePath(std::string("tests/gif/decoding/crashers/") + file)))
                        .Read);
    };
    // Header (6), screen (7), table of 2 (6): the first block starts at 19.
    constexpr std::size_t kFirstBlock = 19;
    {
        TGIFImage image;
        read("separator-changed.gif", image);
        EXPECT_EQ(image.Frames().FrameAt(0)->FrameDescriptor().SeparatorByte, 0xE3);
        const Bytes written = *Save(image);
        EXPECT_EQ(written.at(kFirstBlock + 8), 0x2C);
    }
    {
        TGIFImage image;
        read("control-terminator-changed.gif", image);
        const TGIFControlBlock& block =
            image.Frames().FrameAt(0)->ControlExtension()->ControlBlock();
        EXPECT_EQ(block.Terminator, 2);
        const Bytes written = *Save(image);
        EXPECT_EQ(Bytes(written.begin() + kFirstBlock, written.begin() + kFirstBlock + 8),
                  (Bytes{0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00}));
    }
    {
        TGIFImage image;
        read("control-block-size-changed.gif", image);
        EXPECT_EQ(image.Frames().FrameAt(0)->ControlExtension()->ControlBlock().BlockSize, 7);
        EXPECT_EQ(Save(image)->at(kFirstBlock + 2), 0x04);
    }
    {
        TGIFImage image;
        read("text-block-size-changed.gif", image);
        const auto* text = dynamic_cast<TGIFTextExtension*>(
            image.Frames().FrameAt(0)->ExtensionItems().ExtensionAt(0));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->TextBlock().BlockSize, 0x0D);
        EXPECT_EQ(Save(image)->at(kFirstBlock + 2), 0x0C);
    }
}

// --- Mutants of the shared files ---

// The offsets of a valid file's structure: everything but colour tables and the bytes inside
// data sub-blocks (whose damage only changes colours, pixels or text).
std::vector<std::size_t> StructureOffsets(const Bytes& bytes) {
    std::vector<std::size_t> offsets;
    const auto add = [&](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) offsets.push_back(i);
    };
    const auto subBlocks = [&](std::size_t at) {
        while (at < bytes.size()) {
            add(at, 1);
            if (bytes[at] == 0) return at + 1;
            at += bytes[at] + 1u;
        }
        return at;
    };
    add(0, 13);
    std::size_t at = 13;
    if (bytes[10] & 0x80) at += 3u * (2u << (bytes[10] & 7u));
    while (at < bytes.size()) {
        if (bytes[at] == 0x21 && at + 2 < bytes.size()) {
            add(at, 2);
            if (bytes[at + 1] == 0xF9) add(at + 3, 4);  // the control block's fields
            at = subBlocks(at + 2);
        } else if (bytes[at] == 0x2C && at + 10 < bytes.size()) {
            add(at, 11);  // descriptor and minimum code size
            const std::uint8_t flags = bytes[at + 9];
            at += 10;
            if (flags & 0x80) at += 3u * (2u << (flags & 7u));
            add(at, 1);
            at = subBlocks(at + 1);
        } else {
            add(at, 1);  // the trailer
            break;
        }
    }
    return offsets;
}

// One deterministic change: a structure byte set to a random or a meaningful value, deleted,
// doubled or the file cut there; now and then a byte anywhere.
Bytes Mutate(const Bytes& original, const std::vector<std::size_t>& structure, std::mt19937& rng) {
    static constexpr std::uint8_t kMeaningful[] = {0x00, 0x01, 0x02, 0x04, 0x0B, 0x21,
                                                   0x2C, 0x3B, 0x80, 0xF9, 0xFE, 0xFF};
    Bytes bytes = original;
    const std::size_t at =
        rng() % 8 == 0 ? rng() % bytes.size() : structure[rng() % structure.size()];
    switch (rng() % 6) {
        case 0:
        case 1:
            bytes[at] = static_cast<std::uint8_t>(rng());
            break;
        case 2:
            bytes[at] = kMeaningful[rng() % std::size(kMeaningful)];
            break;
        case 3:
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 4:
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         kMeaningful[rng() % std::size(kMeaningful)]);
            break;
        default:
            bytes.resize(at + 1);
            break;
    }
    return bytes;
}

TEST(DamagedInputWriteTest, EveryWrittenMutantIsReadByGiflib) {
    struct Source {
        const char* file;
        int mutants;
    };
    // Fewer mutants of the large pictures, whose round trip takes longer.
    const Source sources[] = {
        {"animated-red-blue.gif", 500},
        {"bricks-dither.gif", 100},
        {"bricks-gray.gif", 100},
        {"bricks-nodither.gif", 100},
        {"harvesters.gif", 10},
        {"hat.gif", 100},
        {"hibiscus.regular.gif", 30},
        {"hippopotamus.interlaced.gif", 400},
        {"hippopotamus.regular.gif", 400},
        {"muybridge.gif", 500},
        {"pjw-thumbnail.gif", 800},
    };
    std::mt19937 rng(19);  // the same mutants on every run
    int written = 0;
    for (const Source& source : sources) {
        const Bytes original = ReadFileBytes(TestDataPath(std::string("gif/") + source.file));
        const std::vector<std::size_t> structure = StructureOffsets(original);
        ASSERT_FALSE(structure.empty());
        for (int n = 0; n < source.mutants; ++n) {
            const Bytes mutant = Mutate(original, structure, rng);
            const bool optimize = rng() % 4 == 0;  // as convert --optimize
            TGIFImage image;
            image.SetMaxFramePixels(kMutantPixelBudget);
            image.SetMaxDocumentPixels(kMutantPixelBudget);
            if (!Load(image, mutant).Read || image.GetEmpty()) continue;
            if (optimize) {
                try {
                    image.OptimizeDocument(
                        OptimizeOption::OptCrop | OptimizeOption::OptMerge |
                            OptimizeOption::OptCleanup | OptimizeOption::OptCompactTables |
                            OptimizeOption::OptReduceColors,
                        TReductionMethod::KeepColors, TDitherKind::NearestColor, 8);
                } catch (const GIFException&) {
                    continue;
                }
            }
            // convert refuses a document without an image: giflib (and most viewers) refuse
            // such a file.
            if (!HasImage(image)) continue;
            DropEmptyComments(image);
            const std::optional<Bytes> output = Save(image);
            if (!output) continue;
            ++written;
            const std::string difference = CompareWithGiflib(image, *output);
            if (!difference.empty()) {
                ADD_FAILURE() << source.file << " mutant " << n << (optimize ? " optimized" : "")
                              << ": " << difference;
            }
        }
    }
    // Most mutants are still pictures: the loop has checked something.
    EXPECT_GT(written, 1500);
}

}  // namespace
