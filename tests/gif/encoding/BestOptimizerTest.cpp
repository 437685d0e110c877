// The size-first optimization level and its LZW coder: every clear policy, clear plan and
// flexible parse read back by giflib, the image data made ahead taken only for its indices,
// composed pictures before and after on random and real animations, interlacing, the loop count
// that stands on a later frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gif/encoding/BestLZWEncoder.h"
#include "gif/encoding/BestOptimizer.h"
#include "gif/model/GIFAppExtNSLoop.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSettings.h"
#include "tests/gif/encoding/RandomAnimation.h"
#include "tests/support/DocumentBuilder.h"
#include "tests/support/GiflibCompositor.h"
#include "tests/support/GiflibOracle.h"
#include "tests/support/TestData.h"

namespace {

using namespace testdoc;

TGIFImage& Load(TGIFImage& image, const Bytes& file) {
    auto stream = MakeMemoryStream(file);
    image.LoadFromStream(*stream);
    return image;
}

Bytes BestFile(const Bytes& file, bool* rebuilt = nullptr) {
    TGIFImage image;
    image.SetWarningHandler([](TObject*, int, const std::string&) {});
    Load(image, file);
    TBestOptimizer optimizer(image);
    const bool used = optimizer.Run();
    if (rebuilt != nullptr) *rebuilt = used;
    return Save(image);
}

Bytes DescribedFile(const Bytes& file) {
    TGIFImage image;
    Load(image, file);
    image.OptimizeDocument(OptimizeOption::OptCrop | OptimizeOption::OptMerge |
                               OptimizeOption::OptCleanup | OptimizeOption::OptCompactTables |
                               OptimizeOption::OptReduceColors,
                           TReductionMethod::KeepColors, TDitherKind::NearestColor, 8);
    return Save(image);
}

// One frame of w x h pixels over a 2^bits global table, its image data as given.
Bytes OneFrameFile(int w, int h, int bits, bool interlaced, const Bytes& imageData) {
    Bytes file = {'G', 'I', 'F', '8', '9', 'a'};
    file.insert(file.end(), {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                             static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8)});
    // Screen flags: a global table of 2^bits entries; background 0, aspect 0.
    file.insert(file.end(), {static_cast<std::uint8_t>(0x80 | (bits - 1)), 0, 0});
    for (int i = 0; i < (1 << bits); ++i)
        file.insert(file.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3),
                                 static_cast<std::uint8_t>(255 - i)});
    // Image descriptor at 0, 0 with only the interlace flag.
    file.insert(file.end(),
                {0x2C, 0, 0, 0, 0, static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                 static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8),
                 static_cast<std::uint8_t>(interlaced ? 0x40 : 0)});
    file.insert(file.end(), imageData.begin(), imageData.end());
    file.push_back(0x3B);
    return file;
}

