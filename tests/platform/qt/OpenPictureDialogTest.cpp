// Tests of the open dialog: the filter conversion and the preview through the registry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/Bitmap.h"
#include "platform/Icon.h"
#include "platform/JPEGImage.h"
#include "platform/Picture.h"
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
    TempDir dir;
    TBitmap bitmap(300, 100, TPixelFormat::pf24bit);
    bitmap.SaveToFile(dir.File("wide.bmp"));
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    ASSERT_TRUE(image.save(QString::fromStdString(dir.File("photo.jpg")), "JPG"));
    ASSERT_TRUE(image.save(QString::fromStdString(dir.File("symbol.ico")), "ICO"));
    WriteFileBytes(dir.File("drawing.emf"), {1, 0, 0, 0});
    WriteFileBytes(dir.File("broken.bmp"), {'B', 'M', 1});
    WriteFileBytes(dir.File("named.jpg"), {'B', 'M', 1, 2, 3});

    TOpenPictureDialog dialog;
    struct Case {
        const char* file;
        bool preview;
    };
    for (const Case& c : {Case{"wide.bmp", true}, Case{"photo.jpg", true}, Case{"symbol.ico", true},
                          Case{"drawing.emf", false}, Case{"broken.bmp", false},
                          Case{"named.jpg", false}, Case{"none.gif", false}}) {
        SCOPED_TRACE(c.file);
        dialog.UpdatePreview(QString::fromStdString(dir.File(c.file)));
        EXPECT_EQ(dialog.HasPreview(), c.preview);
    }
    dialog.UpdatePreview(QString());
    EXPECT_FALSE(dialog.HasPreview());
    TPicture::ResetRegistryForTests();
}

}  // namespace
