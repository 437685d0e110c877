// Tests of the open dialog: the filter conversion and the preview through the registry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <filesystem>
#include <utility>
#include <vector>

#include "gif/display/GIFRegistration.h"
#include "platform/formats/Icon.h"
#include "platform/formats/JPEGImage.h"
#include "platform/formats/metafile/Metafile.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/qt/OpenPictureDialog.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace {

// Feeds the open dialog filter strings and files and looks at its name filters and preview pane.
// The preview depends on the global picture registry, so each preview test first registers the
// formats it needs. Animated previews advance only while the test processes events. The filter
// below alternates description and patterns, separated by bars: 16 pieces make 8 filters.
constexpr const char* kFilter =
    "Alle Dateien (*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.gif;*.jpg;*.jpeg;*.bmp;*.ico;"
    "*.emf;*.wmf|GIF Image (*.gif)|*.gif|JPEG Bilddatei (*.jpg)|*.jpg|JPEG Bilddatei "
    "(*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Symbole (*.ico)|*.ico|Erweiterte Metadateien "
    "(*.emf)|*.emf|Metadateien (*.wmf)|*.wmf";

// Each pair becomes one Qt filter: the description stays whole, and the patterns follow in
// parentheses with spaces for semicolons. "GIF Image (*.gif)|*.gif" thus becomes "GIF Image
// (*.gif) (*.gif)", with the pattern shown twice.
TEST(OpenPictureDialogTest, FilterKeepsDescriptionsPatternsAndOrder) {
    EXPECT_THAT(
        QtNameFilters(kFilter),
        testing::ElementsAre(
            "Alle Dateien (*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf) (*.gif *.jpg *.jpeg *.bmp "
            "*.ico *.emf *.wmf)",
            "GIF Image (*.gif) (*.gif)", "JPEG Bilddatei (*.jpg) (*.jpg)",
            "JPEG Bilddatei (*.jpeg) (*.jpeg)", "Bitmaps (*.bmp) (*.bmp)",
            "Symbole (*.ico) (*.ico)", "Erweiterte Metadateien (*.emf) (*.emf)",
            "Metadateien (*.wmf) (*.wmf)"));
    EXPECT_TRUE(QtNameFilters("").empty());
}

TEST(OpenPictureDialogTest, DialogChoosesTheFirstFilter) {
    TOpenPictureDialog dialog;
    dialog.SetFilter(kFilter);
    EXPECT_EQ(dialog.nameFilters().size(), 8);
    EXPECT_TRUE(dialog.selectedNameFilter().startsWith(QStringLiteral("Alle Dateien (*.gif;")));
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
}

TEST(OpenPictureDialogTest, PreviewShowsRegisteredFormatsOnly) {
    RegisterJPEGImage();
    RegisterIcon();
    RegisterMetafile();
    TempDir dir;
    TBitmap bitmap(300, 100, TPixelFormat::pf24bit);
    bitmap.SaveToFile(dir.File("wide.bmp"));
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    ASSERT_TRUE(image.save(QString::fromStdString(dir.File("photo.jpg")), "JPG"));
    ASSERT_TRUE(image.save(QString::fromStdString(dir.File("symbol.ico")), "ICO"));
    WriteFileBytes(dir.File("drawing.emf"), {1, 0, 0, 0});
    WriteFileBytes(dir.File("chart.emf"), ReadFileBytes(TestDataPath("metafile/emf/test-000.emf")));
    WriteFileBytes(dir.File("clipart.wmf"), ReadFileBytes(TestDataPath("metafile/wmf/ant.wmf")));
    WriteFileBytes(dir.File("broken.bmp"), {'B', 'M', 1});
    WriteFileBytes(dir.File("named.jpg"), {'B', 'M', 1, 2, 3});

    TOpenPictureDialog dialog;
    struct Case {
        const char* file;
        bool preview;
    };
    for (const Case& c :
         {Case{"wide.bmp", true}, Case{"photo.jpg", true}, Case{"symbol.ico", true},
          Case{"chart.emf", true}, Case{"clipart.wmf", true}, Case{"drawing.emf", false},
          Case{"broken.bmp", false}, Case{"named.jpg", false}, Case{"none.gif", false}}) {
        SCOPED_TRACE(c.file);
        dialog.UpdatePreview(QString::fromStdString(dir.File(c.file)));
        EXPECT_EQ(dialog.HasPreview(), c.preview);
    }
    dialog.UpdatePreview(QString());
    EXPECT_FALSE(dialog.HasPreview());
    TPicture::ResetRegistryForTests();
}

// The picture the preview pane shows now.
QImage ShownPreview(const TOpenPictureDialog& dialog) {
    // Finds the pane by its object name, so renaming the label in the dialog makes this return a
    // null image.
    const auto* label = dialog.findChild<QLabel*>(QStringLiteral("PreviewImage"));
    return label == nullptr ? QImage() : label->pixmap().toImage();
}

TEST(OpenPictureDialogTest, GifPreviewsThroughTheRegistration) {
    // Declared before the dialog, so the dialog is destroyed while the codec scope still exists.
    const TGIFCodecScope codec;
    TOpenPictureDialog dialog;
    dialog.UpdatePreview(QString::fromStdString(TestDataPath("gif/hat.gif").string()));
    EXPECT_TRUE(dialog.HasPreview());
    // An animation previews its first frame at once.
    dialog.UpdatePreview(QString::fromStdString(TestDataPath("gif/muybridge.gif").string()));
    EXPECT_TRUE(dialog.HasPreview());
}

