// The reader against giflib: every shared GIF decodes to the same frames, indices and colour
// tables; damaged copies of them never crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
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

// Loads bytes that may be damaged: a GIFException is fine, anything else (or a crash) is not.
void LoadDamaged(const Bytes& bytes) {
    TGIFImage image;
    auto stream = MakeMemoryStream(bytes);
    try {
        image.LoadFromStream(*stream);
    } catch (const GIFException&) {
        EXPECT_EQ(stream->Position(), 0);  // a failed load puts the stream back
    }
}

TEST(GIFInteropTest, TruncatedFilesLoadOrFailCleanly) {
    for (const auto& path : SharedGIFs()) {
        SCOPED_TRACE(path.filename().string());
        const Bytes bytes = ReadFileBytes(path);
        // Every length for small files, some 60 evenly spread cuts for large ones.
        const std::size_t step = bytes.size() > 4000 ? bytes.size() / 60 : 1;
        for (std::size_t n = 0; n < bytes.size(); n += step)
            LoadDamaged(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
    }
}

TEST(GIFInteropTest, BitFlippedAndSplicedFilesLoadOrFailCleanly) {
    std::mt19937 rng(6);
    const std::vector<std::filesystem::path> files = SharedGIFs();
    std::vector<Bytes> contents;
    for (const auto& path : files) {
        Bytes bytes = ReadFileBytes(path);
        if (bytes.size() > 60000) bytes.resize(60000);  // enough blocks of the large one
        contents.push_back(std::move(bytes));
    }
    for (int round = 0; round < 300; ++round) {
        Bytes bytes = contents[static_cast<std::size_t>(round) % contents.size()];
        std::uniform_int_distribution<std::size_t> at(0, bytes.size() - 1);
        const int flips = 1 + round % 8;
        for (int f = 0; f < flips; ++f)
            bytes[at(rng)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        if (round % 3 == 0) {
            // Splice: the tail of another file after a random cut.
            const Bytes& other = contents[rng() % contents.size()];
            const std::size_t cut = at(rng);
            const std::size_t from = rng() % other.size();
            bytes.resize(cut);
            bytes.insert(bytes.end(), other.begin() + static_cast<std::ptrdiff_t>(from),
                         other.end());
        }
        SCOPED_TRACE(round);
        LoadDamaged(bytes);
    }
}

}  // namespace
