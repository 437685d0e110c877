// Tests of Save As through the window's menu: the save dialog it asks, and the sections it cuts
// under the chosen name, compared file by file with what Save writes beside the picture.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cutter/TileExport.h"
#include "platform/io/FileNames.h"
#include "tests/main_window/FormTestSupport.h"
#include "tests/support/TestData.h"

namespace {

using testing::ElementsAre;

// The names of the files in a folder, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    // Subfolders of the folder are listed by name too, but not entered. The iterator gives entries
    // in no fixed order, hence the sort before lists are compared.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Brings full UTF-8 paths, as TileFileNames returns them, into the form FileNames gives: bare
// names, sorted. The list is taken by value, so the caller keeps its full paths for reading the
// files.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    for (std::string& name : names) name = PathFromUtf8(name).filename().string();
    std::sort(names.begin(), names.end());
    return names;
}

class SaveAsTest : public FormTest {
  protected:
    /// A new folder in the test folder.
    std::filesystem::path Folder(const std::string& name) {
        // The folder lies inside the test folder, so it would show up in a FileNames listing of
        // that folder.
        const std::filesystem::path folder = FDir.Path() / name;
        std::filesystem::create_directory(folder);
        return folder;
    }
    // The answer has to be queued before the menu item is triggered, because the dialog is asked
    // during the trigger. An empty optional stands for Cancel. The form must have been started
    // first.
    void SaveAs(const std::optional<std::string>& answer) {
        FDialogs->SaveResults.push_back(answer);
        FForm->Components().FileSaveAsItem->trigger();
    }
};

TEST_F(SaveAsTest, AsksForANameInThePicturesFolderWithTheBitmapFilter) {
    TMainForm& form = Start();
    Open(Picture("photo.bmp", 120, 90));
    SaveAs(std::nullopt);
    ASSERT_EQ(FDialogs->SaveCalls.size(), 1u);
    EXPECT_EQ(FDialogs->SaveCalls[0].Filter, "Bitmaps (*.bmp)|*.bmp");
    EXPECT_EQ(PathFromUtf8(FDialogs->SaveCalls[0].InitialDir), FDir.Path());
    EXPECT_EQ(FDialogs->SaveCalls[0].FileName, "photo.bmp");
    // Cancelled: nothing written, nothing said.
    EXPECT_THAT(FileNames(FDir.Path()), ElementsAre("photo.bmp"));
    EXPECT_EQ(form.StatusPanelText(0), "");
    EXPECT_TRUE(FDialogs->Errors.empty());
}

