// Metafiles imported into frames (drawn on white and on black, the difference transparent),
// and the shared metafiles compared with the system's own player: the drawings pixel by
// pixel, the import's transparency against where the system's white and black drawings
// differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/core/Exceptions.h"
#include "platform/formats/metafile/Metafile.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/platform/formats/metafile/MetafileBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace {

// A pixel agrees when within this much per channel of the reference there or one pixel away:
// glyphs and edges may differ a little between players.
constexpr int kChannelTolerance = 64;
constexpr double kRequiredAgreement = 0.97;

// Files where the players differ by more, each for a reason seen side by side; their drawings
// must still agree this well.
struct TKnownDifference {
    const char* Name;
    double Required;
    const char* Reason;
};
constexpr TKnownDifference kKnownDifferences[] = {
    {"test-000.emf", 0.95, "Wine draws the grey 1-unit geometric frame pen black and wider"},
    {"test-039.emf", 0.95, "test pattern: gradient fills and mono-bitmap raster operations"},
    {"test-040.emf", 0.90, "test pattern: gradient fills and mono-bitmap raster operations"},
    {"formula1.wmf", 0.95, "Symbol-font glyphs: Wine has no Symbol font and draws Latin ones"},
    {"formula2.wmf", 0.95, "Symbol-font glyphs: Wine has no Symbol font and draws Latin ones"},
};

double RequiredAgreement(const std::string& name) {
    for (const TKnownDifference& known : kKnownDifferences)
        if (name == known.Name) return known.Required;
    return kRequiredAgreement;
}

std::unique_ptr<TBitmap> DrawOn(TMetafile& metafile, TColor background) {
    auto bitmap =
        std::make_unique<TBitmap>(metafile.Width(), metafile.Height(), TPixelFormat::pf24bit);
    bitmap->Canvas().Brush.Color = background;
    bitmap->Canvas().FillRect(Rect(0, 0, metafile.Width(), metafile.Height()));
    bitmap->Canvas().Draw(0, 0, metafile);
    return bitmap;
}

bool Near(TColor a, TColor b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= kChannelTolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= kChannelTolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= kChannelTolerance;
}

/// The share of pixels that agree with the reference at the same place or one pixel away.
template <typename Agrees>
double Agreement(std::int32_t width, std::int32_t height, Agrees agrees) {
    std::int64_t good = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            bool found = false;
            for (std::int32_t dy = -1; dy <= 1 && !found; ++dy)
                for (std::int32_t dx = -1; dx <= 1 && !found; ++dx) {
                    const std::int32_t rx = x + dx;
                    const std::int32_t ry = y + dy;
                    if (rx >= 0 && ry >= 0 && rx < width && ry < height && agrees(x, y, rx, ry))
                        found = true;
                }
            if (found) ++good;
        }
    }
    return static_cast<double>(good) / (static_cast<double>(width) * height);
}

/// True where the frame shows its transparent index.
std::vector<bool> TransparentPixels(TGIFImage& image) {
    TGIFSubImage& frame = *image.Frames().FrameAt(0);
    const std::size_t count = static_cast<std::size_t>(frame.FrameWidth()) *
                              static_cast<std::size_t>(frame.FrameHeight());
    std::vector<bool> transparent(count, false);
    TGIFGraphicControlExtension* control = frame.ControlExtension();
    if (control == nullptr || !control->TransparentFlag()) return transparent;
    for (std::size_t i = 0; i < count; ++i)
        transparent[i] = frame.PixelIndices()[i] == control->TransparentIndex();
    return transparent;
}

TEST(MetafileImportTest, BackgroundBecomesTransparent) {
    // A black square in the middle of a 40 x 40 picture: the rest is background.
    TEmfBuilder emf;
    emf.Record(37, {0x80000004u}).Record(37, {0x80000008u}).Record(43, {10, 10, 30, 30});
    TMetafile metafile;
    auto stream = MakeMemoryStream(emf.Bytes());
    metafile.LoadFromStream(*stream);
    TGIFImage image;
    image.Assign(&metafile);
    ASSERT_EQ(image.Frames().ItemCount(), 1);
    const std::vector<bool> transparent = TransparentPixels(image);
    ASSERT_EQ(transparent.size(), 1600u);
    EXPECT_FALSE(transparent[20 * 40 + 20]);
    EXPECT_TRUE(transparent[5 * 40 + 5]);
    EXPECT_TRUE(transparent[35 * 40 + 35]);
    TGIFSubImage& frame = *image.Frames().FrameAt(0);
    const std::uint8_t square = frame.PixelIndices()[20 * 40 + 20];
    EXPECT_EQ(frame.LocalColors().ColorAt(square), clBlack);
}

