// Tests of files dropped on the window: Qt's own dispatch of the drag events from the widget
// under the pointer, compared with what File > Open does with the same file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "tests/main_window/FormTestSupport.h"
#include "tests/support/TestData.h"

namespace {

// What a window shows of an open: everything Open may change.
struct OpenState {
    std::string PicturePath;
    std::vector<std::string> RecentFiles;
    std::vector<std::string> Errors;
    float Zoom = 0;
    std::int32_t Width = 0, Height = 0;
    std::string Panel2;
    bool CloseEnabled = false;

    // Compares member by member, Zoom exactly: both windows should reach the same value by the
    // same steps, so no tolerance is needed.
    bool operator==(const OpenState&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of OpenState.
void PrintTo(const OpenState& s, std::ostream* out) {
    *out << "{" << s.PicturePath << ", zoom " << s.Zoom << ", " << s.Width << "x" << s.Height
         << ", errors " << testing::PrintToString(s.Errors) << ", recent "
         << testing::PrintToString(s.RecentFiles) << "}";
}

// The errors come from the fake dialogs, not from the form, so the caller must pass the dialogs
// that belong to this very form.
OpenState StateOf(const TMainForm& form, const formtest::FakeDialogs& dialogs) {
    OpenState s;
    s.PicturePath = form.PicturePath();
    s.RecentFiles.assign(form.RecentFiles().begin(), form.RecentFiles().end());
    s.Errors = dialogs.Errors;
    s.Zoom = form.Zoom();
    s.Width = form.SourceBitmap().Width();
    s.Height = form.SourceBitmap().Height();
    s.Panel2 = form.StatusPanelText(2);
    s.CloseEnabled = form.Components().FileClose->isEnabled();
    return s;
}

class DropTest : public FormTest {
  protected:
    /// Drags the data over the middle of the picture view and drops it, as the window system
    /// delivers a drag: to the widget under the pointer, from where Qt passes it on to the
    /// first one that takes drops. True when the drag was accepted.
    bool DropOn(TMainForm& form, const QMimeData& data) {
        QWidget* viewport = form.Components().ScrollBox1->viewport();
        const QPoint at = viewport->rect().center();
        // childAt gives null where no child lies under the point; the viewport itself is then the
        // widget under the pointer.
        QWidget* target = viewport->childAt(at);
        if (target == nullptr) target = viewport;
        // Drag events carry positions in the receiver's own coordinates, so the centre of the
        // viewport is converted for the child.
        const QPoint local = target->mapFrom(viewport, at);
        QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // sendEvent delivers synchronously, so the answer can be read at once. This answer to the
        // enter event is also what the method returns; the later move and drop do not change it.
        const bool accepted = enter.isAccepted();
        // A target that refuses the enter event gets neither move nor drop, as in a real drag.
        if (accepted) {
            QDragMoveEvent move(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            // The button has been let go by the time of a drop, hence NoButton here and LeftButton
            // before.
            QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
        }
        // Runs whatever the drop left in the event queue, so that callers see the final state.
        QCoreApplication::processEvents();
        return accepted;
    }

    // The caller owns the result. The events in DropOn only point to the data; a temporary passed
    // as *Files(...) lives until the full call ends, which is long enough.
    static std::unique_ptr<QMimeData> Files(const std::vector<std::string>& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const std::string& p : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
        data->setUrls(urls);
        return data;
    }
};

TEST_F(DropTest, DroppedFileOpensExactlyAsFileOpenWould) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;  // none: the file does not exist
        bool exists;
    };
    TBitmap small(7, 5, TPixelFormat::pf24bit);
    small.SaveToFile(FDir.File("small.bmp"));
    const std::vector<std::uint8_t> bitmap = ReadFileBytes(FDir.File("small.bmp"));
    const std::vector<Case> cases = {
        {"picture.bmp", bitmap, true},
        {"animation.gif", ReadFileBytes(TestDataPath("gif/hat.gif")), true},
        {"short.bmp", {'B', 'M', 1}, true},
        {"empty.bmp", {}, true},
        {"missing.bmp", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = FDir.File(c.name);
        // Both empty.bmp and missing.bmp have no bytes; only the flag tells a file of length zero
        // from one that is not there.
        if (c.exists) WriteFileBytes(path, c.bytes);
        formtest::FakeDialogs* openDialogs = nullptr;
        formtest::FakeDialogs* dropDialogs = nullptr;
        // NewForm hands out a plain pointer to dialogs the window's services own, so it is used
        // only while that window lives.
        const std::unique_ptr<TMainForm> opened = NewForm(openDialogs);
        const std::unique_ptr<TMainForm> dropped = NewForm(dropDialogs);
        // Each starts from another picture, which a failed open must leave in place.
        for (auto [form, dialogs] :
             {std::pair{opened.get(), openDialogs}, std::pair{dropped.get(), dropDialogs}}) {
            // A path is queued for the fake dialog before each trigger, as the dialog cannot ask
            // anyone.
            dialogs->OpenResults.push_back(FDir.File("small.bmp"));
            form->Components().FileOpen1->trigger();
        }
        openDialogs->OpenResults.push_back(path);
        opened->Components().FileOpen1->trigger();
        // The drop is accepted for missing.bmp too: acceptance depends on the data being one local
        // file, not on whether it can be read.
        EXPECT_TRUE(DropOn(*dropped, *Files({path})));
        EXPECT_EQ(StateOf(*dropped, *dropDialogs), StateOf(*opened, *openDialogs));
    }
}

TEST_F(DropTest, DroppedPictureEntersTheRecentList) {
    TMainForm& form = Start();
    const std::string first = Picture("first.bmp", 40, 30);
    const std::string second = Picture("second.bmp", 50, 20);
    ASSERT_TRUE(DropOn(form, *Files({first})));
    // The widths differ, 40 and 50, so the check below shows that the second drop replaced the
    // first picture.
    ASSERT_TRUE(DropOn(form, *Files({second})));
    EXPECT_EQ(form.PicturePath(), second);
    EXPECT_EQ(form.SourceBitmap().Width(), 50);
    EXPECT_EQ(form.RecentFiles()[0], second);
    EXPECT_EQ(form.RecentFiles()[1], first);
    EXPECT_TRUE(FDialogs->Errors.empty());
}

TEST_F(DropTest, RefusesWhatIsNotOneLocalFile) {
    TMainForm& form = Start();
    const std::string a = Picture("a.bmp", 40, 30);
    const std::string b = Picture("b.bmp", 40, 30);
    struct Case {
        const char* name;
        std::unique_ptr<QMimeData> data;
    };
    std::vector<Case> cases;
    // The cases are pushed one by one because unique_ptr cannot be copied out of an initializer
    // list.
    cases.push_back({"two files", Files({a, b})});
    auto plainText = std::make_unique<QMimeData>();
    // The text is the path of an existing picture, so a refusal can only come from the kind of
    // data.
    plainText->setText(QString::fromStdString(a));
    cases.push_back({"text", std::move(plainText)});
    auto address = std::make_unique<QMimeData>();
    address->setUrls({QUrl(QStringLiteral("https://example.org/a.bmp"))});
    cases.push_back({"web address", std::move(address)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DropOn(form, *c.data));
        // All cases share one window that has opened nothing, so any file let through would show
        // here or in the recent list.
        EXPECT_EQ(form.PicturePath(), "");
        EXPECT_EQ(form.RecentFiles()[0], "");
        EXPECT_TRUE(FDialogs->Errors.empty());
    }
}

}  // namespace