TEST_F(SaveAsTest, CutsTheSelectionUnderTheChosenNameAsSaveDoesBesideThePicture) {
    TMainForm& form = Start();
    Open(Picture("photo.bmp", 200, 150));
    Drag({10, 10}, {108, 77});
    ASSERT_TRUE(form.HasSelection());
    form.Components().FileSave1->trigger();
    // Six sections give twelve files, a bitmap and a GIF for each. Both name lists come from the
    // same function with the same count, so saved[i] and cut[i] name the same section and type.
    const std::vector<std::string> saved = TileFileNames(FDir.File("photo.bmp"), 6);

    const std::filesystem::path out = Folder("out");
    SaveAs(Utf8FromPath(out / "cut.bmp"));
    EXPECT_TRUE(FDialogs->Errors.empty());
    const std::vector<std::string> cut = TileFileNames(Utf8FromPath(out / "cut.bmp"), 6);
    // Comparing the whole folder first also catches files too many, which the loop over the
    // expected names would miss.
    EXPECT_EQ(FileNames(out), Sorted(cut));
    for (std::size_t i = 0; i < cut.size(); ++i) {
        SCOPED_TRACE(cut[i]);
        EXPECT_EQ(ReadFileBytes(PathFromUtf8(cut[i])), ReadFileBytes(PathFromUtf8(saved[i])));
    }
    EXPECT_EQ(form.StatusPanelText(0), "12 files written: cut_a.bmp … cut_f.gif");
    // The selection and Save stay as they were; the picture is still the one opened.
    EXPECT_TRUE(form.HasSelection());
    EXPECT_TRUE(form.Components().FileSave1->isEnabled());
    EXPECT_EQ(form.PicturePath(), FDir.File("photo.bmp"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// With no selection Save stays disabled but Save As is available and takes the whole picture. The
// sides 131 and 77 are odd, so neither divides evenly by the 2 x 2 grid.
TEST_F(SaveAsTest, WithoutSelectionCutsTheWholePictureInTheChosenGrid) {
    TMainForm& form = Start();
    const std::string picture = Picture("photo.bmp", 131, 77);
    Open(picture);
    form.Components().puzzle4->trigger();
    ASSERT_FALSE(form.HasSelection());
    EXPECT_TRUE(form.Components().FileSaveAs1->isEnabled());
    EXPECT_FALSE(form.Components().FileSave1->isEnabled());

    const std::filesystem::path out = Folder("out");
    SaveAs(Utf8FromPath(out / "whole.bmp"));
    EXPECT_TRUE(FDialogs->Errors.empty());
    // What the export itself makes of the whole picture, as the command line cuts by default.
    const std::filesystem::path reference = Folder("reference");
    TBitmap bitmap;
    bitmap.LoadFromFile(picture);
    ExportTiles(bitmap, Rect(0, 0, 131, 77), 2, 2, Utf8FromPath(reference / "whole.bmp"));
    const std::vector<std::string> names = FileNames(reference);
    // Four sections in two formats make 8 files. The fixed count keeps two empty folders from
    // passing as equal.
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(FileNames(out), names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFileBytes(out / name), ReadFileBytes(reference / name));
    }
    EXPECT_EQ(form.StatusPanelText(0), "8 files written: whole_a.bmp … whole_d.gif");
    // Cutting the whole picture does not create a selection, so Save remains disabled afterwards.
    EXPECT_FALSE(form.Components().FileSave1->isEnabled());
    EXPECT_TRUE(form.Components().FileSaveAs1->isEnabled());
}

// The error names the first section file, not the name chosen in the dialog. The missing folder is
// not created, and the wait cursor must be gone on the failure path too.
TEST_F(SaveAsTest, FailsWithSavesErrorAndWritesNothingMore) {
    Start();
    Open(Picture("photo.bmp", 120, 90));
    const std::filesystem::path missing = FDir.Path() / "missing";
    SaveAs(Utf8FromPath(missing / "cut.bmp"));
    ASSERT_EQ(FDialogs->Errors.size(), 1u);
    EXPECT_EQ(FDialogs->Errors[0],
              "Datei " + Utf8FromPath(missing / "cut_a.bmp") + " kann nicht erstellt werden");
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Save, with the picture's folder gone, fails the same way.
    FForm->Components().puzzle1->trigger();
    // The selection is drawn before the second picture is opened and still serves there:
    // triggering a disabled action does nothing, so the error below shows that Save was enabled.
    Drag({10, 10}, {50, 50});
    const std::filesystem::path gone = Folder("gone");
    std::filesystem::copy_file(FDir.File("photo.bmp"), gone / "photo.bmp");
    Open(Utf8FromPath(gone / "photo.bmp"));
    // The folder goes only after Open has loaded the picture, so the failure comes from writing
    // the sections and not from reading the picture.
    std::filesystem::remove_all(gone);
    FForm->Components().FileSave1->trigger();
    ASSERT_EQ(FDialogs->Errors.size(), 2u);
    EXPECT_EQ(FDialogs->Errors[1],
              "Datei " + Utf8FromPath(gone / "photo_a.bmp") + " kann nicht erstellt werden");
}

TEST_F(SaveAsTest, ANameThatWouldReplaceTheOpenedPictureIsRefused) {
    Start();
    // photo_a.bmp cut as "photo" would put its own first section over it.
    const std::string picture = Picture("photo_a.bmp", 120, 90);
    // The bytes are kept from before the attempt, since a file of the same name could still have
    // been overwritten.
    const std::vector<std::uint8_t> before = ReadFileBytes(PathFromUtf8(picture));
    Open(picture);
    SaveAs(FDir.File("photo.bmp"));
    ASSERT_EQ(FDialogs->Errors.size(), 1u);
    EXPECT_EQ(FDialogs->Errors[0], "Datei " + picture + " kann nicht erstellt werden");
    // No other section is left behind either, so the refusal covers the whole export and not just
    // the one clashing file.
    EXPECT_THAT(FileNames(FDir.Path()), ElementsAre("photo_a.bmp"));
    EXPECT_EQ(ReadFileBytes(PathFromUtf8(picture)), before);
}

// A file of zero bytes opens without an error as an empty bitmap. Saving it is no error either:
// nothing is written, and the status gives the count without a range of names.
TEST_F(SaveAsTest, EmptyPictureWritesNothingAndSaysSo) {
    TMainForm& form = Start();
    WriteFileBytes(FDir.File("empty.bmp"), {});
    Open(FDir.File("empty.bmp"));
    ASSERT_TRUE(FDialogs->Errors.empty());
    ASSERT_TRUE(form.SourceBitmap().Empty());
    const std::filesystem::path out = Folder("out");
    SaveAs(Utf8FromPath(out / "cut.bmp"));
    EXPECT_TRUE(FDialogs->Errors.empty());
    EXPECT_TRUE(FileNames(out).empty());
    EXPECT_EQ(form.StatusPanelText(0), "0 files written");
}

TEST(StandardSaveDialogTest, OffersBitmapsInTheFolderAndNeverAsksToReplace) {
    TempDir dir;
    TStandardDialogs dialogs;
    // Save and Confirms start with the opposite of what is expected, so the checks fail if the
    // timer callback never fills them in.
    struct Seen {
        QStringList Filters;
        QString Directory;
        QStringList Selected;
        bool Save = false;
        bool Confirms = true;
    } seen;
    // The dialog is modal: it is answered from the event loop it runs.
    QTimer::singleShot(0, [&] {
        // The timer fires inside the dialog's own event loop, when the dialog is the active modal
        // widget. The cast works only for Qt's QFileDialog object.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen.Filters = dialog->nameFilters();
        seen.Directory = dialog->directory().absolutePath();
        seen.Selected = dialog->selectedFiles();
        seen.Save = dialog->acceptMode() == QFileDialog::AcceptSave;
        seen.Confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        // The name is given without an extension on purpose: the result checked at the end is
        // tiles.bmp, so the dialog adds it.
        dialog->selectFile(QStringLiteral("tiles"));
        // QFileDialog::accept is protected, so it is called by name through the meta-object
        // system. It ends the dialog and lets ExecuteSaveDialog return.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const std::optional<std::string> chosen = dialogs.ExecuteSaveDialog(
        nullptr, "Bitmaps (*.bmp)|*.bmp", Utf8FromPath(dir.Path()), "photo.bmp");
    // The filter string holds a description and a pattern split by a bar. Qt wants the pattern in
    // brackets after the description, so "Bitmaps (*.bmp)|*.bmp" shows the pattern twice.
    EXPECT_EQ(seen.Filters, QStringList{QStringLiteral("Bitmaps (*.bmp) (*.bmp)")});
    EXPECT_EQ(PathFromUtf8(seen.Directory.toStdString()), dir.Path());
    ASSERT_EQ(seen.Selected.size(), 1);
    EXPECT_EQ(PathFromUtf8(seen.Selected.front().toStdString()).filename(), "photo.bmp");
    EXPECT_TRUE(seen.Save);
    EXPECT_FALSE(seen.Confirms);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(PathFromUtf8(*chosen), dir.Path() / "tiles.bmp");
}

}  // namespace