// The shared metafiles against the system's player. The reference drawings come from
// tools/metafile-reference, built by the Windows cross build and run under Wine:
// scripts/test-windows.sh sets PARCELLON_METAFILE_REFERENCE to the command that runs it.
TEST(MetafileImportTest, AgreesWithTheSystemPlayer) {
    const char* command = std::getenv("PARCELLON_METAFILE_REFERENCE");
    if (command == nullptr || *command == '\0')
        GTEST_SKIP() << "PARCELLON_METAFILE_REFERENCE is not set (scripts/test-windows.sh sets it)";
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"metafile/emf", "metafile/wmf"})
        for (const auto& entry : std::filesystem::directory_iterator(TestDataPath(folder)))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    TempDir dir;
    struct TJob {
        std::filesystem::path File;
        std::string White;
        std::string Black;
    };
    std::vector<TJob> jobs;
    {
        std::ofstream manifest(dir.File("jobs.txt"));
        for (const auto& file : files) {
            TMetafile metafile;
            try {
                metafile.LoadFromFile(file.string());
            } catch (const EInvalidGraphic&) {
                continue;  // not a picture for our reader (a WMF without any size)
            }
            const std::string stem = file.filename().string();
            TJob job{file, dir.File(stem + ".white.bmp"), dir.File(stem + ".black.bmp")};
            for (const auto& [color, out] : {std::pair{"FFFFFF", job.White}, {"000000", job.Black}})
                manifest << file.string() << '\t' << metafile.Width() << '\t' << metafile.Height()
                         << '\t' << color << '\t' << out << '\n';
            jobs.push_back(job);
        }
    }
    const std::string run = std::string(command) + " < \"" + dir.File("jobs.txt") + "\" > \"" +
                            dir.File("log.txt") + "\"";
    (void)std::system(run.c_str());

    int compared = 0;
    for (const TJob& job : jobs) {
        const std::string name = job.File.filename().string();
        SCOPED_TRACE(name);
        if (!std::filesystem::exists(job.White) || !std::filesystem::exists(job.Black))
            continue;  // the system's player refused the file
        TBitmap white;
        white.LoadFromFile(job.White);
        TBitmap black;
        black.LoadFromFile(job.Black);
        TMetafile metafile;
        metafile.LoadFromFile(job.File.string());
        ASSERT_EQ(white.Width(), metafile.Width());
        ASSERT_EQ(white.Height(), metafile.Height());
        const std::int32_t w = metafile.Width();
        const std::int32_t h = metafile.Height();
        // A reference that left both backgrounds untouched drew nothing: the system's player
        // refused the picture (Wine's draws nothing for some of the shared files).
        bool drawnAtAll = false;
        for (std::int32_t y = 0; y < h && !drawnAtAll; ++y)
            for (std::int32_t x = 0; x < w && !drawnAtAll; ++x)
                drawnAtAll =
                    white.GetPixelColor(x, y) != clWhite || black.GetPixelColor(x, y) != clBlack;
        if (!drawnAtAll) {
            std::cout << std::setw(14) << std::left << name << std::right
                      << "  not drawn by the system's player\n";
            continue;
        }
        const auto ours = DrawOn(metafile, clWhite);
        const double drawing = Agreement(w, h, [&](int x, int y, int rx, int ry) {
            return Near(ours->GetPixelColor(x, y), white.GetPixelColor(rx, ry));
        });
        TGIFImage image;
        image.Assign(&metafile);
        const std::vector<bool> transparent = TransparentPixels(image);
        const double mask = Agreement(w, h, [&](int x, int y, int rx, int ry) {
            const bool differs = white.GetPixelColor(rx, ry) != black.GetPixelColor(rx, ry);
            return transparent[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                               static_cast<std::size_t>(x)] == differs;
        });
        std::cout << std::setw(14) << std::left << name << std::right << std::setw(6) << w << " x"
                  << std::setw(5) << h << "  drawing " << std::fixed << std::setprecision(1)
                  << drawing * 100 << " %  transparency " << mask * 100 << " %\n";
        EXPECT_GE(drawing, RequiredAgreement(name));
        EXPECT_GE(mask, kRequiredAgreement);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