Bytes Framed(int minCodeSize, const Bytes& packed) {
    Bytes data = {static_cast<std::uint8_t>(minCodeSize)};
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
        data.push_back(static_cast<std::uint8_t>(n));
        data.insert(data.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                    packed.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    data.push_back(0);
    return data;
}

// Pixels that fill the string table many times: stretches of noise, of a pattern and of flat
// colour, so that each clear policy clears at other places.
Bytes MixedPixels(int w, int h, int colors, unsigned seed) {
    std::mt19937 random(seed);
    Bytes pixels(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int band = (y / 37) % 3;
            int v = 0;
            if (band == 0)
                v = static_cast<int>(random() % static_cast<unsigned>(colors));
            else if (band == 1)
                v = (x / 3 + y) % colors;
            else
                v = (x / 50) % colors;
            pixels[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(v);
        }
    return pixels;
}

struct CoderCase {
    const char* name;
    int width, height, colors, minCodeSize;
    bool interlaced;
};

class BestLZWEncoderPolicies : public testing::TestWithParam<CoderCase> {};

TEST_P(BestLZWEncoderPolicies, GiflibReadsEveryPolicyBack) {
    const CoderCase& c = GetParam();
    const Bytes pixels = MixedPixels(c.width, c.height, c.colors, 7);
    TBestLZWEncoder coder(pixels, c.width, c.height, c.interlaced, c.minCodeSize);
    // giflib reads packed codes (no framing) back as the pixels.
    const auto expectReadsBack = [&](const Bytes& packed) {
        const oracle::DecodedGif gif = oracle::GiflibDecode(OneFrameFile(
            c.width, c.height, c.minCodeSize, c.interlaced, Framed(c.minCodeSize, packed)));
        ASSERT_EQ(gif.Frames.size(), 1u);
        EXPECT_EQ(gif.Frames[0].Indices, pixels);
    };
    // The chooser's policies and one it leaves out, all read back.
    std::vector<TClearPolicy> policies(TBestLZWEncoder::Policies().begin(),
                                       TBestLZWEncoder::Policies().end());
    policies.push_back({true, 0.15, false, false, false});
    for (const TClearPolicy& policy : policies) {
        SCOPED_TRACE("defer " + std::to_string(policy.Defer) + " slack " +
                     std::to_string(policy.Slack) + " never " + std::to_string(policy.Never) +
                     " probe " + std::to_string(policy.Probe) + " early " +
                     std::to_string(policy.EarlyProbe));
        const Bytes packed = coder.PackedCodes(policy);
        EXPECT_EQ(static_cast<std::int64_t>(packed.size()), (coder.CodeBits(policy) + 7) / 8);
        expectReadsBack(packed);
    }
    // The planned clears, and a plan of clears at odd places, read back alike.
    std::vector<std::size_t> odd;
    for (std::size_t at = 1; at < pixels.size(); at = at * 3 + 1000) odd.push_back(at);
    const std::vector<std::size_t> planned = coder.PlannedClears();
    for (const std::vector<std::size_t>& plan : {planned, odd}) {
        SCOPED_TRACE("plan of " + std::to_string(plan.size()) + " clears");
        const Bytes packed = coder.PlannedCodes(plan);
        EXPECT_EQ(static_cast<std::int64_t>(packed.size()), (coder.PlannedBits(plan) + 7) / 8);
        expectReadsBack(packed);
    }
    // The flexible parses, with those plans and cleared when full, read back alike.
    for (const TFlexibleParse& parse : TBestLZWEncoder::FlexibleParses())
        for (const std::vector<std::size_t>& plan : {planned, odd, std::vector<std::size_t>{}})
            for (const bool clearWhenFull : {false, true}) {
                if (clearWhenFull && !plan.empty()) continue;
                SCOPED_TRACE("flexible " + std::to_string(parse.Threshold) + "/" +
                             std::to_string(parse.Lookahead) + ", " + std::to_string(plan.size()) +
                             " clears, clear when full " + std::to_string(clearWhenFull));
                const Bytes packed = coder.FlexibleCodes(parse, plan, clearWhenFull);
                EXPECT_EQ(static_cast<std::int64_t>(packed.size()),
                          (coder.FlexibleBits(parse, plan, clearWhenFull) + 7) / 8);
                expectReadsBack(packed);
            }
    // The chosen stream is no larger than any policy's (the plan is weighed only where the
    // table fills twice or more).
    const Bytes data = coder.ImageData();
    EXPECT_EQ(static_cast<std::int64_t>(data.size()), coder.SmallestSize());
    for (const TClearPolicy& policy : TBestLZWEncoder::Policies())
        EXPECT_LE(data.size(), Framed(c.minCodeSize, coder.PackedCodes(policy)).size());
    EXPECT_EQ(
        oracle::GiflibDecode(OneFrameFile(c.width, c.height, c.minCodeSize, c.interlaced, data))
            .Frames[0]
            .Indices,
        pixels);
}

INSTANTIATE_TEST_SUITE_P(All, BestLZWEncoderPolicies,
                         testing::Values(CoderCase{"TwoColorsAtCodeSize2", 400, 300, 2, 2, false},
                                         CoderCase{"SixteenColors", 500, 400, 16, 4, false},
                                         CoderCase{"FullByteIndices", 320, 300, 256, 8, false},
                                         CoderCase{"FewColorsAtCodeSize8", 300, 300, 5, 8, false},
                                         CoderCase{"Interlaced", 257, 211, 40, 6, true},
                                         CoderCase{"OnePixel", 1, 1, 1, 2, false}),
                         [](const testing::TestParamInfo<CoderCase>& param) {
                             return std::string(param.param.name);
                         });

// Diagonal stripes six pixels wide in two colours, as a moving ball's are, crossed by thin
// diagonals of a third: the longest string often ends just short of a stripe's edge, where a
// shorter one lets the next string run much further.
Bytes Stripes(int w, int h) {
    Bytes pixels(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<std::size_t>(y * w + x)] =
                static_cast<std::uint8_t>((x + y) % 17 == 0 ? 2 : ((x + y) / 6) % 2);
    return pixels;
}

TEST(BestLZWEncoderTest, FlexibleParseBeatsTheLongestStringsAndReadsBack) {
    constexpr int kWidth = 74, kHeight = 72;
    const Bytes pixels = Stripes(kWidth, kHeight);
    TBestLZWEncoder coder(pixels, kWidth, kHeight, false, 2);
    const std::int64_t longest = coder.CodeBits(TClearPolicy{});
    std::int64_t smallest = longest;
    for (const TFlexibleParse& parse : TBestLZWEncoder::FlexibleParses()) {
        const Bytes packed = coder.FlexibleCodes(parse, {}, true);
        EXPECT_EQ(oracle::GiflibDecode(OneFrameFile(kWidth, kHeight, 2, false, Framed(2, packed)))
                      .Frames.at(0)
                      .Indices,
                  pixels);
        smallest = std::min(smallest, coder.FlexibleBits(parse, {}, true));
    }
    EXPECT_LT(smallest, longest);
    // The chosen stream is the smallest of them, and reads back.
    const Bytes data = coder.ImageData();
    EXPECT_EQ(static_cast<std::int64_t>(data.size()), coder.SmallestSize());
    EXPECT_LE(data.size(), Framed(2, coder.PackedCodes(TClearPolicy{})).size());
    EXPECT_EQ(
        oracle::GiflibDecode(OneFrameFile(kWidth, kHeight, 2, false, data)).Frames.at(0).Indices,
        pixels);
}

// The writer takes image data made ahead only while the frame holds the indices it codes.
TEST(BestLZWEncoderTest, WriterTakesPreparedDataOnlyForItsIndices) {
    constexpr int kWidth = 40, kHeight = 30;
    const Bytes pixels = Stripes(kWidth, kHeight);
    auto prepared = std::make_shared<TPreparedImageData>();
    prepared->Indices = pixels;
    prepared->Width = kWidth;
    prepared->Height = kHeight;
    // Data the writer's own coder would not choose (a parse that gives up the longest string
    // for the least gain), so that the file shows whose data it holds.
    TBestLZWEncoder coder(pixels, kWidth, kHeight, false, 2);
    prepared->Data = Framed(2, coder.FlexibleCodes({1, 16}, {}, true));
    ASSERT_NE(prepared->Data, coder.ImageData());
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "indices changed" : "indices as prepared");
        TGIFImage image;
        image.GlobalColors().LoadFromTriples(
            std::vector<TGIFColor>{{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}}.data(), 4);
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->SetFrameRect(0, 0, kWidth, kHeight);
        Bytes shown = pixels;
        if (changed) shown[17] = shown[17] == 3 ? 0 : 3;
        std::copy(shown.begin(), shown.end(), frame->PixelIndices());
        frame->SetPreparedImageData(prepared);
        image.AddFrame(std::move(frame));
        image.SetCompressionKind(TCompressionKind::BestLzwCompression);
        const Bytes file = Save(image);
        const oracle::DecodedGif gif = oracle::GiflibDecode(file);
        ASSERT_EQ(gif.Frames.size(), 1u);
        EXPECT_EQ(gif.Frames[0].Indices, shown);
        const bool holdsPrepared = std::search(file.begin(), file.end(), prepared->Data.begin(),
                                               prepared->Data.end()) != file.end();
        EXPECT_EQ(holdsPrepared, !changed);
    }
}

