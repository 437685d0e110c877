// The bitmap reader on the shared bmpsuite files: good files against reference pixels, bad
// files refused, questionable ones loaded or refused, and good files cut at every length.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/Stream.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/TestData.h"

namespace {

// Expected text of each EInvalidGraphic below. The comparison covers the whole message, so the
// umlaut must have the same byte encoding here as in the reader's message.
constexpr const char* kInvalid = "Bitmap ist ungültig";

std::filesystem::path SuitePath(const std::string& relative) {
    return TestDataPath("bmpsuite/" + relative);
}

// Lists the .bmp names directly inside one suite folder, without descending into subfolders.
// Directory iteration has no defined order, so the sort is what lets the result be compared with
// another sorted list and keeps the seeded damage test repeatable. A missing folder throws from
// the iterator.
std::vector<std::string> SuiteFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(SuitePath(folder)))
        if (entry.path().extension() == ".bmp") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Loads from a memory copy of a file, so tests can cut or alter the bytes first. Exceptions from
// the reader pass through to the caller.
void LoadBytes(TBitmap& bitmap, const std::vector<std::uint8_t>& bytes) {
    auto stream = MakeMemoryStream(bytes);
    bitmap.LoadFromStream(*stream);
}

// A binary PPM (P6, maxval 255).
struct Ppm {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // Three bytes per pixel in red, green, blue order, rows from the top without padding: pixel
    // (x, y) starts at (y * Width + x) * 3.
    std::vector<std::uint8_t> Rgb;
};

// Reads four text tokens (magic, width, height, maxval) and takes everything behind them as
// pixels. The size check is exact, so surplus bytes are refused as well as missing ones. At the
// end of the data a token is empty, which fails the magic or maxval check or makes stoi throw.
Ppm ReadPpm(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    std::size_t at = 0;
    auto token = [&] {
        std::string text;
        while (at < bytes.size()) {
            const char c = static_cast<char>(bytes[at]);
            // The skip stops on the newline itself, which the next pass treats as ordinary white
            // space.
            if (c == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++at;
                // Just one white space character is consumed after a token. After "255" this
                // leaves the position on the first pixel byte, even if that byte happens to look
                // like a space or newline. For the header "P6\n127 64\n255\n" the pixels start at
                // offset 14.
                if (!text.empty()) break;
            } else {
                text += c;
                ++at;
            }
        }
        return text;
    };
    Ppm ppm;
    if (token() != "P6") throw std::runtime_error("not a P6 file: " + path.string());
    ppm.Width = std::stoi(token());
    ppm.Height = std::stoi(token());
    if (token() != "255") throw std::runtime_error("maxval is not 255: " + path.string());
    ppm.Rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    if (ppm.Rgb.size() !=
        static_cast<std::size_t>(ppm.Width) * static_cast<std::size_t>(ppm.Height) * 3)
        throw std::runtime_error("short PPM: " + path.string());
    return ppm;
}

// --- Good files against the reference pixels ---------------------------------------------------

struct GoldenCase {
    std::string bitmap;
    std::string golden;
    // Found by GoogleTest through argument-dependent lookup, so a failing case prints its two file
    // names and not a dump of the object's bytes.
    friend void PrintTo(const GoldenCase& c, std::ostream* out) {
        *out << c.bitmap << " against " << c.golden;
    }
};

// Reads pairs of names separated by white space, so a name cannot contain a space. If the manifest
// cannot be opened the list is simply empty; ReferenceCoversEveryGoodFile is the test that
// notices.
std::vector<GoldenCase> GoldenCases() {
    std::ifstream manifest(SourcePath("tests/platform/formats/golden/MANIFEST"));
    std::vector<GoldenCase> cases;
    std::string bitmap;
    std::string golden;
    while (manifest >> bitmap >> golden) cases.push_back({bitmap, golden});
    return cases;
}

