// Tests of the PNG picture: every colour type and depth against Qt's own reader, damaged
// files, registration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/formats/PNGImage.h"
#include "platform/graphics/Canvas.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/PictureEncoders.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace {

// Builds PNG files from generated samples and checks how they are decoded, refused and drawn.
// Pattern fills a TPNGLayout, optionally extended by a palette alpha or a transparent colour, and
// EncodePNG turns it into file bytes for DecodePNG or TPNGImage. The decoding cases are compared
// with Qt's reading blended over white; the damage cases alter one valid file and expect an exact
// message. Channels gives the samples per pixel: grey and palette pictures have one, because a
// palette pixel stores an index.
int Channels(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;
    }
}

// The transparent colours below are the samples of pixel (0, 0), so at least one pixel is
// transparent. A picture whose samples run through every value of the depth, alpha included (0,
// full and between), packed as the file stores them.
TPNGLayout Pattern(int colorType, int bitDepth, bool interlaced, std::uint32_t width = 37,
                   std::uint32_t height = 23) {
    TPNGLayout layout{width, height, colorType, bitDepth, interlaced, {}, {}, {}, {}};
    const int channels = Channels(colorType);
    // The highest sample value: 1 at depth 1, 255 at depth 8, 65535 at depth 16. For palettes it
    // is also the last index.
    const std::uint32_t maxValue = (1u << bitDepth) - 1;
    const std::size_t rowBits = std::size_t{width} * static_cast<std::size_t>(channels * bitDepth);
    // Each row starts on a byte boundary, so its bits are rounded up: 37 grey pixels of 2 bits are
    // 74 bits and take 10 bytes.
    const std::size_t rowBytes = (rowBits + 7) / 8;
    // The zeros matter below 8 bits, where samples are merged into their byte with OR, and they
    // leave the unused bits at a row's end 0.
    layout.Samples.assign(rowBytes * height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = &layout.Samples[y * rowBytes];
        std::size_t bit = 0;
        for (std::uint32_t x = 0; x < width; ++x) {
            // The bit position advances with each channel and starts again at 0 for a new row.
            for (int c = 0; c < channels; ++c, bit += static_cast<std::size_t>(bitDepth)) {
                const std::uint32_t seed =
                    x * 2654435761u + y * 40503u + static_cast<unsigned>(c) * 977u;
                // The arithmetic is unsigned and wraps, so the pattern is the same on every run.
                // At pixel (0, 0) the seed is 977 times the channel, which at depth 8 gives 0, 977
                // % 256 = 209 and 1954 % 256 = 162. The transparent colours in the case list are
                // these values and must change along with this formula.
                const std::uint32_t value = (seed ^ (seed >> 13)) % (maxValue + 1);
                if (bitDepth == 16) {
                    // PNG stores 16-bit samples with the high byte first.
                    row[bit / 8] = static_cast<std::uint8_t>(value >> 8);
                    row[bit / 8 + 1] = static_cast<std::uint8_t>(value & 0xFF);
                } else if (bitDepth == 8) {
                    row[bit / 8] = static_cast<std::uint8_t>(value);
                } else {
                    // The leftmost pixel takes the highest bits of a byte. At depth 2, bit
                    // position 2 gives a shift of 8 - 2 - 2 = 4, the second pair from the top.
                    const auto shift =
                        static_cast<unsigned>(8 - bitDepth - static_cast<int>(bit % 8));
                    row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (value << shift));
                }
            }
        }
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // One entry for each possible index, so no sample points past the palette. The casts keep
        // the low byte: entry 2 is 134, 249 and 311 - 256 = 55.
        for (std::uint32_t i = 0; i <= maxValue; ++i) {
            layout.Palette.push_back(static_cast<std::uint8_t>(i * 67));
            layout.Palette.push_back(static_cast<std::uint8_t>(255 - i * 3));
            layout.Palette.push_back(static_cast<std::uint8_t>(i * 151 + 9));
        }
    }
    return layout;
}

// Adds one alpha per three palette bytes, so the palette must be filled first. The values are
// multiples of 41 cut to a byte: 0, 41, 82 and so on, with entry 7 at 287 - 256 = 31. Entry 0 is
// fully transparent, and over 256 entries each alpha value occurs once, as 41 is odd.
TPNGLayout WithPaletteAlpha(TPNGLayout layout) {
    for (std::size_t i = 0; i < layout.Palette.size() / 3; ++i)
        layout.PaletteAlpha.push_back(static_cast<std::uint8_t>(i * 41));
    return layout;
}

