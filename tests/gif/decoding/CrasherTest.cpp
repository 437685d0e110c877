// Every regression file in tests/gif/decoding/crashers loads, or fails cleanly with the
// expected message and the stream back at its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/core/Exceptions.h"
#include "tests/support/TestData.h"

namespace {

// Feeds each regression file to the image loader as a test of its own and sorts the result into
// loaded or failed with a message. The directory listing supplies the test parameters, so a new
// file is picked up without a change here. A table keyed by file name then pins the exact message
// for the files it lists. A last test looks inside one of them, to see that the frame after a
// shortened one is intact.
std::vector<std::filesystem::path> Crashers() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(SourcePath("tests/gif/decoding/crashers")))
        if (entry.path().extension() != ".md") files.push_back(entry.path());
    // Directory iteration has no specified order; sorting keeps the order of the tests stable.
    std::sort(files.begin(), files.end());
    return files;
}

// What the hand-made files must give; files the fuzzer found only have to end cleanly.
const std::map<std::string, std::string>& KnownOutcomes() {
    // An empty string means the file must load without an error.
    static const std::map<std::string, std::string> outcomes = {
        {"prefix-cycle.gif", "Circular decoder table entry"},
        {"code-size-12.gif", "Invalid LZW code size"},
        {"code-size-255.gif", "Invalid LZW code size"},
        {"one-byte-sub-blocks.gif", ""},
        {"early-end-code.gif", ""},
        {"loop-cut-at-end.gif", "Premature end of data"},
        {"identity-block-14.gif", ""},
        {"huge-frame.gif", "Frame exceeds the pixel limit"},
        {"bomb-one-frame.gif", "Frame exceeds the pixel limit"},
        {"bomb-four-frames.gif", "Image exceeds the pixel limit"},
        {"bomb-screen-sized-frames.gif", "Frame exceeds the pixel limit"},
        {"code-size-before-pixels.gif", "Invalid LZW code size"},
        {"separator-changed.gif", ""},
        {"control-terminator-changed.gif", ""},
        {"control-block-size-changed.gif", ""},
        {"text-block-size-changed.gif", ""},
        {"frames-on-a-large-screen.gif", ""},
    };
    return outcomes;
}

class GIFCrasher : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(GIFCrasher, LoadsOrFailsCleanly) {
    auto stream = MakeMemoryStream(ReadFileBytes(GetParam()));
    TGIFImage image;
    std::string error;
    try {
        // Only the two exception types below count as a clean failure; any other escapes and fails
        // the test.
        image.LoadFromStream(*stream);
    } catch (const GIFException& e) {
        error = e.what();
    } catch (const EOutOfMemory& e) {
        error = e.what();
    }
    if (!error.empty()) {
        EXPECT_EQ(stream->Position(), 0);
    }
    const auto known = KnownOutcomes().find(GetParam().filename().string());
    // A file without an entry passes with either outcome, as long as a failure rewinds the stream.
    if (known != KnownOutcomes().end()) {
        EXPECT_EQ(error, known->second);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GIFCrasher, testing::ValuesIn(Crashers()),
                         [](const testing::TestParamInfo<std::filesystem::path>& param) {
                             std::string name = param.param.stem().string();
                             // Test names may hold only letters, digits and underscores, so
                             // prefix-cycle becomes prefix_cycle. Names must also be unique: two
                             // files whose stems differ only in punctuation would clash.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(GIFCrasherTest, EarlyEndCodeKeepsTheNextFrame) {
    auto stream = MakeMemoryStream(
        ReadFileBytes(SourcePath("tests/gif/decoding/crashers/early-end-code.gif")));
    TGIFImage image;
    image.LoadFromStream(*stream);
    // Stops the test here if the second frame is absent, before FrameAt(1) is dereferenced.
    ASSERT_EQ(image.Frames().ItemCount(), 2);
    TGIFSubImage& second = *image.Frames().FrameAt(1);
    EXPECT_EQ(std::vector<std::uint8_t>(second.PixelIndices(), second.PixelIndices() + 4),
              (std::vector<std::uint8_t>{1, 2, 1, 2}));
}

}  // namespace