// GoogleTest accepts only letters, digits and underscores in parameter names: "pal8-0.bmp" becomes
// "pal8_0". Names that differ only in replaced characters would collide, and they must be unique.
std::string CaseName(const std::string& file) {
    std::string name;
    for (const char c : file.substr(0, file.rfind('.')))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class BmpSuiteGood : public testing::TestWithParam<GoldenCase> {};

// Channels narrower than 8 bits are widened by convention (the reference shifts, we scale);
// both keep the stored bits on top, so those are what is compared.
int ChannelBits(const TBitmap& bitmap, std::uint32_t TBitFields::*channel) {
    // Up to 8 bits per pixel the colours come from a table with full 8-bit channels, and 24-bit
    // pixels store them directly, so the masks are not consulted.
    if (bitmap.BitsPerPixel() <= 8 || bitmap.PixelFormat() == TPixelFormat::pf24bit) return 8;
    // The number of set bits is the channel width: a mask of 0x07E0 gives 6. The cap at 8 keeps
    // the shift derived from it from going negative.
    return std::min(8, std::popcount(bitmap.BitFields().*channel));
}

TEST_P(BmpSuiteGood, LoadsTheReferencePixels) {
    const GoldenCase& c = GetParam();
    TBitmap bitmap;
    bitmap.LoadFromFile(SuitePath("g/" + c.bitmap).string());
    const Ppm golden = ReadPpm(SourcePath("tests/platform/formats/golden/" + c.golden));
    // These must stop the test on failure, because the loops below index the reference pixels by
    // these dimensions.
    ASSERT_EQ(bitmap.Width(), golden.Width);
    ASSERT_EQ(bitmap.Height(), golden.Height);
    // Number of low bits to ignore per channel. A 5-bit channel gives 3: the stored value 20
    // becomes 160 by shifting and about 164 by scaling, and both give 20 again after >> 3.
    const int shifts[3] = {8 - ChannelBits(bitmap, &TBitFields::Red),
                           8 - ChannelBits(bitmap, &TBitFields::Green),
                           8 - ChannelBits(bitmap, &TBitFields::Blue)};
    int mismatches = 0;
    for (std::int32_t y = 0; y < golden.Height; ++y) {
        for (std::int32_t x = 0; x < golden.Width; ++x) {
            const TColor color = bitmap.GetPixelColor(x, y);
            const std::uint8_t have[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
            const std::size_t at =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(golden.Width) +
                 static_cast<std::size_t>(x)) *
                3;
            for (int i = 0; i < 3; ++i) {
                const int want = golden.Rgb[at + static_cast<std::size_t>(i)];
                // The counter rises only when the kept bits differ. Every mismatch is counted but
                // just the first five are printed, so a wholly wrong picture does not flood the
                // log.
                if ((have[i] >> shifts[i]) != (want >> shifts[i]) && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << i << ": have "
                                  << int{have[i]} << ", want " << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The manifest is read while the tests are registered, before any of them runs. Each line becomes
// a test of its own, named after the bitmap alone, so a bitmap may be listed only once.
INSTANTIATE_TEST_SUITE_P(Golden, BmpSuiteGood, testing::ValuesIn(GoldenCases()),
                         [](const testing::TestParamInfo<GoldenCase>& p) {
                             return CaseName(p.param.bitmap);
                         });

// Works in both directions: a good file without a reference fails, and so does a manifest entry
// without a file or one listed twice.
TEST(BmpSuiteTest, ReferenceCoversEveryGoodFile) {
    std::vector<std::string> listed;
    for (const GoldenCase& c : GoldenCases()) listed.push_back(c.bitmap);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, SuiteFiles("g"));
}

// What each kind of file becomes in memory.
TEST(BmpSuiteTest, MapsFileFormatsToPixelFormats) {
    struct Case {
        const char* file;
        // The 16-bit files differ here: rgb16 without explicit masks is expected as pf15bit, the
        // two with masks as pf16bit.
        TPixelFormat format;
        bool explicitMasks;
        bool core;
        // The expected size is not always the full range of the pixel depth: pal4rle has 12
        // entries although 4 bits address 16. Files above 8 bits expect none, rgb24pal included.
        std::size_t tableEntries;
    };
    const Case cases[] = {
        {"g/pal1.bmp", TPixelFormat::pf1bit, false, false, 2},
        {"g/pal4rle.bmp", TPixelFormat::pf4bit, false, false, 12},
        {"g/pal8.bmp", TPixelFormat::pf8bit, false, false, 252},
        {"g/pal8-0.bmp", TPixelFormat::pf8bit, false, false, 256},
        {"g/pal8rle.bmp", TPixelFormat::pf8bit, false, false, 252},
        {"g/pal8os2.bmp", TPixelFormat::pf8bit, false, true, 256},
        {"g/rgb16.bmp", TPixelFormat::pf15bit, false, false, 0},
        {"g/rgb16bfdef.bmp", TPixelFormat::pf16bit, true, false, 0},
        {"g/rgb16-565.bmp", TPixelFormat::pf16bit, true, false, 0},
        {"g/rgb24pal.bmp", TPixelFormat::pf24bit, false, false, 0},
        {"g/rgb32.bmp", TPixelFormat::pf32bit, false, false, 0},
        {"g/rgb32bf.bmp", TPixelFormat::pf32bit, true, false, 0},
        {"q/pal8os2sp.bmp", TPixelFormat::pf8bit, false, true, 252},
        {"q/pal8os2v2-16.bmp", TPixelFormat::pf8bit, false, false, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TBitmap bitmap;
        bitmap.LoadFromFile(SuitePath(c.file).string());
        EXPECT_EQ(bitmap.PixelFormat(), c.format);
        EXPECT_EQ(bitmap.HasExplicitBitFields(), c.explicitMasks);
        EXPECT_EQ(bitmap.FromCoreHeader(), c.core);
        EXPECT_EQ(bitmap.ColorTable().size(), c.tableEntries);
    }
    TBitmap masks;
    masks.LoadFromFile(SuitePath("g/rgb32bf.bmp").string());
    // The masks must come through as stored, including 0x00000FF0, which straddles two bytes.
    EXPECT_EQ(masks.BitFields(), (TBitFields{0xFF000000, 0x00000FF0, 0x00FF0000}));
}

// --- Bad and questionable files ----------------------------------------------------------------

TEST(BmpSuiteTest, RefusesEveryBadFile) {
    const std::vector<std::string> files = SuiteFiles("b");
    // Without this an empty folder would pass, since the loop would check nothing.
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TBitmap bitmap;
        EXPECT_THROW_MSG(bitmap.LoadFromFile(SuitePath("b/" + file).string()), EInvalidGraphic,
                         kInvalid);
    }
}

TEST(BmpSuiteTest, LoadsOrRefusesEveryQuestionableFile) {
    // Files refused on purpose: 2-bit pixels, Huffman, RLE24, embedded JPEG and PNG, 64-bit
    // pixels, and colour tables longer than the pixels can address.
    const std::vector<std::string> refused = {
        "pal1huffmsb.bmp", "pal2.bmp",     "pal2color.bmp",  "pal8oversizepal.bmp",
        "rgb24jpeg.bmp",   "rgb24png.bmp", "rgb24rle24.bmp", "rgba64.bmp"};
    const std::vector<std::string> files = SuiteFiles("q");
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TBitmap bitmap;
        // Whatever is not on the list must load, so a file added to the folder fails here until
        // the reader takes it or the list names it.
        if (std::find(refused.begin(), refused.end(), file) != refused.end()) {
            EXPECT_THROW_MSG(bitmap.LoadFromFile(SuitePath("q/" + file).string()), EInvalidGraphic,
                             kInvalid);
        } else {
            EXPECT_NO_THROW(bitmap.LoadFromFile(SuitePath("q/" + file).string()));
            EXPECT_EQ(bitmap.Width(), 127);
            EXPECT_EQ(bitmap.Height(), 64);
        }
    }
}

// --- Truncation --------------------------------------------------------------------------------

// Every cut of a good file fails with the exact message: before the 14-byte file header with
// the read error, after it with the invalid bitmap (0 bytes are an empty picture). The cut is
// tried twice: as it is (the file size field then points past the end) and with the size field
// mended to the cut length, which drives the reader on to the missing table, masks or pixels.
TEST(BmpSuiteTest, RefusesGoodFilesCutAtEveryLength) {
    for (const char* file :
         {"g/pal1.bmp", "g/pal4rle.bmp", "g/pal8os2.bmp", "g/pal8rle.bmp", "g/pal8v5.bmp"}) {
        SCOPED_TRACE(file);
        const std::vector<std::uint8_t> whole = ReadFileBytes(SuitePath(file));
        for (std::size_t length = 0; length < whole.size(); ++length) {
            TMemoryStream stream(std::vector<std::uint8_t>(
                whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
            TBitmap bitmap;
            // An empty stream is no error: the load succeeds and leaves an empty bitmap.
            if (length == 0) {
                bitmap.LoadFromStream(stream);
                EXPECT_TRUE(bitmap.Empty());
                continue;
            }
            if (length < 14) {
                EXPECT_THROW_MSG(bitmap.LoadFromStream(stream), EReadError, "Stream-Read-Fehler")
                    << length;
                continue;
            }
            EXPECT_THROW_MSG(bitmap.LoadFromStream(stream), EInvalidGraphic, kInvalid) << length;
            // Bytes 2 to 5 hold the file size, lowest byte first: a length of 300 is written as 2C
            // 01 00 00. The cut is at least 14 bytes long here, so they exist.
            for (std::size_t i = 0; i < 4; ++i)
                stream.Memory()[2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
            // The failed load has moved the position, so the second attempt must start from the
            // beginning again.
            stream.SetPosition(0);
            EXPECT_THROW_MSG(bitmap.LoadFromStream(stream), EInvalidGraphic, kInvalid) << length;
        }
    }
}

// Larger files are cut at every length of their headers, masks and table and then at every
// row boundary and one byte either side of it.
TEST(BmpSuiteTest, RefusesLargerFilesCutAtEveryRow) {
    for (const char* file : {"g/rgb16-565.bmp", "g/rgb32bf.bmp", "g/pal8topdown.bmp"}) {
        SCOPED_TRACE(file);
        const std::vector<std::uint8_t> whole = ReadFileBytes(SuitePath(file));
        TBitmap probe;
        probe.LoadFromFile(SuitePath(file).string());
        // Offset of the first pixel byte. This holds because the pixels of these files are
        // uncompressed and run to the end of the file.
        const std::size_t pixels = whole.size() - probe.Pixels().size();
        std::vector<std::size_t> lengths;
        // Starts at 14, since shorter cuts give the read error instead, and ends one byte into the
        // first row.
        for (std::size_t length = 14; length <= pixels + 1; ++length) lengths.push_back(length);
        // Each step is the end of a complete row. With pixels at 66 and a stride of 256 the cuts
        // are 321, 322, 323, then 577, 578, 579. The loop stops before the full length, because
        // the whole file would load.
        for (std::size_t row = pixels + probe.Stride(); row < whole.size(); row += probe.Stride())
            lengths.insert(lengths.end(), {row - 1, row, row + 1});
        for (const std::size_t length : lengths) {
            std::vector<std::uint8_t> cut(whole.begin(),
                                          whole.begin() + static_cast<std::ptrdiff_t>(length));
            for (std::size_t i = 0; i < 4; ++i)
                cut[2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
            TBitmap bitmap;
            EXPECT_THROW_MSG(LoadBytes(bitmap, cut), EInvalidGraphic, kInvalid) << length;
        }
    }
}

// Damage anywhere in the headers, tables and compressed data either still reads or is refused
// with the exact message; nothing reads or writes out of bounds (the sanitizer build checks).
TEST(BmpSuiteTest, ChangedBytesLoadOrFailCleanly) {
    // The fixed seed repeats the same damage in each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20261222);
    for (const std::string& file : SuiteFiles("g")) {
        SCOPED_TRACE(file);
        const std::vector<std::uint8_t> whole = ReadFileBytes(SuitePath("g/" + file));
        // Mostly the first bytes (headers, masks, table), some anywhere (RLE codes).
        std::uniform_int_distribution<std::size_t> head(
            0, std::min<std::size_t>(whole.size(), 160) - 1);
        std::uniform_int_distribution<std::size_t> anywhere(0, whole.size() - 1);
        std::uniform_int_distribution<int> value(0, 255);
        for (int round = 0; round < 300; ++round) {
            std::vector<std::uint8_t> bytes = whole;
            // One to three bytes change per round. Positions may coincide and a new value may
            // equal the old one, so a round can leave the file intact.
            for (int change = 0; change < 1 + round % 3; ++change) {
                // Every fourth round strikes anywhere in the file, the others only its first 160
                // bytes. Round 7, for example, changes two bytes anywhere.
                const std::size_t at = round % 4 == 3 ? anywhere(random) : head(random);
                bytes[at] = static_cast<std::uint8_t>(value(random));
            }
            TBitmap bitmap;
            try {
                LoadBytes(bitmap, bytes);
                // Damage must not turn a file into a successfully loaded but empty picture.
                EXPECT_GT(bitmap.Width(), 0);
            } catch (const EInvalidGraphic& e) {
                // An exception that is not an EInvalidGraphic is not caught here and fails the
                // test.
                EXPECT_STREQ(e.what(), kInvalid);
            }
        }
    }
}

}  // namespace
