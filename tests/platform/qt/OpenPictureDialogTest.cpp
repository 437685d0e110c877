// Tests of the open dialog: the filter conversion and the preview through the registry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <filesystem>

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

constexpr const char* kFilter =
    "Alle Dateien (*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.gif;*.jpg;*.jpeg;*.bmp;*.ico;"
    "*.emf;*.wmf|GIF Image (*.gif)|*.gif|JPEG Bilddatei (*.jpg)|*.jpg|JPEG Bilddatei "
    "(*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Symbole (*.ico)|*.ico|Erweiterte Metadateien "
    "(*.emf)|*.emf|Metadateien (*.wmf)|*.wmf";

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
    const auto* label = dialog.findChild<QLabel*>(QStringLiteral("PreviewImage"));
    return label == nullptr ? QImage() : label->pixmap().toImage();
}

TEST(OpenPictureDialogTest, GifPreviewsThroughTheRegistration) {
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
    const QImage first = ShownPreview(dialog);
    ASSERT_FALSE(first.isNull());
    // Its frames follow each other every 120 ms; the event loop runs the painter's steps.
    bool changed = false;
    QElapsedTimer timer;
    timer.start();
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
    dialog.done(0);
    EXPECT_FALSE(dialog.HasPreview());
}

}  // namespace