TEST(BestLZWEncoderTest, CodeSizeFitsTheLargestIndex) {
    const std::vector<std::pair<int, int>> cases = {{0, 2}, {3, 2},   {4, 3},   {7, 3},
                                                    {8, 4}, {127, 7}, {128, 8}, {255, 8}};
    for (const auto& [largest, bits] : cases)
        EXPECT_EQ(TBestLZWEncoder::MinCodeSizeFor(largest), bits) << largest;
}

TEST(BestLZWEncoderTest, IndexBeyondTheCodeSizeIsRefused) {
    const Bytes pixels = {0, 1, 4};
    EXPECT_THROW(TBestLZWEncoder(pixels, 3, 1, false, 2), GIFException);
}

// --- The composed pictures ---

TEST(BestOptimizerComposition, RandomAnimationsShowTheSamePictures) {
    int rebuiltCount = 0;
    constexpr unsigned kSeeds = 400;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Bytes before = RandomAnimation(seed);
        bool rebuilt = false;
        const Bytes after = BestFile(before, &rebuilt);
        rebuiltCount += rebuilt ? 1 : 0;
        EXPECT_EQ(oracle::DifferenceInPictures(before, after), "");
        if (HasFailure()) break;
    }
    // The rebuild, not the fallback, is what these animations mostly get.
    EXPECT_GT(rebuiltCount, static_cast<int>(kSeeds) * 3 / 4);
}

TEST(BestOptimizerComposition, SharedFilesShowTheSamePictures) {
    for (const char* name : {"animated-red-blue.gif", "muybridge.gif", "pjw-thumbnail.gif",
                             "hat.gif", "hippopotamus.interlaced.gif", "bricks-gray.gif"}) {
        SCOPED_TRACE(name);
        const Bytes before = ReadFileBytes(TestDataPath(std::string("gif/") + name));
        const Bytes after = BestFile(before);
        EXPECT_EQ(oracle::DifferenceInPictures(before, after), "");
        // Still pictures have a screen, a background and their frame's interlacing.
        const oracle::DecodedGif in = oracle::GiflibDecode(before);
        const oracle::DecodedGif out = oracle::GiflibDecode(after);
        ASSERT_FALSE(out.Frames.empty());
        EXPECT_EQ(out.Frames[0].Interlaced, in.Frames[0].Interlaced);
        if (in.BackgroundIndex < static_cast<int>(in.GlobalColors.size())) {
            EXPECT_EQ(out.GlobalColors.at(static_cast<std::size_t>(out.BackgroundIndex)),
                      in.GlobalColors[static_cast<std::size_t>(in.BackgroundIndex)]);
        }
    }
}