// Takes one value per channel at the depth of the file: one for grey, three for RGB.
TPNGLayout WithTransparentColor(TPNGLayout layout, std::vector<std::uint16_t> color) {
    layout.TransparentColor = std::move(color);
    return layout;
}

struct DecodeCase {
    const char* name;
    TPNGLayout layout;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class PNGImageDecoding : public testing::TestWithParam<DecodeCase> {};

// Qt's reading of the same bytes, composited over white as our decoder promises.
TEST_P(PNGImageDecoding, MatchesQtOverWhite) {
    const std::vector<std::uint8_t> bytes = EncodePNG(GetParam().layout);
    const std::unique_ptr<TBitmap> ours = DecodePNG(bytes);
    QImage reference;
    ASSERT_TRUE(reference.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG"));
    // Brings grey, palette and 16-bit results to one form with 8-bit channels not multiplied by
    // alpha, which the blend below relies on.
    reference = reference.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(ours->Width(), reference.width());
    ASSERT_EQ(ours->Height(), reference.height());
    // The decoded bitmap has no alpha channel, as the blend over white is already done.
    EXPECT_EQ(ours->PixelFormat(), TPixelFormat::pf24bit);
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb q = reference.pixel(x, y);
            const int a = qAlpha(q);
            // Blends one channel over white, with 127 added to round to the nearest value. Black
            // at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127; alpha 0 gives 255 and alpha
            // 255 gives the channel itself.
            auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            const TColor c = ours->GetPixelColor(x, y);
            // 16-bit samples are rounded to 8 bits by both sides, perhaps before and after
            // compositing: one step apart at most.
            ASSERT_LE(std::abs(GetRValue(c) - over(qRed(q))), 1) << x << "," << y;
            ASSERT_LE(std::abs(GetGValue(c) - over(qGreen(q))), 1) << x << "," << y;
            ASSERT_LE(std::abs(GetBValue(c) - over(qBlue(q))), 1) << x << "," << y;
        }
}

// The default width of 37 is no multiple of 8, so below 8 bits the rows end inside a byte and the
// padding is tested as well. The interlaced cases repeat part of the list, since interlacing
// stores the picture as seven smaller ones whose rows have their own lengths.
INSTANTIATE_TEST_SUITE_P(
    All, PNGImageDecoding,
    testing::Values(
        DecodeCase{"Grey1", Pattern(PNG_COLOR_TYPE_GRAY, 1, false)},
        DecodeCase{"Grey2", Pattern(PNG_COLOR_TYPE_GRAY, 2, false)},
        DecodeCase{"Grey4", Pattern(PNG_COLOR_TYPE_GRAY, 4, false)},
        DecodeCase{"Grey8", Pattern(PNG_COLOR_TYPE_GRAY, 8, false)},
        DecodeCase{"Grey16", Pattern(PNG_COLOR_TYPE_GRAY, 16, false)},
        DecodeCase{"Grey8TransparentValue",
                   WithTransparentColor(Pattern(PNG_COLOR_TYPE_GRAY, 8, false), {0})},
        DecodeCase{"GreyAlpha8", Pattern(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false)},
        DecodeCase{"GreyAlpha16", Pattern(PNG_COLOR_TYPE_GRAY_ALPHA, 16, false)},
        DecodeCase{"Rgb8", Pattern(PNG_COLOR_TYPE_RGB, 8, false)},
        DecodeCase{"Rgb16", Pattern(PNG_COLOR_TYPE_RGB, 16, false)},
        DecodeCase{"Rgb8TransparentColour",
                   WithTransparentColor(Pattern(PNG_COLOR_TYPE_RGB, 8, false), {0, 209, 162})},
        DecodeCase{"Rgba8", Pattern(PNG_COLOR_TYPE_RGB_ALPHA, 8, false)},
        DecodeCase{"Rgba16", Pattern(PNG_COLOR_TYPE_RGB_ALPHA, 16, false)},
        DecodeCase{"Palette1", Pattern(PNG_COLOR_TYPE_PALETTE, 1, false)},
        DecodeCase{"Palette2", Pattern(PNG_COLOR_TYPE_PALETTE, 2, false)},
        DecodeCase{"Palette4", Pattern(PNG_COLOR_TYPE_PALETTE, 4, false)},
        DecodeCase{"Palette8", Pattern(PNG_COLOR_TYPE_PALETTE, 8, false)},
        DecodeCase{"Palette8WithAlpha",
                   WithPaletteAlpha(Pattern(PNG_COLOR_TYPE_PALETTE, 8, false))},
        DecodeCase{"InterlacedGrey2", Pattern(PNG_COLOR_TYPE_GRAY, 2, true)},
        DecodeCase{"InterlacedGrey16", Pattern(PNG_COLOR_TYPE_GRAY, 16, true)},
        DecodeCase{"InterlacedRgb8", Pattern(PNG_COLOR_TYPE_RGB, 8, true)},
        DecodeCase{"InterlacedRgba16", Pattern(PNG_COLOR_TYPE_RGB_ALPHA, 16, true)},
        DecodeCase{"InterlacedPalette4WithAlpha",
                   WithPaletteAlpha(Pattern(PNG_COLOR_TYPE_PALETTE, 4, true))},
        // Smaller than the first pass's 8 x 8 block, so some passes are empty.
        DecodeCase{"InterlacedRgba8Tiny", Pattern(PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 3, 2)},
        DecodeCase{"OnePixel", Pattern(PNG_COLOR_TYPE_RGB, 8, false, 1, 1)}),
    [](const testing::TestParamInfo<DecodeCase>& p) { return std::string(p.param.name); });

TEST(PNGImageTest, CompositesTransparencyOverWhite) {
    // Four pixels of one row: opaque red, transparent blue, half-covered black, half green.
    TPNGLayout layout{4, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {}, {}};
    // Red, green, blue and alpha for each pixel. The transparent blue must vanish altogether, and
    // half-covered green keeps its 255 because white has full green too.
    layout.Samples = {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 128, 0, 255, 0, 128};
    const std::unique_ptr<TBitmap> bitmap = DecodePNG(EncodePNG(layout));
    EXPECT_EQ(bitmap->GetPixelColor(0, 0), RGBColor(255, 0, 0));
    EXPECT_EQ(bitmap->GetPixelColor(1, 0), clWhite);
    EXPECT_EQ(bitmap->GetPixelColor(2, 0), RGBColor(127, 127, 127));
    EXPECT_EQ(bitmap->GetPixelColor(3, 0), RGBColor(127, 255, 127));

    // A 16-bit transparent colour matches all 16 bits (Qt's reader ignores this one): the
    // first pixel is that colour, the second differs in the low byte of red only.
    TPNGLayout deep{2,  1,     PNG_COLOR_TYPE_RGB,
                    16, false, {},
                    {}, {},    std::vector<std::uint16_t>{0x1234, 0x5678, 0x9ABC}};
    // Red is 0x1234 in the first pixel and 0x1235 in the second. Both become 0x12 in 8 bits, so a
    // comparison made after the reduction would turn the second pixel white as well.
    deep.Samples = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0x35, 0x56, 0x78, 0x9A, 0xBC};
    const std::unique_ptr<TBitmap> keyed = DecodePNG(EncodePNG(deep));
    EXPECT_EQ(keyed->GetPixelColor(0, 0), clWhite);
    EXPECT_EQ(keyed->GetPixelColor(1, 0), RGBColor(0x12, 0x56, 0x9A));
}

