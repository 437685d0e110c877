// Tests of TMetafile: the header reader, the natural size, refusals, the record player on tiny
// hand-made files (through cairo here, through the system's player in the Windows build), and
// the damaged files of the shared set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/formats/metafile/Metafile.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"
#include "tests/platform/formats/metafile/MetafileBuilder.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/TestData.h"

namespace {

// EMF record types and WMF functions the cases use.
enum : std::uint32_t {
    kEmrSetBkMode = 18,
    kEmrMoveTo = 27,
    kEmrSaveDC = 33,
    kEmrRestoreDC = 34,
    kEmrSelectObject = 37,
    kEmrCreateBrush = 39,
    kEmrDeleteObject = 40,
    kEmrEllipse = 42,
    kEmrRectangle = 43,
    kEmrLineTo = 54,
    kEmrPolygon16 = 86,
    kEmrPolyline16 = 87,
    // An object number with the top bit set names a stock object of the system, not a slot of the
    // file's own table, so such a select needs no create record before it. The black brush becomes
    // 0x80000004 and the null pen 0x80000008.
    kStock = 0x80000000u,
    kBlackBrush = kStock | 4,
    kNullPen = kStock | 8,
};
constexpr std::uint16_t kWmfSelectObject = 0x012D;
constexpr std::uint16_t kWmfCreateBrush = 0x02FC;
constexpr std::uint16_t kWmfCreatePen = 0x02FA;
constexpr std::uint16_t kWmfRectangle = 0x041B;
constexpr std::uint16_t kWmfSetWindowExt = 0x020C;
constexpr std::uint16_t kWmfSetWindowOrg = 0x020B;

// Red sits in the lowest byte of a TColor. The EMF brush records take this value as one 32-bit
// word; the WMF ones spell the same colour as two 16-bit words, low half first: 0x00FF, 0x0000.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kGrey = 0x808080;

// A refusal by LoadFromStream passes through to the caller. The stream ends with this function, so
// a later draw has to work from what the metafile took in while loading.
std::unique_ptr<TMetafile> Load(const std::vector<std::uint8_t>& bytes) {
    auto metafile = std::make_unique<TMetafile>();
    auto stream = MakeMemoryStream(bytes);
    metafile->LoadFromStream(*stream);
    return metafile;
}

// Draws the metafile at its natural size, so on a 40 x 40 file the record coordinates are also the
// bitmap's pixel coordinates. The whole bitmap is filled before the draw; a pixel that still has
// the background colour afterwards is one that no record painted.
std::unique_ptr<TBitmap> DrawOn(TMetafile& metafile, TColor background) {
    auto bitmap =
        std::make_unique<TBitmap>(metafile.Width(), metafile.Height(), TPixelFormat::pf24bit);
    bitmap->Canvas().Brush.Color = background;
    bitmap->Canvas().FillRect(Rect(0, 0, metafile.Width(), metafile.Height()));
    bitmap->Canvas().Draw(0, 0, metafile);
    return bitmap;
}

// A pixel of the drawn bitmap and the exact colour it must have. Probes keep some distance from
// slanted or curved edges, where the players may differ in rounding or smoothing.
struct TProbe {
    std::int32_t X;
    std::int32_t Y;
    TColor Color;
};

// One file and what it must look like. Its natural size has to be 40 x 40, since the test stops on
// any other size before it looks at a probe.
struct TDrawingCase {
    // Becomes part of the test's name, so it has to be unique in the suite and made of letters,
    // digits or underscores only.
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<TProbe> probes;  // on a grey background
    // Damage that our own player skips; the system's player (the Windows build) decides for
    // itself what such a record draws.
    bool ownPlayerOnly = false;
};

class MetafileDrawing : public testing::TestWithParam<TDrawingCase> {};

TEST_P(MetafileDrawing, DrawsTheRecordsItCanAndSkipsDamagedOnes) {
    const TDrawingCase& c = GetParam();
#ifdef _WIN32
    // Leaves the test before the file is loaded, so on Windows such a case checks neither the load
    // nor the drawing.
    if (c.ownPlayerOnly) GTEST_SKIP() << "damage the system's player handles its own way";
#endif
    const auto metafile = Load(c.bytes);
    // The sizes are asserted, not just expected: with another size the probes would point at other
    // parts of the picture, or outside the bitmap, and their failures would mislead.
    ASSERT_EQ(metafile->Width(), 40);
    ASSERT_EQ(metafile->Height(), 40);
    const auto drawn = DrawOn(*metafile, kGrey);
    for (const TProbe& p : c.probes) {
        SCOPED_TRACE(testing::Message() << "at " << p.X << "," << p.Y);
        EXPECT_EQ(drawn->GetPixelColor(p.X, p.Y), p.Color);
    }
}

// A black square from (10, 10) to (30, 30) without outline.
TEmfBuilder BlackSquare() {
    // Returned as a builder and not as bytes, so the caller decides when to close the file. Closed
    // as it is, it holds 156 bytes: the header of 88, two selects of 12, the rectangle of 24 and
    // the end record of 20. The null pen matters because the default pen is black and would draw
    // an outline.
    TEmfBuilder emf;
    emf.Record(kEmrSelectObject, {kBlackBrush})
        .Record(kEmrSelectObject, {kNullPen})
        .Record(kEmrRectangle, {10, 10, 30, 30});
    return emf;
}

// Puts the black square behind the records of a case. If the player lost its place in a damaged
// record or gave up there, the square would be missing. Brush and pen are selected again here, so
// whatever the earlier records left selected does not show in the result.
std::vector<std::uint8_t> SquareAfter(TEmfBuilder emf) {
    return emf.Record(kEmrSelectObject, {kBlackBrush})
        .Record(kEmrSelectObject, {kNullPen})
        .Record(kEmrRectangle, {10, 10, 30, 30})
        .Bytes();
}

// The inner probes end at 28 and not 30: the right and bottom edges of a GDI rectangle are
// exclusive, and without an outline it loses one more pixel on those sides.
const std::vector<TProbe> kSquareProbes = {{20, 20, clBlack}, {11, 11, clBlack}, {28, 28, clBlack},
                                           {5, 5, kGrey},     {35, 35, kGrey},   {20, 5, kGrey}};

// EMF creates name their slot, and slot 0 stands for the metafile itself, so the brushes here use
// 1. WMF creates take the lowest free slot: the brush lands in 0 and the pen in 1, which the
// selects rely on. The white probes show the default brush, hence that a select had no effect or
// was undone. In the ellipse of radius 20 around (20, 20), the probe (2, 2) is about 25 away and
// stays grey, while (20, 2) is 18 away and is black.
INSTANTIATE_TEST_SUITE_P(
    All, MetafileDrawing,
    testing::Values(
        TDrawingCase{"StockBrushRectangle", BlackSquare().Bytes(), kSquareProbes},
        TDrawingCase{"CreatedBrush",
                     TEmfBuilder()
                         .Record(kEmrCreateBrush, {1, 0 /* BS_SOLID */, kRed, 0})
                         .Record(kEmrSelectObject, {1})
                         .Record(kEmrSelectObject, {kNullPen})
                         .Record(kEmrRectangle, {10, 10, 30, 30})
                         .Bytes(),
                     {{20, 20, kRed}, {5, 5, kGrey}}},
        TDrawingCase{"Ellipse",
                     TEmfBuilder()
                         .Record(kEmrSelectObject, {kBlackBrush})
                         .Record(kEmrSelectObject, {kNullPen})
                         .Record(kEmrEllipse, {0, 0, 40, 40})
                         .Bytes(),
                     {{20, 20, clBlack}, {2, 2, kGrey}, {37, 37, kGrey}, {20, 2, clBlack}}},
        TDrawingCase{"Polygon16",
                     TEmfBuilder()
                         .Record(kEmrSelectObject, {kBlackBrush})
                         .Record(kEmrSelectObject, {kNullPen})
                         // Bounds, 3 points: (0,0), (39,0), (0,39) as 16-bit pairs.
                         .Record(kEmrPolygon16, {0, 0, 39, 39, 3, 0, 39, 39u << 16})
                         .Bytes(),
                     {{5, 5, clBlack}, {35, 35, kGrey}}},
        TDrawingCase{"LineTo",
                     TEmfBuilder()
                         .Record(kEmrMoveTo, {0, 20})
                         .Record(kEmrLineTo, {40, 20})
                         .Bytes(),
                     {{20, 20, clBlack}, {20, 10, kGrey}}},
        // The brush is stored at a slot beyond the header's table of 4: the create and the
        // select are skipped, and the default white brush with the black pen draws.
        TDrawingCase{"ObjectIndexBeyondTable",
                     TEmfBuilder()
                         .Record(kEmrCreateBrush, {99, 0, kRed, 0})
                         .Record(kEmrSelectObject, {99})
                         .Record(kEmrRectangle, {10, 10, 30, 30})
                         .Bytes(),
                     {{20, 20, clWhite}, {5, 5, kGrey}}, true},
        // Selecting a deleted object changes nothing.
        TDrawingCase{"DeletedObject",
                     TEmfBuilder()
                         .Record(kEmrCreateBrush, {1, 0, kRed, 0})
                         .Record(kEmrDeleteObject, {1})
                         .Record(kEmrSelectObject, {1})
                         .Record(kEmrSelectObject, {kNullPen})
                         .Record(kEmrRectangle, {10, 10, 30, 30})
                         .Bytes(),
                     {{20, 20, clWhite}}},
        // 1000 points claimed, 2 held: the polyline is skipped, the square after it drawn.
        TDrawingCase{"PointCountBeyondRecord",
                     SquareAfter(std::move(TEmfBuilder().Record(
                                         kEmrPolyline16, {0, 0, 39, 39, 1000, 0, 39u << 16 | 39}))),
                     kSquareProbes, true},
        // A rectangle record too short for its box is skipped.
        TDrawingCase{"RecordBelowItsMinimum",
                     SquareAfter(std::move(TEmfBuilder().Record(kEmrRectangle, {0, 0}))),
                     kSquareProbes, true},
        // Restoring states never saved, and far more saves than the depth limit.
        TDrawingCase{"RestoreWithoutSave",
                     SquareAfter(std::move(TEmfBuilder()
                                                   .Record(kEmrRestoreDC, {static_cast<std::uint32_t>(-5)})
                                                   .Record(kEmrRestoreDC, {7}))),
                     kSquareProbes},
        TDrawingCase{"DeepSaveNesting",
                     [] {
                         TEmfBuilder emf;
                         // A save has no fields, so each record is just its type and size, 8
                         // bytes. No restore follows: the square is drawn, and the file ends, with
                         // all the saves still open.
                         for (int i = 0; i < 1000; ++i) emf.Record(kEmrSaveDC, {});
                         return SquareAfter(std::move(emf));
                     }(),
                     kSquareProbes},
        // A restore brings back the brush of the saved state.
        TDrawingCase{"RestoreBringsBackTheBrush",
                     TEmfBuilder()
                         .Record(kEmrSelectObject, {kNullPen})
                         .Record(kEmrSaveDC, {})
                         .Record(kEmrSelectObject, {kBlackBrush})
                         .Record(kEmrRestoreDC, {static_cast<std::uint32_t>(-1)})
                         .Record(kEmrRectangle, {10, 10, 30, 30})
                         .Bytes(),
                     {{20, 20, clWhite}}},
        TDrawingCase{"WmfPlaceable",
                     TWmfBuilder()
                         .Record(kWmfCreateBrush, {0, 0x00FF, 0x0000, 0})
                         .Record(kWmfSelectObject, {0})
                         .Record(kWmfCreatePen, {5 /* PS_NULL */, 0, 0, 0, 0})
                         .Record(kWmfSelectObject, {1})
                         // bottom, right, top, left
                         .Record(kWmfRectangle, {30, 30, 10, 10})
                         .Bytes(),
                     {{20, 20, kRed}, {5, 5, kGrey}, {35, 35, kGrey}}},
        // Without the placeable header the window extent gives the size and the mapping: a
        // window of 400 x 400 units over the 40 x 40 pixels.
        TDrawingCase{"WmfWindowExtent",
                     TWmfBuilder(false)
                         .Record(kWmfSetWindowOrg, {0, 0})
                         .Record(kWmfSetWindowExt, {40, 40})
                         .Record(kWmfCreateBrush, {0, 0x00FF, 0x0000, 0})
                         .Record(kWmfSelectObject, {0})
                         .Record(kWmfCreatePen, {5, 0, 0, 0, 0})
                         .Record(kWmfSelectObject, {1})
                         .Record(kWmfRectangle, {30, 30, 10, 10})
                         .Bytes(),
                     {{20, 20, kRed}, {5, 5, kGrey}}}),
    [](const testing::TestParamInfo<TDrawingCase>& param) { return std::string(param.param.name); });

// Bytes that the loader must refuse as a whole, in contrast to the damaged records above, which
// cost only themselves.
struct TBadCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

class MetafileBadInput : public testing::TestWithParam<TBadCase> {};

// The bad file goes into an object that already holds a good one. A loader that changed its fields
// before it had checked the new header would be caught by the size, or by the EMF flag when the
// bad file is a WMF.
TEST_P(MetafileBadInput, RefusedAsInvalidAndUnchanged) {
    TMetafile metafile;
    auto good = MakeMemoryStream(BlackSquare().Bytes());
    metafile.LoadFromStream(*good);
    auto stream = MakeMemoryStream(GetParam().bytes);
    EXPECT_THROW_MSG(metafile.LoadFromStream(*stream), EInvalidGraphic, "Bitmap ist ungültig");
    EXPECT_EQ(metafile.Width(), 40);
    EXPECT_TRUE(metafile.Enhanced());
}

// Overwrites four bytes, lowest byte first, in its own copy of the file. The offset counts from
// the start of the file and is not checked, so offset plus 4 must stay within the bytes.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, std::size_t at,
                                  std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

// Keeps the first bytes of the file. The length must not exceed the file's size, as resize would
// then append zeros instead of cutting.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// In an EMF, offset 4 is the size field of the header record: 100000 lies far beyond the 156 bytes
// of the file, and 40 is below the 88 of the header. Offset 32 is the frame's right edge, and 0
// there makes it equal to the left one. In a placeable WMF, offset 14 is the units per inch, after
// the key (4 bytes), a handle (2) and the box (8).
INSTANTIATE_TEST_SUITE_P(
    All, MetafileBadInput,
    testing::Values(TBadCase{"Empty", {}},
                    TBadCase{"NoMetafile", std::vector<std::uint8_t>(100, 'X')},
                    TBadCase{"EmfHeaderBeyondFile", Patched(BlackSquare().Bytes(), 4, 100000)},
                    TBadCase{"EmfHeaderTooSmall", Patched(BlackSquare().Bytes(), 4, 40)},
                    TBadCase{"EmfFrameWithoutArea", Patched(BlackSquare().Bytes(), 32, 0)},
                    TBadCase{"EmfCutInHeader", Cut(BlackSquare().Bytes(), 60)},
                    TBadCase{"WmfWithoutWindowExtent", TWmfBuilder(false).Bytes()},
                    TBadCase{"WmfPlaceableWithoutUnits", Patched(TWmfBuilder().Bytes(), 14, 0)},
                    TBadCase{"WmfWrongHeaderSize", Patched(TWmfBuilder().Bytes(), 22, 0x03000008)}),
    [](const testing::TestParamInfo<TBadCase>& param) { return std::string(param.param.name); });

TEST(MetafileTest, NaturalSizeFollowsTheResolution) {
    const auto metafile = Load(BlackSquare().Bytes());
    // The size follows the resolution after the load, without reading the file again. The
    // builder's frame for 40 pixels is 1058 hundredths of a millimetre; 1058 * 300 / 2540 is
    // 124.96, rounded to 125.
    metafile->SetPixelsPerInch(300);
    EXPECT_EQ(metafile->Width(), 125);
    EXPECT_EQ(metafile->Height(), 125);
    // Drawn at 300 pixels an inch the square still covers the middle half.
    const auto drawn = DrawOn(*metafile, kGrey);
    // The square runs from 10/40 to 30/40 of the picture, here from about 31 to 94. So 62 lies
    // inside it and 20 outside, although 20 was inside at 96 pixels an inch.
    EXPECT_EQ(drawn->GetPixelColor(62, 62), clBlack);
    EXPECT_EQ(drawn->GetPixelColor(20, 20), kGrey);
}

TEST(MetafileTest, PlaceableBoxAtItsUnitsPerInch) {
    // Eg.wmf: box 9000 x 4493 at 1440 units an inch.
    TMetafile metafile;
    metafile.LoadFromFile(TestDataPath("metafile/wmf/Eg.wmf").string());
    EXPECT_FALSE(metafile.Enhanced());
    // At the default 96 pixels an inch, 9000 * 96 / 1440 is exactly 600, and 4493 * 96 / 1440 is
    // 299.5, which rounds up to 300.
    EXPECT_EQ(metafile.Width(), 600);
    EXPECT_EQ(metafile.Height(), 300);
}

TEST(MetafileTest, DrawBeyondTheBudgetIsRefused) {
    const auto metafile = Load(BlackSquare().Bytes());
    // One pixel less than the 1600 that the draw below covers, so this tests the limit at its
    // edge.
    metafile->SetMaxDrawPixels(40 * 40 - 1);
    TBitmap bitmap(40, 40, TPixelFormat::pf24bit);
    EXPECT_THROW_MSG(bitmap.Canvas().Draw(0, 0, *metafile), EOutOfResources,
                     "Zu wenig Systemressourcen");
    // Only the part on the canvas counts: a huge rectangle over a small canvas draws.
    metafile->SetMaxDrawPixels(TMetafile::kDefaultMaxDrawPixels);
    TBitmap small(10, 10, TPixelFormat::pf24bit);
    // The target is 200000 pixels wide and high, but only 100 of them fall on the canvas. Its
    // centre is at (0, 0), so the small canvas lies well inside the black square, which reaches
    // from -50000 to 50000.
    small.Canvas().StretchDraw(Rect(-100000, -100000, 100000, 100000), *metafile);
    EXPECT_EQ(small.GetPixelColor(5, 5), clBlack);
}

TEST(MetafileTest, RegisteredForEmfAndWmf) {
    RegisterMetafile();
    // Compares addresses: both extensions must lead to the same class object. The lookup has to
    // work with or without the leading dot and in either case.
    EXPECT_EQ(TPicture::FindFileFormat("emf"), &MetafileGraphicClass());
    EXPECT_EQ(TPicture::FindFileFormat(".WMF"), &MetafileGraphicClass());
    TPicture picture;
    picture.LoadFromFile(TestDataPath("metafile/emf/test-000.emf").string());
    ASSERT_NE(dynamic_cast<TMetafile*>(picture.Graphic()), nullptr);
    EXPECT_GT(picture.Width(), 0);
    // The registry outlives this test, so the formats registered above are taken out again for the
    // tests that follow in the same process.
    TPicture::ResetRegistryForTests();
}

TEST(MetafileTest, AssignToBitmapDrawsOnWhite) {
    const auto metafile = Load(BlackSquare().Bytes());
    TBitmap bitmap;
    // The bitmap starts empty and takes both its size and its 24-bit format from the assignment.
    // Pixels that no record paints must come out white, as the probe at (2, 2) checks.
    bitmap.Assign(metafile.get());
    ASSERT_EQ(bitmap.Width(), 40);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(bitmap.GetPixelColor(20, 20), clBlack);
    EXPECT_EQ(bitmap.GetPixelColor(2, 2), clWhite);
}

// Every length of a small real file: read and drawn, or refused with the one message.
TEST(MetafileTest, TruncatedFilesLoadOrFailCleanly) {
    for (const char* name : {"metafile/emf/test-023.emf", "metafile/wmf/arrow01.wmf"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = ReadFileBytes(TestDataPath(name));
        // Runs from the empty file up to and including the whole one, so the uncut file passes
        // through the same path last.
        for (std::size_t length = 0; length <= bytes.size(); ++length) {
            std::vector<std::uint8_t> cut(bytes.begin(),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(length));
            TMetafile metafile;
            auto stream = MakeMemoryStream(cut);
            // Only the load stands inside the try. An exception of another type, or one thrown by
            // the later draw, is not caught and fails the test.
            try {
                metafile.LoadFromStream(*stream);
            } catch (const EInvalidGraphic& e) {
                EXPECT_STREQ(e.what(), "Bitmap ist ungültig");
                continue;
            }
            (void)DrawOn(metafile, clWhite);
        }
    }
}

// The damaged set: a damaged header is refused, any other damaged record is skipped and the
// rest drawn.
TEST(MetafileTest, DamagedFilesAreRefusedOrDrawn) {
    const std::vector<std::string> refused = {"bad_corrupted_2014-12-02-215338.emf",
                                              "bad_corrupted_2014-12-02-215428.emf"};
    int count = 0;
    // The directory is listed in no fixed order, so files are told apart by name and not by
    // position.
    for (const auto& entry :
         std::filesystem::directory_iterator(TestDataPath("metafile/emf-corrupted"))) {
        if (entry.path().extension() != ".emf") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ++count;
        TMetafile metafile;
        if (std::find(refused.begin(), refused.end(), name) != refused.end()) {
            EXPECT_THROW_MSG(metafile.LoadFromFile(entry.path().string()), EInvalidGraphic,
                             "Bitmap ist ungültig");
            continue;
        }
        // Not wrapped in an expectation: a refusal of a file outside the list above leaves the
        // test as an exception and fails it.
        metafile.LoadFromFile(entry.path().string());
#ifndef _WIN32
        // Our own player must survive every one of them. (The Windows build hands them to
        // the system's player, whose robustness is the system's: Wine's is not.)
        metafile.SetMaxDrawPixels(std::int64_t{4} << 20);
        // A damaged header may claim a huge picture. One over the budget of 4194304 pixels is
        // loaded but not drawn, which also avoids allocating its bitmap. The product is taken in
        // 64 bits, as two large 32-bit sides would overflow.
        if (std::int64_t{metafile.Width()} * metafile.Height() <= metafile.MaxDrawPixels())
            (void)DrawOn(metafile, clWhite);
#endif
    }
    // Without this count an empty or incomplete directory would pass, because the loop would have
    // little or nothing to check. It has to change whenever a file joins or leaves the set.
    EXPECT_EQ(count, 21);
}

}  // namespace