// A sprite moving over a striped background, every frame the whole screen, every third frame
// interlaced: the kind of animation the level is for.
Bytes ScreenRecording(bool interlaceSome) {
    TGIFImage image;
    SetTable(image.GlobalColors(), Colors(40), false);
    image.SetWidth(64);
    image.SetHeight(48);
    image.DocumentHeader().ScreenDescriptor().BackgroundIndex = 5;
    for (int f = 0; f < 12; ++f) {
        Bytes pixels(64 * 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                int v = 10 + (x / 4 + y / 3) % 20;
                if (x >= f * 4 && x < f * 4 + 9 && y >= 10 + f && y < 19 + f) v = 1 + (x + f) % 3;
                pixels[static_cast<std::size_t>(y * 64 + x)] = static_cast<std::uint8_t>(v);
            }
        TGIFSubImage& frame = AddFrame(image, 0, 0, 64, 48, pixels);
        frame.SetInterlaceFlag(interlaceSome && f % 3 == 0);
        auto control = std::make_unique<TGIFGraphicControlExtension>(&frame);
        control->SetDelayHundredths(static_cast<std::uint16_t>(f == 4 ? 0 : 4));
        control->SetDisposalCode(1);
        frame.ExtensionItems().AppendItem(std::move(control));
    }
    return Save(image);
}

TEST(BestOptimizerTest, ScreenRecordingKeepsPicturesAndInterlacingAndShrinks) {
    const Bytes before = ScreenRecording(true);
    bool rebuilt = false;
    const Bytes after = BestFile(before, &rebuilt);
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(oracle::DifferenceInPictures(before, after), "");
    const oracle::DecodedGif in = oracle::GiflibDecode(before);
    const oracle::DecodedGif out = oracle::GiflibDecode(after);
    ASSERT_EQ(out.Frames.size(), in.Frames.size());
    for (std::size_t i = 0; i < in.Frames.size(); ++i)
        EXPECT_EQ(out.Frames[i].Interlaced, in.Frames[i].Interlaced) << i;
    EXPECT_LT(after.size(), DescribedFile(before).size());
}

// --- The loop count ---

// Three frames, the looping extension (50 passes) on the second one, as some writers leave it.
Bytes LoopOnLaterFrame() {
    TGIFImage image;
    SetTable(image.GlobalColors(), Colors(4), false);
    image.SetWidth(2);
    image.SetHeight(2);
    for (int f = 0; f < 3; ++f) {
        TGIFSubImage& frame = AddFrame(image, 0, 0, 2, 2, Bytes(4, static_cast<std::uint8_t>(f)));
        if (f == 1) AppendNew<TGIFAppExtNSLoop>(frame).SetLoopCount(50);
        if (f == 2) AppendNew<TGIFAppExtNSLoop>(frame).SetLoopCount(7);
        AppendNew<TGIFGraphicControlExtension>(frame).SetDelayHundredths(10);
    }
    return Save(image);
}

TEST(BestOptimizerTest, LoopCountOnALaterFrameMovesToTheFirstInBothLevels) {
    const Bytes before = LoopOnLaterFrame();
    ASSERT_EQ(oracle::GiflibDecode(before).LoopCount, 50);
    for (const bool best : {false, true}) {
        SCOPED_TRACE(best ? "best" : "described");
        const Bytes after = best ? BestFile(before) : DescribedFile(before);
        EXPECT_EQ(oracle::DifferenceInPictures(before, after), "");
        TGIFImage image;
        Load(image, after);
        // One looping extension is left, on the first frame.
        int loops = 0;
        for (std::int32_t i = 0; i < image.Frames().ItemCount(); ++i) {
            TGIFExtensionList& extensions = image.Frames().FrameAt(i)->ExtensionItems();
            for (std::int32_t e = 0; e < extensions.ItemCount(); ++e)
                if (const auto* loop =
                        dynamic_cast<const TGIFAppExtNSLoop*>(extensions.ExtensionAt(e))) {
                    EXPECT_EQ(i, 0);
                    EXPECT_EQ(loop->LoopCount(), 50);
                    ++loops;
                }
        }
        EXPECT_EQ(loops, 1);
    }
}

}  // namespace