// A valid file with one change; FixCrc keeps the chunk's CRC right so libpng reaches the field.
struct DamageCase {
    const char* name;
    // A plain function pointer, so the lambdas in the list cannot capture anything. The file comes
    // in by value, which leaves the caller's good copy unchanged.
    std::vector<std::uint8_t> (*damage)(std::vector<std::uint8_t> png);
    const char* message;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// Reads a length as PNG stores it, highest byte first; four bytes must be readable at the pointer.
std::uint32_t LoadU32BE(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
}

std::vector<std::uint8_t> SetIHDRSize(std::vector<std::uint8_t> png, std::uint32_t width,
                                      std::uint32_t height) {
    // The offset of the chunk's length field. Length and type take four bytes each, so the width
    // starts at 8 and the height at 12.
    const std::size_t ihdr = FindPNGChunk(png, "IHDR");
    for (int i = 0; i < 4; ++i) {
        // Writes the highest byte first: 60000 is 0xEA60 and becomes 00 00 EA 60.
        png[ihdr + 8 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[ihdr + 12 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    // Must come after the size is written. With a stale CRC libpng would report that and not get
    // to the size.
    FixPNGChunkCrc(png, ihdr);
    return png;
}

class PNGImageDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(PNGImageDamage, RaisesOneLineAndKeepsThePicture) {
    const std::vector<std::uint8_t> good = EncodePNG(Pattern(PNG_COLOR_TYPE_RGB, 8, false, 64, 48));
    TPNGImage png;
    auto goodStream = MakeMemoryStream(good);
    png.LoadFromStream(*goodStream);
    // The exception class depends on the case: the pixel limit raises EOutOfResources, the other
    // messages EInvalidGraphic.
    const std::vector<std::uint8_t> bad = GetParam().damage(good);
    // A fresh stream on every call: the matcher calls again to explain a mismatch.
    if (std::string(GetParam().message) == "Frame exceeds the pixel limit")
        EXPECT_THROW_MSG(png.LoadFromStream(*MakeMemoryStream(bad)), EOutOfResources,
                         GetParam().message);
    else
        EXPECT_THROW_MSG(png.LoadFromStream(*MakeMemoryStream(bad)), EInvalidGraphic,
                         GetParam().message);
    EXPECT_EQ(png.Width(), 64);
    TMemoryStream saved;
    png.SaveToStream(saved);
    // The stored file must survive the failed load along with the decoded picture, or saving would
    // write the damaged bytes.
    EXPECT_EQ(saved.Bytes(), good);
}

INSTANTIATE_TEST_SUITE_P(
    All, PNGImageDamage,
    testing::Values(
        DamageCase{"Empty", [](std::vector<std::uint8_t>) { return std::vector<std::uint8_t>{}; },
                   "PNG-Fehler: Read Error"},
        DamageCase{"NotPNG",
                   [](std::vector<std::uint8_t> png) {
                       // The second byte of the file signature, normally 'P'.
                       png[1] = 'Q';
                       return png;
                   },
                   "PNG-Fehler: Not a PNG file"},
        DamageCase{"CutInIHDR",
                   [](std::vector<std::uint8_t> png) {
                       // The signature, the chunk's length and type and the width make 20 bytes,
                       // so the header breaks off before the height.
                       png.resize(20);
                       return png;
                   },
                   "PNG-Fehler: Read Error"},
        DamageCase{"IHDRCrc",
                   [](std::vector<std::uint8_t> png) {
                       // Changes the width without renewing the CRC, so the checksum is reported
                       // and the new width is not judged.
                       png[FindPNGChunk(png, "IHDR") + 9] ^= 1;
                       return png;
                   },
                   "PNG-Fehler: IHDR: CRC error"},
        DamageCase{"ZeroWidth",
                   [](std::vector<std::uint8_t> png) { return SetIHDRSize(png, 0, 48); },
                   "PNG-Fehler: Invalid IHDR data"},
        DamageCase{"BeyondLibpngLimit",
                   [](std::vector<std::uint8_t> png) { return SetIHDRSize(png, 1000001, 1); },
                   "PNG-Fehler: Invalid IHDR data"},
        // Within libpng's limits, beyond the pixel budget: refused before any row is made.
        DamageCase{"BeyondThePixelBudget",
                   [](std::vector<std::uint8_t> png) { return SetIHDRSize(png, 60000, 60000); },
                   "Frame exceeds the pixel limit"},
        // A small file claiming a large interlaced picture with alpha: refused when its data
        // runs out, having touched only the rows it reached.
        DamageCase{"ClaimsALargePicture",
                   [](std::vector<std::uint8_t>) {
                       // Ignores the file passed in and builds its own, as the case needs alpha
                       // and interlacing. 20000 x 12000 is 240 million pixels, which must pass the
                       // pixel budget for the missing data to be what fails.
                       return SetIHDRSize(
                           EncodePNG(Pattern(PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 64, 48)), 20000,
                           12000);
                   },
                   "PNG-Fehler: Not enough image data"},
        // The CRC is checked once the chunk's data has been inflated.
        DamageCase{"IDATCrc",
                   [](std::vector<std::uint8_t> png) {
                       const std::size_t idat = FindPNGChunk(png, "IDAT");
                       // The CRC follows the 8 header bytes and the data, and + 3 picks its last
                       // byte. With 100 bytes of data that is offset 111 of a 112-byte chunk.
                       png[idat + 8 + LoadU32BE(&png[idat]) + 3] ^= 1;
                       return png;
                   },
                   "PNG-Fehler: IDAT: CRC error"},
        DamageCase{"IDATBadZlibHeader",
                   [](std::vector<std::uint8_t> png) {
                       const std::size_t idat = FindPNGChunk(png, "IDAT");
                       // The two header bytes, read as one number, must be a multiple of 31, so
                       // flipping the lowest bit breaks the check.
                       png[idat + 9] ^= 1;  // the zlib header's check bits
                       // Leaves the zlib header as the one thing wrong in the chunk.
                       FixPNGChunkCrc(png, idat);
                       return png;
                   },
                   "PNG-Fehler: IDAT: incorrect header check"},
        DamageCase{"IDATBadDeflateData",
                   [](std::vector<std::uint8_t> png) {
                       const std::size_t idat = FindPNGChunk(png, "IDAT");
                       // Twelve bytes into the compressed data, past the two-byte zlib header.
                       // Which zlib error follows depends on the bytes the encoder produced, so a
                       // change to the pattern or the compression can change the expected message.
                       png[idat + 20] ^= 0x55;
                       FixPNGChunkCrc(png, idat);
                       return png;
                   },
                   "PNG-Fehler: IDAT: invalid code -- missing end-of-block"},
        DamageCase{"CutInIDAT",
                   [](std::vector<std::uint8_t> png) {
                       // Keeps the chunk's 8 header bytes and 32 bytes of data, while its length
                       // field still promises the full amount.
                       png.resize(FindPNGChunk(png, "IDAT") + 40);
                       return png;
                   },
                   "PNG-Fehler: Read Error"}),
    [](const testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.name); });

TEST(PNGImageTest, CutFilesDecodeOrFailCleanly) {
    const std::vector<std::uint8_t> good =
        EncodePNG(Pattern(PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 40, 30));
    // Tries each length short of the whole file. The end chunk carries no data, so it is 12 bytes
    // of length, type and CRC; a cut inside it leaves the pixels complete, and both outcomes are
    // allowed there.
    for (std::size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        auto stream = MakeMemoryStream({good.begin(), good.begin() + static_cast<long>(length)});
        TPNGImage png;
        try {
            png.LoadFromStream(*stream);
            // Only the end chunk may be missing from a file that decodes.
            EXPECT_GE(length, good.size() - 12);
            EXPECT_EQ(png.Width(), 40);
        } catch (const EInvalidGraphic& e) {
            EXPECT_THAT(e.what(), testing::StartsWith("PNG-Fehler: "));
            // The picture is new for each length, so a failed load must leave it empty, without
            // the rows decoded before the cut.
            EXPECT_TRUE(png.Empty());
        }
    }
}

TEST(PNGImageTest, RegistersAndDrawsThroughThePictureAndAssignsToABitmap) {
    RegisterPNGImage();
    EXPECT_EQ(TPicture::FindFileFormat("PNG"), &PNGGraphicClass());
    TempDir dir;
    // The mixed case checks that the extension is matched regardless of case when loading too.
    const std::string path = dir.File("screen.Png");
    WriteFileBytes(path, EncodePNG(Pattern(PNG_COLOR_TYPE_RGB, 8, false, 20, 10)));
    TPicture picture;
    picture.LoadFromFile(path);
    EXPECT_EQ(picture.Width(), 20);
    TBitmap target(10, 5, TPixelFormat::pf24bit);
    target.Canvas().StretchDraw(Rect(0, 0, 10, 5), *picture.Graphic());
    const auto& png = dynamic_cast<const TPNGImage&>(*picture.Graphic());
    // Halving 20 x 10 to 10 x 5 takes source pixel (2x, 2y) without averaging, so (9, 4) shows
    // (18, 8).
    EXPECT_EQ(target.GetPixelColor(9, 4), png.Bitmap()->GetPixelColor(18, 8));
    TBitmap bitmap;
    bitmap.Assign(picture.Graphic());
    EXPECT_EQ(bitmap.Width(), 20);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    // Equal data pointers mean that the assignment took over the pixel memory of the decoded
    // picture.
    EXPECT_EQ(bitmap.Pixels().data(), png.Bitmap()->Pixels().data()) << "shared, not copied";
    // The size is refused on an empty picture too, so the error does not depend on a loaded file.
    EXPECT_THROW_MSG(TPNGImage().SetWidth(3), EInvalidGraphic,
                     "Die Größe eines PNG-Bildes kann nicht geändert werden");
    // Takes the PNG entry out of the registry again, which would otherwise stay for later tests in
    // the process.
    TPicture::ResetRegistryForTests();
}

}  // namespace