TEST(OpenPictureDialogTest, AnimatedGifPreviewChangesOverTime) {
    const TGIFCodecScope codec;
    TOpenPictureDialog dialog;
    dialog.UpdatePreview(QString::fromStdString(TestDataPath("gif/muybridge.gif").string()));
    // Taken before any events are processed, so it is the picture set by UpdatePreview itself.
    const QImage first = ShownPreview(dialog);
    ASSERT_FALSE(first.isNull());
    // Its frames follow each other every 120 ms; the event loop runs the painter's steps.
    bool changed = false;
    QElapsedTimer timer;
    timer.start();
    // At 120 ms a frame, 5 seconds leave room for about 41 steps, enough for a slow machine. The
    // loop ends at the first difference, as QImage compares contents.
    while (!changed && timer.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        changed = ShownPreview(dialog) != first;
    }
    EXPECT_TRUE(changed);
    // Choosing nothing stops the animation: the pane stays empty.
    dialog.UpdatePreview(QString());
    QApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_FALSE(dialog.HasPreview());
}

TEST(OpenPictureDialogTest, DamagedGifShowsNoPreviewAndNoError) {
    const TGIFCodecScope codec;
    TempDir dir;
    std::vector<std::uint8_t> cut = ReadFileBytes(TestDataPath("gif/hat.gif"));
    cut.resize(12);
    WriteFileBytes(dir.File("cut.gif"), cut);
    TOpenPictureDialog dialog;
    dialog.UpdatePreview(QString::fromStdString(dir.File("cut.gif")));
    EXPECT_FALSE(dialog.HasPreview());
    // The reader's regression files end cleanly either way.
    for (const auto& entry :
         std::filesystem::directory_iterator(SourcePath("tests/gif/decoding/crashers"))) {
        if (entry.path().extension() != ".gif") continue;
        SCOPED_TRACE(entry.path().filename().string());
        dialog.UpdatePreview(QString::fromStdString(entry.path().string()));
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The JPEG and PNG files that claim too much or stop short show nothing at all (a JPEG cut
    // short is no grey picture).
    RegisterJPEGImage();
    for (const auto& entry :
         std::filesystem::directory_iterator(SourcePath("tests/platform/formats/crashers"))) {
        if (entry.path().extension() == ".md") continue;
        SCOPED_TRACE(entry.path().filename().string());
        dialog.UpdatePreview(QString::fromStdString(entry.path().string()));
        EXPECT_FALSE(dialog.HasPreview());
    }
    dialog.done(0);
    EXPECT_FALSE(dialog.HasPreview());
}

// A 2 x 1 GIF whose left pixel is transparent: red on the right.
const std::vector<std::uint8_t> kTransparentGif = {
    // Header, logical screen 2 x 1, global table of 2 colours.
    'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,
    // Global colour table: black, red.
    0, 0, 0, 255, 0, 0,
    // Graphic control: transparent colour flag, no delay, transparent index 0.
    0x21, 0xF9, 4, 0x01, 0, 0, 0, 0,
    // Image descriptor: 2 x 1 at 0, 0, no local table.
    0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,
    // LZW minimum code size 2; codes clear, 0, 1, end (3 bits each, least significant first).
    2, 2, 0x44, 0x0A, 0,
    // Trailer.
    0x3B};

// A 2 x 2 icon with 1 bit per pixel: top row white and transparent, bottom row red and white.
const std::vector<std::uint8_t> kTransparentIcon = {
    // Directory: reserved 0, type 1, one image.
    0, 0, 1, 0, 1, 0,
    // Entry: 2 x 2, 2 colours, reserved, planes 1, 1 bit, 64 bytes of image at offset 22.
    2, 2, 2, 0, 1, 0, 1, 0, 64, 0, 0, 0, 22, 0, 0, 0,
    // Info header: size 40, width 2, height 4 (XOR + AND), planes 1, 1 bit, no compression.
    40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    // Colours (blue, green, red, 0): 0 = red, 1 = white.
    0, 0, 255, 0, 255, 255, 255, 0,
    // XOR rows bottom-up, padded to 4 bytes: bottom row 0 1, top row 1 0.
    0x40, 0, 0, 0, 0x80, 0, 0, 0,
    // AND rows bottom-up: bottom row opaque, top row's right pixel transparent.
    0x00, 0, 0, 0, 0x40, 0, 0, 0};

TEST(OpenPictureDialogTest, TransparentPixelsShowThePanesBackground) {
    const TGIFCodecScope codec;
    RegisterIcon();
    TempDir dir;
    WriteFileBytes(dir.File("clear.gif"), kTransparentGif);
    WriteFileBytes(dir.File("clear.ico"), kTransparentIcon);
    TOpenPictureDialog dialog;
    // A background no picture here has, so white or black cannot pass by chance.
    const QColor pane(12, 140, 90);
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, pane);
    dialog.setPalette(palette);
    struct Case {
        const char* file;
        std::vector<std::pair<QPoint, QColor>> pixels;
    };
    for (const Case& c :
         {Case{"clear.gif", {{QPoint(0, 0), pane}, {QPoint(1, 0), QColor(255, 0, 0)}}},
          Case{"clear.ico",
               {{QPoint(0, 0), QColor(Qt::white)},
                {QPoint(1, 0), pane},
                {QPoint(0, 1), QColor(255, 0, 0)},
                {QPoint(1, 1), QColor(Qt::white)}}}}) {
        SCOPED_TRACE(c.file);
        dialog.UpdatePreview(QString::fromStdString(dir.File(c.file)));
        const QImage shown = ShownPreview(dialog);
        ASSERT_FALSE(shown.isNull());
        for (const auto& [at, colour] : c.pixels)
            EXPECT_EQ(QColor(shown.pixel(at)), colour) << at.x() << "," << at.y();
    }
}

}  // namespace
