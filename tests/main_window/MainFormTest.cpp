// Tests of the main window, driven through its actions, menu items, tool buttons and mouse
// events on the offscreen platform. Dialogs and settings are replaced by recording fakes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main_window/ImageView.h"
#include "main_window/Main.h"
#include "main_window/PaintBox.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/os/RegIniFile.h"
#include "platform/qt/Timer.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Stands in for the real dialogs: answers to the open dialog are queued beforehand, and what the
// window asks for or shows is recorded. The window receives the object through its services, while
// the fixture keeps a plain pointer to queue answers and read the records.
class FakeDialogs : public TFormDialogs {
  public:
    // Records the call before it looks for an answer, so a cancelled dialog counts too. An empty
    // queue acts as Cancel, and otherwise each call uses up one queued answer.
    std::optional<std::string> ExecuteOpenDialog(QWidget*, const std::string& filter,
                                                 const std::string& initialDir) override {
        ++OpenCalls;
        LastFilter = filter;
        LastInitialDir = initialDir;
        if (OpenResults.empty()) return std::nullopt;
        // The answer is copied out first, because pop_front destroys the element that front refers
        // to.
        std::optional<std::string> result = OpenResults.front();
        OpenResults.pop_front();
        return result;
    }
    // Caption and text are joined into one string, so a single comparison checks both, as in
    // "Info: ..." or "Fehler: ...".
    void ShowMessage(QWidget*, const std::string& text, const std::string& caption) override {
        Messages.push_back(caption + ": " + text);
    }
    // Errors have a list of their own, so a test can tell an error box from an ordinary message
    // box.
    void ShowError(QWidget*, const std::string& message) override { Errors.push_back(message); }

    // Answers are taken from the front in the order they were queued. A test that triggers Open
    // without queueing one gets a cancelled dialog.
    std::deque<std::optional<std::string>> OpenResults;
    int OpenCalls = 0;
    std::string LastFilter;
    std::string LastInitialDir;
    std::vector<std::string> Messages;
    std::vector<std::string> Errors;
};

// One settings key shared by every opening, as the registry is.
class SharedSettings : public TRegIniFile {
  public:
    // Takes a share of the store instead of a copy, so what one opening writes is there for the
    // next opening and for the test's own checks.
    explicit SharedSettings(std::shared_ptr<TMemoryRegIniFile> store) : FStore(std::move(store)) {}

  protected:
    // Hands on what the store holds without converting it, so the handling of damaged numbers
    // stays outside this class.
    std::optional<std::string> ReadValue(const std::string& section,
                                         const std::string& ident) override {
        return FStore->Peek(section, ident);
    }
    void WriteValue(const std::string& section, const std::string& ident,
                    const std::string& value) override {
        FStore->WriteString(section, ident, value);
    }

  private:
    // The settings objects come and go with each opening; the values live on as long as the
    // fixture or an opener still holds the store.
    std::shared_ptr<TMemoryRegIniFile> FStore;
};

class MainFormTest : public testing::Test {
  protected:
    /// Creates and shows the window; the settings give it the outer size.
    TMainForm& Start(int width = 640, int height = 480, bool memorySettings = true) {
        // Only a size that differs from 640 x 480 is stored. A plain Start() therefore leaves the
        // store untouched, which lets a test check that showing the window writes nothing. The
        // size has to be in the store before the window is built and shown.
        if (width != 640) FStore->WriteInteger("Tilbrook", "WindowWidth", width);
        if (height != 480) FStore->WriteInteger("Tilbrook", "WindowHeight", height);
        TFormServices services;
        auto dialogs = std::make_unique<FakeDialogs>();
        // The plain pointer is taken before ownership moves into the services, because the
        // unique_ptr is empty afterwards. It must not be used once the window and its services are
        // gone.
        FDialogs = dialogs.get();
        services.Dialogs = std::move(dialogs);
        // With memorySettings false no opener is set, and the window falls back to its
        // configuration file. The round-trip test relies on this.
        if (memorySettings)
            services.OpenSettings = [store = FStore] {
                // The lambda holds its own share of the store, so it does not depend on the
                // fixture's member when the window calls it later.
                return std::make_unique<SharedSettings>(store);
            };
        FForm = std::make_unique<TMainForm>(std::move(services));
        FForm->show();
        // Pending show and layout events are delivered here, so that tests can measure sizes,
        // visibility and focus as soon as Start returns.
        QCoreApplication::processEvents();
        return *FForm;
    }

    /// Writes a 24-bit bitmap file of one colour into the test folder.
    std::string Picture(const std::string& name, int width, int height,
                        TColor color = RGBColor(10, 20, 30)) {
        // One flat colour makes later pixel checks simple: a differing pixel in the view must come
        // from something drawn over the picture.
        TBitmap bitmap(width, height, TPixelFormat::pf24bit);
        bitmap.Canvas().Brush.Color = color;
        bitmap.Canvas().FillRect(Rect(0, 0, width, height));
        const std::string path = FDir.File(name);
        bitmap.SaveToFile(path);
        return path;
    }

    /// Opens a file through the Open command and its (fake) dialog.
    void Open(const std::string& path) {
        // The answer has to be queued before the trigger, because the command asks the dialog
        // while trigger is still running. If the command were disabled, the answer would stay
        // queued for the next dialog.
        FDialogs->OpenResults.push_back(path);
        FForm->Components().FileOpen1->trigger();
    }

    // Positions are in the coordinates of ScrollBox, the surface that lies over the picture and
    // moves with it when the view scrolls. The parameter button is the one that changed, while
    // buttons are those held after the event. The event is delivered directly, so its effects are
    // complete on return.
    void Mouse(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* box = FForm->Components().ScrollBox;
        QMouseEvent event(type, QPointF(x, y), QPointF(box->mapToGlobal(QPoint(x, y))), button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(box, &event);
    }
    // A press names the left button as both changed and held.
    void Press(int x, int y) {
        Mouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
    }
    // A move has no changed button, but the left one must be reported as held, or the window
    // ignores the move.
    void Move(int x, int y) { Mouse(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton); }
    // On release the left button is the one that changed and is no longer among those held.
    void Release(int x, int y) {
        Mouse(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
    }
    /// A wheel turn over the scroll box's client area at (x, y).
    void Wheel(int x, int y, int delta, Qt::KeyboardModifiers modifiers) {
        // The wheel goes to the viewport, so the position is relative to the visible area and not
        // to the picture as in Mouse. A delta of 120 is one notch, and the sign gives the
        // direction: positive zooms in, negative zooms out or scrolls down.
        QWidget* viewport = FForm->Components().ScrollBox1->viewport();
        QWheelEvent event(QPointF(x, y), QPointF(viewport->mapToGlobal(QPoint(x, y))), QPoint(),
                          QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
    // One move is enough, since the rectangle follows from the press point and the latest pointer
    // position. The release position plays no part in the result.
    void Drag(TPoint from, TPoint to) {
        Press(from.X, from.Y);
        Move(to.X, to.Y);
        Release(to.X, to.Y);
    }

    /// The commands that are enabled, in list order.
    std::vector<std::string> EnabledCommands() const {
        // The result keeps the order of the fixed list below, so tests can compare it element by
        // element. Each name has to match the object name of an action in the window, because the
        // found action is used directly.
        std::vector<std::string> names;
        for (const char* name : {"FileOpen1", "FileSave1", "FileSaveAs1", "FileExit1", "ZoomIn",
                                 "ZoomNormal", "ZoomOut", "EditCopy", "puzzle6", "puzzle4",
                                 "puzzle2", "FileClose", "puzzle1", "rulers"})
            if (FForm->findChild<QAction*>(QString::fromUtf8(name))->isEnabled())
                names.push_back(name);
        return names;
    }

    // Holds the pictures, and also the sections that Save writes next to them, so each test starts
    // with an empty folder.
    TempDir FDir;
    // Created together with the fixture, so tests can put values in before Start and look at them
    // after the window has closed.
    std::shared_ptr<TMemoryRegIniFile> FStore = std::make_shared<TMemoryRegIniFile>();
    // Null until Start has run, so answers can only be queued after that.
    FakeDialogs* FDialogs = nullptr;
    // Declared last and therefore destroyed first: the window goes while the store and the picture
    // folder still exist.
    std::unique_ptr<TMainForm> FForm;
};

// The commands that an open picture enables, without Open and Save, in the order EnabledCommands
// uses. Exit is in the list although it is enabled without a picture too.
const std::vector<std::string> kPictureCommands = {
    "FileSaveAs1", "FileExit1", "ZoomIn",  "ZoomNormal", "ZoomOut", "EditCopy",
    "puzzle6",     "puzzle4",   "puzzle2", "FileClose",  "puzzle1", "rulers"};

// Builds the expected list for an open picture. Open goes to the front and Save, which needs a
// selection, to the second place, which matches the order of EnabledCommands: FileOpen1,
// FileSave1, FileSaveAs1 and so on.
std::vector<std::string> WithOpen(std::vector<std::string> names, bool save = false) {
    names.insert(names.begin(), "FileOpen1");
    if (save) names.insert(names.begin() + 1, "FileSave1");
    return names;
}

// ---- Start-up, commands, menu ---------------------------------------------------------------

TEST_F(MainFormTest, FirstStartShowsDefaults) {
    // The default size keeps Start from storing anything, which the last check of this test
    // depends on.
    TMainForm& form = Start();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Mosaiker"));
    EXPECT_EQ(form.OuterBounds(), QRect(0, 0, 640, 480));
    EXPECT_THAT(EnabledCommands(), ElementsAre("FileOpen1", "FileExit1"));
    EXPECT_TRUE(form.Components().Puzzle61->isChecked());
    EXPECT_TRUE(form.Components().ButtonPuzzle6->isChecked());
    EXPECT_FALSE(form.Components().ButtonPuzzle1->isChecked());
    // The grid starts as two columns by three rows, in step with the checked six-section item and
    // button.
    EXPECT_EQ(form.Columns(), 2);
    EXPECT_EQ(form.Rows(), 3);
    // Zero means that no zoom has been set yet; the window leaves this state when the first
    // picture is accepted at 100 %.
    EXPECT_EQ(form.Zoom(), 0.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(form.StatusPanelText(i), "") << i;
    EXPECT_FALSE(form.Components().FileLine->isVisible());
    for (QAction* item : {form.Components().File1, form.Components().File2, form.Components().File3,
                          form.Components().File4})
        EXPECT_FALSE(item->isVisible());
    // The scroll area has the focus from the start, so key presses that no shortcut takes arrive
    // there first.
    EXPECT_EQ(form.focusWidget(), form.Components().ScrollBox1);
    // These sizes hold until a picture is zoomed for the first time. They show up again where a
    // first zoom is refused and the view keeps its old size.
    EXPECT_EQ(form.Components().ImageView->size(), QSize(25, 25));
    EXPECT_EQ(form.Components().ScrollBox->size(), QSize(41, 33));
    EXPECT_FALSE(form.Components().rulerHor->isVisible());
    EXPECT_EQ(form.OpenDialogInitialDir(), "");
    // Showing reads the settings but never writes them.
    EXPECT_FALSE(FStore->SectionExists("Tilbrook"));
}

TEST_F(MainFormTest, StatusBarHasFourPanelsOfFixedWidth) {
    TMainForm& form = Start();
    std::vector<int> widths;
    // The widths are collected in panel order, so the comparison also fails if two panels change
    // places.
    for (QLabel* panel : form.Components().StatusPanels) widths.push_back(panel->width());
    EXPECT_THAT(widths, ElementsAre(300, 150, 50, 50));
    EXPECT_EQ(form.findChildren<QToolBar*>().size(), 3);
    EXPECT_EQ(form.Components().ToolButton4->width(), 8);
    EXPECT_EQ(form.Components().ToolButton8->width(), 8);
}

TEST_F(MainFormTest, CommandsCarryTheirHintsShortcutsAndPictures) {
    TMainForm& form = Start();
    // One row of expectations per command. An empty key means no shortcut, image -1 means no icon,
    // and enabled is the state before a picture is open.
    struct Command {
        const char* name;
        const char* category;
        const char* caption;
        const char* hint;
        const char* key;
        int image;
        bool enabled;
    };
    // Open and ZoomNormal both carry Ctrl+O here. On the menu, Original Size has Ctrl+0 instead,
    // and a separate test makes sure that Ctrl+O reaches Open.
    const Command commands[] = {
        {"FileOpen1", "Image", "Ö&ffnen", "Open|Open Image", "Ctrl+O", 7, true},
        {"FileSave1", "File", "&Speichern", "Save|Save current Image", "Ctrl+S", 8, false},
        {"FileSaveAs1", "File", "Speichern &unter...", "Save As|Save Image as new Filename", "", -1,
         false},
        {"FileExit1", "File", "&Beenden", "Exit|Exit Program", "", -1, true},
        {"ZoomIn", "Image", "ZoomIn", "Zoom In|Zoom Into Image", "Ctrl+G", 22, false},
        {"ZoomNormal", "Image", "ZoomNormal", "Original Size|Image is shown in original size",
         "Ctrl+O", 21, false},
        {"ZoomOut", "Image", "ZoomOut", "Zoom Out|Zoom Out from Image", "Ctrl+K", 20, false},
        {"EditCopy", "Image", "EditCopy", "Copy| Copy Image into Clipboard", "Ctrl+C", 1, false},
        {"puzzle6", "Options", "Sechsteilig", "Six-Sections|Image is fragmented into six-sections",
         "", 23, false},
        {"puzzle4", "Options", "Vierteilig", "Four-Sections|Image is fragmented into four-sections",
         "", 24, false},
        {"puzzle2", "Options", "Zweiteilig", "Two-Sections|Image is fragmented into two-sections",
         "", 25, false},
        {"FileClose", "File", "Schließen", "", "", 5, false},
        {"puzzle1", "Options", "Einteilig", "One-Section|Image is fragmented into one-section", "",
         26, false},
        {"rulers", "Options", "Lineal", "Ruler|show / hide Ruler", "", 27, false},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        auto* action = form.findChild<QAction*>(QString::fromUtf8(c.name));
        // A missing command ends the test here, because the lines below use the pointer.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text().toStdString(), c.caption);
        EXPECT_EQ(action->property("Category").toString().toStdString(), c.category);
        EXPECT_EQ(action->property("Hint").toString().toStdString(), c.hint);
        // The hint's halves: the tool tip before the "|", the status text after it.
        if (*c.hint != 0) {
            // Joining the two halves again has to give the whole hint, blanks included: "Copy|
            // Copy Image into Clipboard" keeps the blank after the bar. Close is skipped because
            // it has no hint, and the joined text would still contain the bar.
            EXPECT_EQ((action->toolTip() + "|" + action->statusTip()).toStdString(), c.hint);
        }
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(c.key)));
        EXPECT_EQ(action->property("ImageIndex").toInt(), c.image);
        // The icon has to be missing exactly when the image index is negative, so a lost picture
        // is noticed as well as a surplus one.
        EXPECT_EQ(action->icon().isNull(), c.image < 0);
        EXPECT_EQ(action->isEnabled(), c.enabled);
    }
    EXPECT_EQ(form.Components().FileClose->statusTip(), QString());
    EXPECT_TRUE(form.Components().rulers->isCheckable());
    EXPECT_FALSE(form.Components().puzzle6->isCheckable());
}

TEST_F(MainFormTest, MenuShowsItsOwnCaptionsAndKeys) {
    TMainForm& form = Start();
    // Menu items are actions of their own, separate from the commands, so their captions can be
    // English while a command's text is "Ö&ffnen".
    struct Item {
        QAction* item;
        const char* caption;
        const char* key;
    };
    const std::vector<Item> items = {
        {form.Components().FileOpenItem, "&Open", "Ctrl+O"},
        {form.Components().FileCloseItem, "&Close", ""},
        {form.Components().FileSaveItem, "&Save", "Ctrl+S"},
        {form.Components().FileSaveAsItem, "Save &As...", ""},
        {form.Components().FileExitItem, "E&xit", ""},
        {form.Components().CopyItem, "&Copy", "Ctrl+C"},
        {form.Components().Vergrern1, "Zoom &In", "Ctrl+G"},
        {form.Components().Verkleinern1, "Zoom &Out", "Ctrl+K"},
        {form.Components().puzzle11, "One-Section", ""},
        {form.Components().puzzle21, "Two-Sections", ""},
        {form.Components().puzzle41, "Four-Sections", ""},
        {form.Components().Puzzle61, "Six-Sections", ""},
        {form.Components().rulers1, "Ruler", ""},
    };
    for (const Item& i : items) {
        SCOPED_TRACE(i.caption);
        EXPECT_EQ(i.item->text().toStdString(), i.caption);
        // shortcut() gives only the first key of an item. The zoom items with several keys are
        // therefore compared again below by their full lists.
        EXPECT_EQ(i.item->shortcut(), QKeySequence(QString::fromUtf8(i.key)));
    }
    // Original Size leaves Ctrl+O to Open and has Ctrl+0; the zoom items have further keys.
    EXPECT_EQ(form.Components().Originalgre1->text(), QStringLiteral("&Original Size"));
    EXPECT_EQ(form.Components().Originalgre1->shortcuts(),
              QKeySequence::listFromString(QStringLiteral("Ctrl+0")));
    // Ctrl++ and Ctrl+= are listed separately, because the plus sign needs Shift on some keyboards
    // and the key then arrives as an equals sign.
    EXPECT_EQ(form.Components().Vergrern1->shortcuts(),
              QKeySequence::listFromString(QStringLiteral("Ctrl+G; Ctrl++; Ctrl+=; Num++")));
    EXPECT_EQ(form.Components().Verkleinern1->shortcuts(),
              QKeySequence::listFromString(QStringLiteral("Ctrl+K; Ctrl+-; Num+-")));

    EXPECT_EQ(form.Components().MenuDatei->title(), QStringLiteral("&File"));
    EXPECT_EQ(form.Components().MenuBearbeiten->title(), QStringLiteral("&Image"));
    EXPECT_EQ(form.Components().MenuOptionen->title(), QStringLiteral("&Options"));
    EXPECT_EQ(form.Components().MenuBearbeiten->menuAction()->statusTip(),
              QStringLiteral("Anweisungen zur Bearbeitung"));
    const QList<QAction*> file = form.Components().MenuDatei->actions();
    // The comparison is by pointer and position. The separator FileLine and the four recent items
    // belong to the menu even while they are hidden, so they have to be in the list.
    EXPECT_EQ(file, (QList<QAction*>{
                        form.Components().FileOpenItem, form.Components().FileCloseItem,
                        form.Components().FileSaveItem, form.Components().FileSaveAsItem,
                        form.Components().FileLine, form.Components().File1,
                        form.Components().File2, form.Components().File3, form.Components().File4,
                        form.Components().N1, form.Components().FileExitItem}));
    EXPECT_TRUE(form.Components().FileLine->isSeparator());
    EXPECT_TRUE(form.Components().N3->isSeparator());
    EXPECT_TRUE(form.Components().rulers1->isCheckable());
    // Menu items follow their commands' enabled state.
    EXPECT_FALSE(form.Components().CopyItem->isEnabled());
    EXPECT_TRUE(form.Components().FileOpenItem->isEnabled());
}

TEST_F(MainFormTest, HintsGoToToolTipsAndPanelZero) {
    TMainForm& form = Start();
    EXPECT_EQ(form.Components().ToolButton5->toolTip(), QStringLiteral("Zoom In"));
    EXPECT_EQ(form.Components().ToolButton1->toolTip(), QStringLiteral("Copy"));
    EXPECT_EQ(form.Components().ButtonPuzzle2->toolTip(), QStringLiteral("Two-Sections"));
    // The command behind this button has no hint. Qt would otherwise show the action's text as the
    // tool tip, so it has to be left empty on purpose.
    EXPECT_TRUE(form.Components().ButtonClose->toolTip().isEmpty());

    // What the menu does for the item under the pointer.
    form.Components().FileSaveItem->showStatusText(form.menuBar());
    // showStatusText sends a status tip event, and the window has to turn it into text in panel 0
    // instead of passing it to the status bar.
    EXPECT_EQ(form.StatusPanelText(0), "Save current Image");
    QEvent enter(QEvent::Enter);
    // Tool buttons get their hint from enter and leave events, which the test sends by hand, as no
    // real pointer moves. Leaving empties the panel again.
    QApplication::sendEvent(form.Components().ToolButton5, &enter);
    EXPECT_EQ(form.StatusPanelText(0), "Zoom Into Image");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(form.Components().ToolButton5, &leave);
    EXPECT_EQ(form.StatusPanelText(0), "");
    // The whole status bar never turns into one message.
    EXPECT_TRUE(form.Components().StatusBar->currentMessage().isEmpty());
}

TEST_F(MainFormTest, CtrlORunsOpenNeverOriginalSize) {
    TMainForm& form = Start();
    Open(Picture("a.bmp", 40, 30));
    // At 200 % a wrongly chosen Original Size would show as a jump to 100 %.
    form.SetZoom(200);
    ASSERT_EQ(form.Zoom(), 2.0f);
    form.activateWindow();
    // Shortcuts work only in the active window, so a failed activation stops the test here instead
    // of looking like a broken key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The picture was opened through the same dialog, so the count is not zero by now. The second
    // call finds no queued answer, which cancels it and leaves picture and zoom as they are.
    const int before = FDialogs->OpenCalls;
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(FDialogs->OpenCalls, before + 1);
    EXPECT_EQ(form.Zoom(), 2.0f);
    // Ctrl+G is Zoom In.
    QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
    // The step up from 200 % goes straight to 300 %.
    EXPECT_EQ(form.Zoom(), 3.0f);
}

// One key press and its effect. The zoom before is in percent and the zoom after is a factor, so
// 100 and 1.5 mean one step up from the original size.
struct ZoomKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::int32_t from;  // the zoom before, in percent
    float zoom;         // after
};

// Adds the parameter to the common fixture, so each row runs with its own window, store and
// folder.
class MainFormZoomKey : public MainFormTest, public testing::WithParamInterface<ZoomKeyCase> {};

TEST_P(MainFormZoomKey, RunsTheZoomCommand) {
    const ZoomKeyCase& c = GetParam();
    TMainForm& form = Start();
    Open(Picture("a.bmp", 40, 30));
    form.SetZoom(c.from);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, c.key, c.modifiers);
    EXPECT_EQ(form.Zoom(), c.zoom);
    // A step that fits the window must not bring up a message.
    EXPECT_TRUE(FDialogs->Messages.empty());
    // At 300 % a 640 x 480 window refuses the next step up, by key as by menu.
    if (c.zoom * 100.0f > static_cast<float>(c.from)) {
        // Only the keys that zoom in get here: 1.5 gives 150, which is above 100, while Ctrl+0
        // gives 100 from 200. Setting 300 % is itself accepted at this window size, so the one
        // message comes from the key.
        form.SetZoom(300);
        QTest::keyClick(&form, c.key, c.modifiers);
        EXPECT_EQ(form.Zoom(), 3.0f);
        EXPECT_THAT(FDialogs->Messages,
                    ElementsAre("Info: Bild zu groß für gewählten Zoomfaktor !"));
    }
}

// The zoom-in rows share one expected step and the zoom-out rows another. Ctrl+0 starts at 200 %,
// because from 100 % its effect could not be seen. The row's name becomes part of the test's name,
// so it has to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    All, MainFormZoomKey,
    testing::Values(ZoomKeyCase{"CtrlG", Qt::Key_G, Qt::ControlModifier, 100, 1.5f},
                    ZoomKeyCase{"CtrlPlus", Qt::Key_Plus, Qt::ControlModifier, 100, 1.5f},
                    ZoomKeyCase{"CtrlEqual", Qt::Key_Equal, Qt::ControlModifier, 100, 1.5f},
                    ZoomKeyCase{"KeypadPlus", Qt::Key_Plus, Qt::KeypadModifier, 100, 1.5f},
                    ZoomKeyCase{"CtrlKeypadPlus", Qt::Key_Plus,
                                Qt::ControlModifier | Qt::KeypadModifier, 100, 1.5f},
                    ZoomKeyCase{"CtrlK", Qt::Key_K, Qt::ControlModifier, 100, 0.75f},
                    ZoomKeyCase{"CtrlMinus", Qt::Key_Minus, Qt::ControlModifier, 100, 0.75f},
                    ZoomKeyCase{"KeypadMinus", Qt::Key_Minus, Qt::KeypadModifier, 100, 0.75f},
                    ZoomKeyCase{"Ctrl0", Qt::Key_0, Qt::ControlModifier, 200, 1.0f}),
    [](const testing::TestParamInfo<ZoomKeyCase>& p) { return std::string(p.param.name); });

// X11 looks shortcuts up without the keypad modifier: the keypad key then reaches the window as
// a key press, which runs the command it is bound to.
TEST_F(MainFormTest, KeypadKeysThatReachTheWindowRunTheirCommand) {
    TMainForm& form = Start();
    // Sending the event straight to the scroll area skips Qt's shortcut lookup. The press is then
    // offered to the widget and, if not accepted, to its parents, which is how it gets to the
    // window.
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers, const char* text) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString::fromUtf8(text));
        QApplication::sendEvent(form.Components().ScrollBox1, &event);
    };
    press(Qt::Key_Plus, Qt::KeypadModifier, "+");
    EXPECT_EQ(form.Zoom(), 0.0f);  // no picture: Zoom In is disabled
    Open(Picture("a.bmp", 40, 30));
    press(Qt::Key_Plus, Qt::KeypadModifier, "+");
    EXPECT_EQ(form.Zoom(), 1.5f);
    press(Qt::Key_Minus, Qt::KeypadModifier, "-");
    press(Qt::Key_Minus, Qt::KeypadModifier, "-");
    // Two presses down from 150 %: the first gives 100 %, the second 75 %.
    EXPECT_EQ(form.Zoom(), 0.75f);
    // Other keypad keys, and the main keyboard's +, run nothing.
    press(Qt::Key_Asterisk, Qt::KeypadModifier, "*");
    press(Qt::Key_Plus, Qt::NoModifier, "+");
    EXPECT_EQ(form.Zoom(), 0.75f);
    // The single call is the test's own Open, so no key press has started the dialog.
    EXPECT_EQ(FDialogs->OpenCalls, 1);
}

TEST_F(MainFormTest, ZoomKeysNeedAPicture) {
    TMainForm& form = Start();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Without a picture the zoom commands are disabled, and their shortcuts do nothing.
    QTest::keyClick(&form, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&form, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 0.0f);
    // The percent panel stays empty too, so no zoom was even attempted and refused.
    EXPECT_EQ(form.StatusPanelText(2), "");
}

// ---- Selection ------------------------------------------------------------------------------

struct DragCase {
    const char* name;
    const char* grid;  // the grid command
    std::int32_t percent;
    // Both points are view pixels on ScrollBox. At 200 % the point (50, 40) therefore means the
    // picture point (25, 20).
    TPoint from, to;
    std::string status;
    // The same rectangle twice, first in picture pixels and then in view pixels. Right and bottom
    // lie just outside the selected area.
    TRect image, view;
    // Whether the rectangle survives the release as a selection; one without width does not.
    bool selection;
};

// Runs each drag in a fresh window, so no selection or zoom carries over between rows.
class MainFormDrag : public MainFormTest, public testing::WithParamInterface<DragCase> {};

TEST_P(MainFormDrag, SnapsAndFinishes) {
    const DragCase& c = GetParam();
    // The wide window keeps the far target (700, 500) inside the visible area. In one 640 pixels
    // wide the pointer would be beyond the edge, where the view scrolls and the rectangle waits.
    TMainForm& form = Start(900, 700);
    Open(Picture("p.bmp", 400, 300));
    // The grid is set before the drag, since it decides the step to which width and height are
    // rounded down, and choosing it later would drop the selection.
    form.findChild<QAction*>(QString::fromUtf8(c.grid))->trigger();
    form.SetZoom(c.percent);
    Press(c.from.X, c.from.Y);
    EXPECT_TRUE(form.DragActive());
    Move(c.to.X, c.to.Y);
    EXPECT_EQ(form.StatusPanelText(1), c.status);
    EXPECT_EQ(form.ImageSelection(), c.image);
    EXPECT_EQ(form.ViewSelection(), c.view);
    // The surface shows one outline, which is the view rectangle. This holds during the drag even
    // for a rectangle with no width.
    EXPECT_THAT(form.Components().ScrollBox->FocusRects(), ElementsAre(c.view));
    Release(c.to.X + 7, c.to.Y + 9);  // the release position is not used
    EXPECT_FALSE(form.DragActive());
    EXPECT_EQ(form.HasSelection(), c.selection);
    // Command, menu item and tool button have to switch together, so Save is reachable in each
    // place exactly when there is a selection.
    EXPECT_EQ(form.Components().FileSave1->isEnabled(), c.selection);
    EXPECT_EQ(form.Components().FileSaveItem->isEnabled(), c.selection);
    EXPECT_EQ(form.Components().ToolButton3->isEnabled(), c.selection);
    EXPECT_EQ(form.Components().ScrollBox->FocusRects().empty(), !c.selection);
    // The size text stays after the release, even for a drag that left no selection.
    EXPECT_EQ(form.StatusPanelText(1), c.status);
}

// Width is rounded down to a multiple of twice the columns, height to twice the rows. With the 2 x
// 3 grid a drag of 98 x 67 becomes 96 x 66, and a width of 3 becomes 0. Dragging up and left keeps
// the press point: 99 becomes 98, so the left edge is 200 - 98 = 102. At 75 % the results differ:
// the text says 6 x 6, while the rectangles end at 6 and 5.
INSTANTIATE_TEST_SUITE_P(All, MainFormDrag,
                         testing::Values(DragCase{"Grid2x3At100",
                                                  "puzzle6",
                                                  100,
                                                  {10, 10},
                                                  {108, 77},
                                                  "Width: 96, Height: 66",
                                                  {10, 10, 106, 76},
                                                  {10, 10, 106, 76},
                                                  true},
                                         DragCase{"Grid1x1UpLeft",
                                                  "puzzle1",
                                                  100,
                                                  {200, 150},
                                                  {101, 90},
                                                  "Width: 98, Height: 60",
                                                  {102, 90, 200, 150},
                                                  {102, 90, 200, 150},
                                                  true},
                                         DragCase{"Grid2x2At200",
                                                  "puzzle4",
                                                  200,
                                                  {50, 40},
                                                  {250, 200},
                                                  "Width: 100, Height: 80",
                                                  {25, 20, 125, 100},
                                                  {50, 40, 250, 200},
                                                  true},
                                         DragCase{"Grid1x1At75",
                                                  "puzzle1",
                                                  75,
                                                  {1, 1},
                                                  {6, 6},
                                                  "Width: 6, Height: 6",
                                                  {1, 1, 6, 6},
                                                  {1, 1, 5, 5},
                                                  true},
                                         DragCase{"TooNarrowGivesNoSelection",
                                                  "puzzle6",
                                                  100,
                                                  {10, 10},
                                                  {13, 40},
                                                  "Width: 0, Height: 30",
                                                  {10, 10, 10, 40},
                                                  {10, 10, 10, 40},
                                                  false},
                                         DragCase{"ClampedAtRightAndBottom",
                                                  "puzzle1",
                                                  100,
                                                  {300, 200},
                                                  {700, 500},
                                                  "Width: 100, Height: 100",
                                                  {300, 200, 400, 300},
                                                  {300, 200, 400, 300},
                                                  true},
                                         DragCase{"TwoSectionsSnapsHeightToFour",
                                                  "puzzle2",
                                                  100,
                                                  {0, 0},
                                                  {7, 7},
                                                  "Width: 6, Height: 4",
                                                  {0, 0, 6, 4},
                                                  {0, 0, 6, 4},
                                                  true}),
                         [](const testing::TestParamInfo<DragCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(MainFormTest, CornerStopsAtLeftAndTopEdges) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 400, 300));
    form.Components().puzzle1->trigger();
    // With the ruler the view starts 20 pixels in, so the pointer can leave the picture
    // without entering the auto-scroll zone.
    form.Components().rulers->trigger();
    // The press point stays the lower right corner, and the pointer outside the picture is held at
    // (0, 0). With one section the step is 2, so 50 x 40 needs no rounding.
    Drag({50, 40}, {-10, -12});
    EXPECT_EQ(form.StatusPanelText(1), "Width: 50, Height: 40");
    EXPECT_EQ(form.ImageSelection(), (TRect{0, 0, 50, 40}));
    // The corner that follows the pointer must be the clamped one and not the negative position.
    EXPECT_EQ(form.Corner(), (TPoint{0, 0}));
    EXPECT_TRUE(form.HasSelection());
}

TEST_F(MainFormTest, ClickWithoutMoveLeavesNoSelection) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 200, 100));
    Press(30, 30);
    // Without a move no rectangle ever forms, so the release finds nothing to keep and the size
    // panel stays empty.
    Release(30, 30);
    EXPECT_FALSE(form.HasSelection());
    EXPECT_FALSE(form.Components().FileSave1->isEnabled());
    EXPECT_EQ(form.StatusPanelText(1), "");
    EXPECT_THAT(form.Components().ScrollBox->FocusRects(), IsEmpty());
}

TEST_F(MainFormTest, SecondDragRemovesTheFirstSelectionOnButtonDown) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 200, 100));
    Drag({10, 10}, {108, 77});
    ASSERT_TRUE(form.HasSelection());
    // The old selection goes with the press itself, before any move. Save has to be disabled in
    // the same step, or it would stay enabled without a selection.
    Press(50, 50);
    EXPECT_FALSE(form.HasSelection());
    EXPECT_FALSE(form.Components().FileSave1->isEnabled());
    EXPECT_EQ(form.StatusPanelText(1), "");
    EXPECT_THAT(form.Components().ScrollBox->FocusRects(), IsEmpty());
    Move(60, 70);
    // The new drag covers 10 x 20 pixels, which the 2 x 3 grid rounds to 8 x 18, so the rectangle
    // ends at (58, 68).
    EXPECT_THAT(form.Components().ScrollBox->FocusRects(), ElementsAre(TRect{50, 50, 58, 68}));
}

TEST_F(MainFormTest, OtherButtonsAndMovesWithoutButtonAreIgnored) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 200, 100));
    // Only the left button starts a drag.
    Mouse(QEvent::MouseButtonPress, 10, 10, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(form.DragActive());
    Press(10, 10);
    // The drag is active by now, but a move that reports no held button must not form a rectangle.
    Mouse(QEvent::MouseMove, 100, 80, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(form.StatusPanelText(1), "");
    // Letting go of the right button while the left is still held must not end the drag.
    Mouse(QEvent::MouseButtonRelease, 10, 10, Qt::RightButton, Qt::LeftButton);
    EXPECT_TRUE(form.DragActive());
}

TEST_F(MainFormTest, DragWithoutPictureDoesNothing) {
    TMainForm& form = Start();
    // No picture has been opened yet, and the zoom is still 0.
    Drag({5, 5}, {30, 30});
    EXPECT_FALSE(form.DragActive());
    EXPECT_FALSE(form.HasSelection());
    EXPECT_EQ(form.StatusPanelText(1), "");
    Open(Picture("p.bmp", 200, 100));
    form.Components().FileClose->trigger();
    // After Close the zoom keeps its last value, so here it is the missing picture that has to
    // stop the drag.
    Drag({5, 5}, {30, 30});
    EXPECT_FALSE(form.HasSelection());
    EXPECT_EQ(form.StatusPanelText(1), "");
}

TEST_F(MainFormTest, FocusRectangleInvertsDottedOutline) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 200, 100, RGBColor(10, 20, 30)));
    Drag({10, 10}, {108, 77});
    // Lets pending repaints happen before the view is grabbed.
    QCoreApplication::processEvents();
    QWidget* viewport = form.Components().ScrollBox1->viewport();
    const QImage shot = viewport->grab().toImage();
    // The shot shows the viewport, while the points are given on ScrollBox. Mapping them keeps the
    // checks right when the two do not start at the same place.
    auto at = [&](int x, int y) {
        return QColor(shot.pixel(form.Components().ScrollBox->mapTo(viewport, QPoint(x, y))));
    };
    // Inverting subtracts each part from 255, so (10, 20, 30) becomes (245, 235, 225). The
    // selection runs from (10, 10) up to but not including (106, 76), which makes 105 and 75 its
    // last column and row.
    EXPECT_EQ(at(10, 10), QColor(245, 235, 225));   // on the dotted outline: inverted
    EXPECT_EQ(at(11, 10), QColor(10, 20, 30));      // between two dots
    EXPECT_EQ(at(50, 40), QColor(10, 20, 30));      // inside
    EXPECT_EQ(at(105, 75), QColor(245, 235, 225));  // the last column and row belong to it
    // The grid is 2 x 3 already, but the command still drops the selection, and the pixel under
    // the old outline has to get its own colour back.
    form.Components().puzzle6->trigger();
    QCoreApplication::processEvents();
    const QImage cleared = viewport->grab().toImage();
    EXPECT_EQ(QColor(cleared.pixel(form.Components().ScrollBox->mapTo(viewport, QPoint(10, 10)))),
              QColor(10, 20, 30));
}

TEST_F(MainFormTest, AutoScrollRunsWhileThePointerIsNearAnEdge) {
    TMainForm& form = Start();
    // The picture is larger than the window both ways, so there is room to scroll to the right and
    // down.
    Open(Picture("big.bmp", 2000, 1500));
    QScrollBar* h = form.Components().ScrollBox1->horizontalScrollBar();
    QScrollBar* v = form.Components().ScrollBox1->verticalScrollBar();
    Press(100, 100);
    Move(150, 150);
    // Kept for comparison: while a timer scrolls, the rectangle must not follow the pointer.
    const TRect before = form.ViewSelection();
    // Ten pixels from the right edge is inside the zone that starts scrolling. Nothing has
    // scrolled yet, so ScrollBox and view positions still agree.
    Move(form.Components().ScrollBox1->width() - 10, 150);
    EXPECT_TRUE(form.Components().ScrollRight->Enabled());
    EXPECT_FALSE(form.Components().ScrollLeft->Enabled());
    EXPECT_EQ(form.ViewSelection(), before);  // the rectangle waits while the view scrolls
    // The timer can tick only while events are processed, which this wait does.
    QTest::qWait(40);
    EXPECT_GT(h->value(), 0);
    // Each tick moves the view by 20 pixels, so the value has to be a multiple of 20, however many
    // ticks fitted into the wait.
    EXPECT_EQ(h->value() % 20, 0);
    // ScrollBox moves with the picture, so the scrolled distance is added to reach 200 pixels from
    // the left of the visible area. That is away from the edges: the timer stops and the rectangle
    // follows again.
    Move(h->value() + 200, 150);
    EXPECT_FALSE(form.Components().ScrollRight->Enabled());
    EXPECT_NE(form.ViewSelection(), before);

    // Near the left and the bottom edge at once, so two timers have to run together for a diagonal
    // scroll.
    Move(h->value() + 2, v->value() + form.Components().ScrollBox1->height() - 5);
    EXPECT_TRUE(form.Components().ScrollLeft->Enabled());
    EXPECT_TRUE(form.Components().ScrollDown->Enabled());
    EXPECT_FALSE(form.Components().ScrollUp->Enabled());
    EXPECT_EQ(form.Components().ScrollLeft->Interval(), 1);
    // The release stops the timers wherever it happens. A timer left running would keep scrolling
    // after the drag, which the wait below would reveal.
    Release(0, 0);
    for (TTimer* timer : {form.Components().ScrollLeft, form.Components().ScrollUp,
                          form.Components().ScrollRight, form.Components().ScrollDown})
        EXPECT_FALSE(timer->Enabled());
    const int stopped = h->value();
    QTest::qWait(20);
    EXPECT_EQ(h->value(), stopped);
}

// The pace over a fixed time, never a speed check: a tick at most every 10 ms, 20 pixels each,
// so a 6000-pixel picture takes seconds end to end, not about one.
TEST_F(MainFormTest, AutoScrollMovesTwentyPixelsAtMostEveryTenMilliseconds) {
    TMainForm& form = Start();
    // The picture is only 40 pixels high, so the scrolling that matters here is the horizontal
    // one.
    Open(Picture("wide.bmp", 6000, 40));
    QScrollBar* h = form.Components().ScrollBox1->horizontalScrollBar();
    Press(10, 10);
    QElapsedTimer clock;
    // Started before the move that enables the timer, so the measured time covers every possible
    // tick.
    clock.start();
    Move(form.Components().ScrollBox1->width() - 10, 10);
    ASSERT_TRUE(form.Components().ScrollRight->Enabled());
    QTest::qWait(300);
    // Read after the wait, which may last longer than 300 ms. The bound below uses the measured
    // time and so still holds on a slow machine.
    const qint64 elapsed = clock.elapsed();
    const int scrolled = h->value();
    Release(0, 0);
    EXPECT_GT(scrolled, 0);
    EXPECT_EQ(scrolled % 20, 0);
    // In 300 ms at most 30 ticks fit, which is 600 pixels. There is deliberately no lower limit
    // beyond having moved at all, so a busy machine does not fail the test.
    EXPECT_LE(scrolled, 20 * (elapsed / 10));
}

// ---- Grid and ruler -------------------------------------------------------------------------

TEST_F(MainFormTest, GridCommandsCheckTheirItemAndButtonAndDropTheSelection) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 200, 100));
    // Ties a command to the menu item and tool button that show its state, and to the grid it has
    // to set.
    struct Grid {
        QAction* command;
        QAction* item;
        QToolButton* button;
        int columns, rows;
    };
    // The last row repeats the one before it: a command that is already checked must stay checked
    // when run again and still drop the selection.
    const std::vector<Grid> grids = {{form.Components().puzzle1, form.Components().puzzle11,
                                      form.Components().ButtonPuzzle1, 1, 1},
                                     {form.Components().puzzle2, form.Components().puzzle21,
                                      form.Components().ButtonPuzzle2, 1, 2},
                                     {form.Components().puzzle4, form.Components().puzzle41,
                                      form.Components().ButtonPuzzle4, 2, 2},
                                     {form.Components().puzzle6, form.Components().Puzzle61,
                                      form.Components().ButtonPuzzle6, 2, 3},
                                     {form.Components().puzzle6, form.Components().Puzzle61,
                                      form.Components().ButtonPuzzle6, 2, 3}};
    for (const Grid& g : grids) {
        SCOPED_TRACE(g.item->text().toStdString());
        // Each round needs a new selection, because the command before it removed the last one.
        Drag({10, 10}, {108, 77});
        ASSERT_TRUE(form.HasSelection());
        g.command->trigger();
        EXPECT_EQ(form.Columns(), g.columns);
        EXPECT_EQ(form.Rows(), g.rows);
        // Exactly one item and one button may be checked. Comparing the pointers instead of the
        // row numbers makes the repeated last row work too.
        for (const Grid& other : grids) {
            EXPECT_EQ(other.item->isChecked(), other.item == g.item);
            EXPECT_EQ(other.button->isChecked(), other.button == g.button);
        }
        EXPECT_FALSE(form.HasSelection());
        EXPECT_FALSE(form.Components().FileSave1->isEnabled());
        EXPECT_EQ(form.StatusPanelText(1), "");
        EXPECT_THAT(form.Components().ScrollBox->FocusRects(), IsEmpty());
    }
    // The menu item and the tool button run the same command.
    form.Components().puzzle21->trigger();
    EXPECT_EQ(form.Rows(), 2);
    // The grids 1 x 2 and 2 x 2 have the same number of rows, so it is the column count that shows
    // the button's effect.
    form.Components().ButtonPuzzle4->click();
    EXPECT_EQ(form.Rows(), 2);
    EXPECT_EQ(form.Columns(), 2);
    EXPECT_TRUE(form.Components().puzzle41->isChecked());
}

TEST_F(MainFormTest, RulerMovesViewAndShowsTheStrip) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 101, 51));
    // The target lies outside the 101 x 51 picture, so the rectangle is held at its edge.
    Drag({10, 10}, {108, 77});
    const TRect selection = form.ViewSelection();
    form.Components().rulers1->trigger();
    // The command, the menu item and the tool button are checked separately, because each one can
    // flip the ruler and the others have to follow.
    EXPECT_TRUE(form.Components().rulers->isChecked());
    EXPECT_TRUE(form.Components().rulers1->isChecked());
    EXPECT_TRUE(form.Components().ButtonRuler->isChecked());
    // Picture and drawing surface move together by 20 pixels. If only one moved, the selection
    // would no longer lie over the pixels it stands for.
    EXPECT_EQ(form.Components().ImageView->pos(), QPoint(20, 20));
    EXPECT_EQ(form.Components().ScrollBox->pos(), QPoint(20, 20));
    EXPECT_TRUE(form.Components().rulerHor->isVisible());
    // The strip is as wide as the view plus the 20 pixels it is shifted by: 101 + 20 = 121.
    EXPECT_EQ(form.Components().rulerHor->geometry(), QRect(0, 0, 121, 20));
    // The selection is kept relative to the surface, so moving the surface leaves its numbers
    // alone.
    EXPECT_EQ(form.ViewSelection(), selection);
    const QImage& strip = form.Components().rulerHor->Canvas();
    // Picture column 0 lies at strip column 20. Its mark is black at heights 10 and 19 and white
    // at 5, so it does not fill the strip, and the next column is white again.
    EXPECT_EQ(QColor(strip.pixel(5, 5)), QColor(Qt::white));
    EXPECT_EQ(QColor(strip.pixel(20, 5)), QColor(Qt::white));
    EXPECT_EQ(QColor(strip.pixel(20, 10)), QColor(Qt::black));
    EXPECT_EQ(QColor(strip.pixel(20, 19)), QColor(Qt::black));
    EXPECT_EQ(QColor(strip.pixel(21, 15)), QColor(Qt::white));

    form.Components().ButtonRuler->click();
    EXPECT_FALSE(form.Components().rulers->isChecked());
    EXPECT_FALSE(form.Components().rulers1->isChecked());
    EXPECT_FALSE(form.Components().ButtonRuler->isChecked());
    EXPECT_EQ(form.Components().ImageView->pos(), QPoint(0, 0));
    EXPECT_EQ(form.Components().ScrollBox->pos(), QPoint(0, 0));
    EXPECT_FALSE(form.Components().rulerHor->isVisible());
    // The ruler state survives Close and Open.
    form.Components().rulers->trigger();
    form.Components().FileClose->trigger();
    Open(Picture("q.bmp", 30, 30));
    EXPECT_TRUE(form.Components().rulers->isChecked());
    // The new picture is 30 pixels wide, so the strip must be 30 + 20 = 50 wide and not keep its
    // old length.
    EXPECT_EQ(form.Components().rulerHor->geometry(), QRect(0, 0, 50, 20));
}

// ---- Zoom -----------------------------------------------------------------------------------

TEST_F(MainFormTest, ZoomInStopsAtTheWindowSizeCheck) {
    TMainForm& form = Start(640, 480);
    Open(Picture("p.bmp", 40, 30));
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        form.Components().Vergrern1->trigger();
        seen.push_back(form.StatusPanelText(2));
    }
    // The last of the four steps is refused: the panel stays at 300 % and one message appears. The
    // limit comes from the window's size and not the picture's, since 40 x 30 at 300 % is just 120
    // x 90.
    EXPECT_THAT(seen, ElementsAre("150 %", "200 %", "300 %", "300 %"));
    EXPECT_THAT(FDialogs->Messages, ElementsAre("Info: Bild zu groß für gewählten Zoomfaktor !"));
    EXPECT_EQ(form.Zoom(), 3.0f);
    EXPECT_EQ(form.Components().ImageView->size(), QSize(120, 90));
}

TEST_F(MainFormTest, LargerWindowRefusesThreeHundredPercent) {
    TMainForm& form = Start(1024, 768);
    // Makes sure the platform really gave the window this size, because the refusal depends on it.
    ASSERT_EQ(form.OuterBounds().size(), QSize(1024, 768));
    Open(Picture("p.bmp", 40, 30));
    form.SetZoom(200);
    EXPECT_TRUE(FDialogs->Messages.empty());
    // The same small picture reaches 300 % in a 640 x 480 window. Here the step is refused, and
    // factor and panel keep 200 %.
    form.Components().ZoomIn->trigger();
    EXPECT_EQ(FDialogs->Messages.size(), 1u);
    EXPECT_EQ(form.Zoom(), 2.0f);
    EXPECT_EQ(form.StatusPanelText(2), "200 %");
}

TEST_F(MainFormTest, ZoomOutWalksDownAndStopsAtAQuarter) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 40, 30));
    form.SetZoom(300);
    std::vector<std::string> seen;
    for (int i = 0; i < 6; ++i) {
        form.Components().ToolButton7->click();
        seen.push_back(form.StatusPanelText(2));
    }
    // The way down is not the way up reversed: from 300 % it goes to 150 % and leaves out 200 %.
    // At 25 % a further step changes nothing.
    EXPECT_THAT(seen, ElementsAre("150 %", "100 %", "75 %", "50 %", "25 %", "25 %"));
    // Sizes are cut to whole pixels: 40 x 0.25 is 10, and 30 x 0.25 = 7.5 becomes 7.
    EXPECT_EQ(form.Components().ImageView->size(), QSize(10, 7));
    form.Components().Originalgre1->trigger();
    EXPECT_EQ(form.Zoom(), 1.0f);
    EXPECT_EQ(form.StatusPanelText(2), "100 %");
}

TEST_F(MainFormTest, RefusedFirstZoomLeavesZoomAtZeroAndNoDrag) {
    // In a window this large even the 100 % of a newly opened picture is refused, so the zoom
    // keeps its starting value of 0.
    TMainForm& form = Start(2560, 1600);
    ASSERT_EQ(form.OuterBounds().size(), QSize(2560, 1600));
    Open(Picture("p.bmp", 40, 30));
    EXPECT_THAT(FDialogs->Messages, ElementsAre("Info: Bild zu groß für gewählten Zoomfaktor !"));
    EXPECT_EQ(form.Zoom(), 0.0f);
    // The panel already reads 100 % although the factor was not taken over, so the panel text does
    // not tell which zoom applies.
    EXPECT_EQ(form.StatusPanelText(2), "100 %");
    EXPECT_EQ(form.Components().ImageView->size(),
              QSize(25, 25));  // the new picture in the old size
    EXPECT_TRUE(form.Components().ImageView->HasPicture());
    // Without a zoom factor there is nothing to convert a drag by.
    Drag({2, 2}, {20, 20});
    EXPECT_FALSE(form.HasSelection());
    EXPECT_EQ(form.StatusPanelText(1), "");
}

TEST_F(MainFormTest, ViewPaintBoxAndRulerFollowTheZoom) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 101, 51));
    form.SetZoom(150);
    // 101 x 1.5 = 151.5 becomes 151 and 51 x 1.5 = 76.5 becomes 76. The drawing surface has the
    // same size, and the strip adds its 20 pixels: 171.
    EXPECT_EQ(form.Components().ImageView->size(), QSize(151, 76));
    EXPECT_EQ(form.Components().ScrollBox->size(), QSize(151, 76));
    EXPECT_EQ(form.Components().rulerHor->size(), QSize(171, 20));
    EXPECT_EQ(form.StatusPanelText(2), "150 %");
    Open(Picture("tiny.bmp", 3, 3));
    form.SetZoom(25);
    // A small picture can shrink to nothing: 3 x 0.25 = 0.75 is cut to 0. The view has to accept
    // that size.
    EXPECT_EQ(form.Components().ImageView->size(), QSize(0, 0));
    EXPECT_EQ(form.Components().ScrollBox->size(), QSize(0, 0));
}

TEST_F(MainFormTest, CtrlWheelZoomsAtThePointer) {
    TMainForm& form = Start();
    // The picture is larger than the window, so the scroll bars have the range needed to keep the
    // pointer's spot in place.
    Open(Picture("p.bmp", 800, 600));
    QScrollBar* h = form.Components().ScrollBox1->horizontalScrollBar();
    QScrollBar* v = form.Components().ScrollBox1->verticalScrollBar();
    // The picture point (100, 80) under the pointer stays under it: at 150 % it lies at
    // (150, 120) in the view, so the view scrolls by (50, 40).
    Wheel(100, 80, 120, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 1.5f);
    EXPECT_EQ(form.StatusPanelText(2), "150 %");
    EXPECT_EQ(h->value(), 50);
    EXPECT_EQ(v->value(), 40);
    Wheel(100, 80, -120, Qt::ControlModifier);
    // One notch back: the point goes from (150, 120) to (100, 80) again, so both scroll bars
    // return to 0.
    EXPECT_EQ(form.Zoom(), 1.0f);
    EXPECT_EQ(h->value(), 0);
    EXPECT_EQ(v->value(), 0);
    // Half a notch waits for the other half.
    Wheel(100, 80, -60, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 1.0f);
    Wheel(100, 80, -60, Qt::ControlModifier);
    // The two halves add up to -120, which makes one full notch and one step down from 100 % to 75
    // %.
    EXPECT_EQ(form.Zoom(), 0.75f);
    EXPECT_TRUE(FDialogs->Messages.empty());
}

TEST_F(MainFormTest, CtrlWheelRespectsTheSizeCheckAndPlainWheelScrolls) {
    TMainForm& form = Start(640, 480);
    Open(Picture("p.bmp", 800, 600));
    QScrollBar* v = form.Components().ScrollBox1->verticalScrollBar();
    form.SetZoom(300);
    // A refused zoom must not shift the view either, so the position is noted for comparison.
    const int scrolled = v->value();
    Wheel(100, 80, 120, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 3.0f);
    EXPECT_EQ(v->value(), scrolled);
    EXPECT_THAT(FDialogs->Messages, ElementsAre("Info: Bild zu groß für gewählten Zoomfaktor !"));
    // Without Ctrl the wheel scrolls the view and leaves the zoom.
    Wheel(100, 80, -120, Qt::NoModifier);
    EXPECT_EQ(form.Zoom(), 3.0f);
    EXPECT_GT(v->value(), scrolled);
}

TEST_F(MainFormTest, CtrlWheelNeedsAPicture) {
    TMainForm& form = Start();
    // Before the first picture the zoom is 0, and the wheel must not turn it into a real factor.
    Wheel(10, 10, 120, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 0.0f);
    Open(Picture("p.bmp", 40, 30));
    form.Components().FileClose->trigger();
    // Closing keeps the last zoom of 100 %, and the wheel must neither change it nor bring up a
    // message.
    Wheel(10, 10, 120, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 1.0f);
    EXPECT_TRUE(FDialogs->Messages.empty());
}

TEST_F(MainFormTest, ZoomKeepsTheSelectionInPicturePixels) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 400, 300));
    Drag({10, 10}, {108, 77});
    // The picture rectangle is the one that lasts; the view rectangle is worked out from it at
    // each zoom.
    ASSERT_EQ(form.ImageSelection(), (TRect{10, 10, 106, 76}));
    form.SetZoom(200);
    // Each edge is doubled: 10, 10, 106 and 76 become 20, 20, 212 and 152.
    EXPECT_EQ(form.ViewSelection(), (TRect{20, 20, 212, 152}));
    EXPECT_THAT(form.Components().ScrollBox->FocusRects(), ElementsAre(TRect{20, 20, 212, 152}));
    form.SetZoom(75);
    // At 75 % the edges are cut to whole pixels: 7.5 becomes 7 and 79.5 becomes 79, while 76 x
    // 0.75 is exactly 57.
    EXPECT_EQ(form.ViewSelection(), (TRect{7, 7, 79, 57}));
    EXPECT_THAT(form.Components().ScrollBox->FocusRects(), ElementsAre(TRect{7, 7, 79, 57}));
    // Checked after the cut values above: going back from 7 would give 9 and not 10, so repeated
    // zooming must not feed view pixels into the picture rectangle.
    EXPECT_EQ(form.ImageSelection(), (TRect{10, 10, 106, 76}));
    EXPECT_TRUE(form.Components().FileSave1->isEnabled());
}

// ---- Open, close, recent files --------------------------------------------------------------

TEST_F(MainFormTest, OpenShowsThePictureAtHundredPercent) {
    TMainForm& form = Start();
    const std::string path = Picture("p.bmp", 101, 51);
    Open(path);
    // The filter is a chain of pairs, a description and its patterns, parted by "|". The first
    // pair joins the patterns of the others, which makes it the choice for showing each supported
    // file.
    EXPECT_EQ(FDialogs->LastFilter,
              "Alle Dateien (*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.gif;*.jpg;*.jpeg;*.bmp;"
              "*.ico;*.emf;*.wmf|GIF Image (*.gif)|*.gif|JPEG Bilddatei (*.jpg)|*.jpg|JPEG "
              "Bilddatei (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Symbole (*.ico)|*.ico|Erweiterte "
              "Metadateien (*.emf)|*.emf|Metadateien (*.wmf)|*.wmf");
    EXPECT_EQ(form.PicturePath(), path);
    EXPECT_EQ(form.Zoom(), 1.0f);
    EXPECT_EQ(form.StatusPanelText(2), "100 %");
    EXPECT_EQ(form.Components().ImageView->size(), QSize(101, 51));
    EXPECT_EQ(form.SourceBitmap().Width(), 101);
    EXPECT_EQ(form.Components().ImageView->Picture().Height(), 51);
    // Save is missing from the expected list, because there is no selection yet.
    EXPECT_EQ(EnabledCommands(), WithOpen(kPictureCommands));
    // The folder of the opened file becomes the start folder of the next open dialog.
    EXPECT_EQ(form.OpenDialogInitialDir(), FDir.Path().string());
    // A cancelled dialog changes nothing.
    form.Components().FileOpen1->trigger();
    EXPECT_EQ(form.PicturePath(), path);
    EXPECT_TRUE(FDialogs->Errors.empty());
}

// A file that cannot be opened, and the error it has to give. The name is both the file's name in
// the test folder and the source of the test's name.
struct BadFileCase {
    const char* name;
    std::vector<std::uint8_t> bytes;  // empty with missing: no file at all
    bool missing;
    const char* message;  // %s: the path
};

// Each bad file meets a fresh window that already shows a good picture, so there is a state to
// lose.
class MainFormBadFile : public MainFormTest, public testing::WithParamInterface<BadFileCase> {};

TEST_P(MainFormBadFile, KeepsEverythingAsItWas) {
    const BadFileCase& c = GetParam();
    TMainForm& form = Start();
    const std::string first = Picture("first.bmp", 200, 100);
    Open(first);
    // Zoom, selection and picture are moved away from their starting values, so a partial reset by
    // the failed open would be seen.
    form.SetZoom(200);
    Drag({20, 20}, {120, 100});
    ASSERT_TRUE(form.HasSelection());
    // State is recorded before the bad file is tried. The picture must be replaced only after
    // loading has succeeded, or some of the checks below would fail.
    const TRect selection = form.ImageSelection();
    const TRecentFileList recent = form.RecentFiles();
    const std::vector<std::string> enabled = EnabledCommands();

    const std::string bad = FDir.File(c.name);
    // For the missing file only the path exists, so opening fails instead of reading.
    if (!c.missing) WriteFileBytes(bad, c.bytes);
    Open(bad);
    // The path is put in where the message has a %s, which only the row for the missing file does.
    EXPECT_THAT(FDialogs->Errors, ElementsAre(FormatMessage(c.message, bad)));
    EXPECT_EQ(form.PicturePath(), first);
    EXPECT_EQ(form.SourceBitmap().Width(), 200);
    EXPECT_EQ(form.Components().ImageView->Picture().Width(), 200);
    EXPECT_EQ(form.Zoom(), 2.0f);
    EXPECT_EQ(form.StatusPanelText(2), "200 %");
    EXPECT_EQ(form.ImageSelection(), selection);
    EXPECT_TRUE(form.HasSelection());
    EXPECT_EQ(form.RecentFiles(), recent);
    EXPECT_EQ(EnabledCommands(), enabled);
}

INSTANTIATE_TEST_SUITE_P(
    All, MainFormBadFile,
    testing::Values(BadFileCase{"photo.jpg",
                                {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F',  0,
                                 1,    1,    0,    0,    1, 0,  1,   0,   0,   0xFF, 0xD9},
                                false,
                                "Bitmap ist ungültig"},
                    BadFileCase{"gif_named.bmp",
                                {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B},
                                false,
                                "Bitmap ist ungültig"},
                    BadFileCase{"short.bmp", {'B', 'M', 0, 0}, false, "Stream-Read-Fehler"},
                    BadFileCase{"missing.bmp", {}, true, "Datei %s kann nicht geöffnet werden"}),
    [](const testing::TestParamInfo<BadFileCase>& p) {
        std::string name = p.param.name;
        // Test names may not contain dots, so "photo.jpg" becomes "photo_jpg".
        for (char& ch : name)
            if (ch == '.') ch = '_';
        return name;
    });

TEST_F(MainFormTest, ZeroByteFileOpensAsEmptyPicture) {
    TMainForm& form = Start();
    const std::string path = FDir.File("empty.bmp");
    // No bytes at all count as an empty picture, unlike the four-byte file above, which gives a
    // read error.
    WriteFileBytes(path, {});
    Open(path);
    EXPECT_TRUE(FDialogs->Errors.empty());
    EXPECT_EQ(form.PicturePath(), path);
    EXPECT_EQ(form.SourceBitmap().Width(), 0);
    EXPECT_EQ(form.Components().ImageView->size(), QSize(0, 0));
    EXPECT_EQ(form.StatusPanelText(2), "100 %");
    // The window treats the empty picture as open: path, 100 % and commands are set as for any
    // other, only the size is 0 x 0.
    EXPECT_TRUE(form.Components().EditCopy->isEnabled());
}

struct NextPictureCase {
    const char* name;
    // Size of the picture opened second, while a selection made on the first one still exists.
    int width, height;  // -1: a file of zero bytes (an empty picture)
    bool kept;
};

// A separate fixture type, because each parameter type needs its own.
class MainFormNextPicture : public MainFormTest,
                            public testing::WithParamInterface<NextPictureCase> {};

// The selection (10, 10, 106, 76) stays over a picture it lies within; otherwise Save would cut
// sections from outside the picture, so it goes as with a grid command.
TEST_P(MainFormNextPicture, KeepsTheSelectionOnlyWithinThePicture) {
    const NextPictureCase& c = GetParam();
    TMainForm& form = Start();
    Open(Picture("a.bmp", 300, 200));
    Drag({10, 10}, {108, 77});
    ASSERT_EQ(form.ImageSelection(), (TRect{10, 10, 106, 76}));
    std::string next = FDir.File("next.bmp");
    // The zero-byte file is written directly, since Picture makes real bitmaps with a size.
    // Otherwise next is set to the path of the new bitmap.
    if (c.width < 0)
        WriteFileBytes(next, {});
    else
        next = Picture("next.bmp", c.width, c.height);
    Open(next);
    EXPECT_TRUE(FDialogs->Errors.empty());
    // Selection, Save, outline and size text have to go or stay together. A Save left enabled
    // without its rectangle is what these checks guard against.
    EXPECT_EQ(form.HasSelection(), c.kept);
    EXPECT_EQ(form.Components().FileSave1->isEnabled(), c.kept);
    EXPECT_EQ(EnabledCommands(), WithOpen(kPictureCommands, c.kept));
    if (c.kept) {
        EXPECT_EQ(form.ImageSelection(), (TRect{10, 10, 106, 76}));
        EXPECT_THAT(form.Components().ScrollBox->FocusRects(), ElementsAre(TRect{10, 10, 106, 76}));
        EXPECT_EQ(form.StatusPanelText(1), "Width: 96, Height: 66");
    } else {
        EXPECT_THAT(form.Components().ScrollBox->FocusRects(), IsEmpty());
        EXPECT_EQ(form.StatusPanelText(1), "");
    }
}

// The selection ends at 106 and 76, which lie just outside it, so a picture of 106 x 76 still
// holds it. One pixel less in either direction is too small.
INSTANTIATE_TEST_SUITE_P(All, MainFormNextPicture,
                         testing::Values(NextPictureCase{"Smaller", 250, 150, true},
                                         NextPictureCase{"JustLargeEnough", 106, 76, true},
                                         NextPictureCase{"OnePixelTooNarrow", 105, 76, false},
                                         NextPictureCase{"OnePixelTooLow", 106, 75, false},
                                         NextPictureCase{"ZeroBytes", -1, -1, false}),
                         [](const testing::TestParamInfo<NextPictureCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(MainFormTest, SaveAfterADroppedSelectionWritesNothing) {
    TMainForm& form = Start();
    Open(Picture("a.bmp", 300, 200));
    Drag({10, 10}, {108, 77});
    const std::string empty = FDir.File("empty.bmp");
    WriteFileBytes(empty, {});
    Open(empty);
    form.Components().FileSave1->trigger();  // disabled: nothing runs
    // Save puts its files next to the open picture and names them after it, so this is where the
    // first section would have appeared.
    EXPECT_FALSE(std::filesystem::exists(FDir.Path() / "empty_a.bmp"));
    EXPECT_TRUE(FDialogs->Errors.empty());
}

TEST_F(MainFormTest, CloseEmptiesTheViewAndKeepsTheRest) {
    TMainForm& form = Start();
    const std::string path = Picture("p.bmp", 200, 100);
    Open(path);
    form.SetZoom(150);
    // These are view pixels at 150 %, so the selection on the picture itself is smaller.
    Drag({10, 10}, {108, 77});
    form.Components().ButtonClose->click();
    EXPECT_FALSE(form.HasSelection());
    EXPECT_THAT(form.Components().ScrollBox->FocusRects(), IsEmpty());
    EXPECT_EQ(form.Components().ImageView->size(), QSize(0, 0));
    EXPECT_FALSE(form.Components().ImageView->HasPicture());
    // The drawing surface keeps the size it had, 200 x 100 at 150 %, while the picture view
    // shrinks to nothing.
    EXPECT_EQ(form.Components().ScrollBox->size(), QSize(300, 150));
    EXPECT_THAT(EnabledCommands(), ElementsAre("FileOpen1", "FileExit1"));
    EXPECT_EQ(form.StatusPanelText(1), "");
    EXPECT_EQ(form.StatusPanelText(2), "");
    // Path, zoom and source bitmap stay after Close. Code that needs to know whether a picture is
    // shown therefore cannot go by these three.
    EXPECT_EQ(form.PicturePath(), path);
    EXPECT_EQ(form.Zoom(), 1.5f);
    EXPECT_EQ(form.SourceBitmap().Width(), 200);
    // Open again: 100 % and no Save until a new selection.
    Open(path);
    // The 150 % kept over Close does not carry over: opening sets 100 % again.
    EXPECT_EQ(form.Zoom(), 1.0f);
    EXPECT_FALSE(form.Components().FileSave1->isEnabled());
}

TEST_F(MainFormTest, RecentFilesFollowTheOpenedFiles) {
    TMainForm& form = Start();
    std::vector<std::string> paths;
    // Five files for a list of four, so the first one opened has to drop out.
    for (const char* name : {"A.bmp", "B.bmp", "C.bmp", "D.bmp", "E.bmp"})
        paths.push_back(Picture(name, 8, 8));
    for (const std::string& p : paths) Open(p);
    // Newest first: E, D, C, B. The file A has fallen off the end.
    EXPECT_EQ(form.RecentFiles(), (TRecentFileList{paths[4], paths[3], paths[2], paths[1]}));
    EXPECT_TRUE(form.Components().FileLine->isVisible());
    // The ampersand makes the digit the item's access key in the menu.
    EXPECT_EQ(form.Components().File1->text().toStdString(), "&1 " + paths[4]);
    EXPECT_EQ(form.Components().File4->text().toStdString(), "&4 " + paths[1]);
    for (QAction* item : {form.Components().File1, form.Components().File2, form.Components().File3,
                          form.Components().File4})
        EXPECT_TRUE(item->isVisible());
    Open(paths[2]);
    // C was third and moves to the front, while E, D and B keep their order behind it. No second
    // entry for C appears, and nothing drops out.
    EXPECT_EQ(form.RecentFiles(), (TRecentFileList{paths[2], paths[4], paths[3], paths[1]}));
    Open(paths[2]);
    // Opening the file that is already first leaves the list as it is.
    EXPECT_EQ(form.RecentFiles(), (TRecentFileList{paths[2], paths[4], paths[3], paths[1]}));
    // The second item reopens its file and moves it to the front.
    form.Components().File2->trigger();
    EXPECT_EQ(form.PicturePath(), paths[4]);
    EXPECT_EQ(form.RecentFiles(), (TRecentFileList{paths[4], paths[2], paths[3], paths[1]}));
    EXPECT_EQ(form.Components().File1->text().toStdString(), "&1 " + paths[4]);
    EXPECT_EQ(form.Components().File2->text().toStdString(), "&2 " + paths[2]);
}

TEST_F(MainFormTest, NamesDifferingInCaseAreTwoEntries) {
    TMainForm& form = Start();
    // The two names differ only in case. The list compares paths exactly, so opening the second
    // must not replace the first.
    const std::string upper = Picture("A.bmp", 8, 8);
    const std::string lower = Picture("a.bmp", 8, 8);
    Open(upper);
    Open(lower);
    EXPECT_EQ(form.RecentFiles(), (TRecentFileList{lower, upper, "", ""}));
    EXPECT_FALSE(form.Components().File3->isVisible());
}

TEST_F(MainFormTest, MissingRecentFileShowsTheBoxAndKeepsTheList) {
    TMainForm& form = Start();
    const std::string gone = Picture("gone.bmp", 8, 8);
    const std::string kept = Picture("kept.bmp", 16, 8);
    // Opening gone before kept puts it in the second slot, which is the item triggered below.
    Open(gone);
    Open(kept);
    std::filesystem::remove(gone);
    const TRecentFileList recent = form.RecentFiles();
    form.Components().File2->trigger();
    // A missing recent file is reported through the message box with its own caption and text. The
    // same failure through the open dialog goes to the error box instead.
    EXPECT_THAT(FDialogs->Messages,
                ElementsAre("Fehler: Kann das File \"" + gone + "\" nicht öffnen !"));
    EXPECT_TRUE(FDialogs->Errors.empty());
    // The entry of the missing file stays in the list and is not moved to the front.
    EXPECT_EQ(form.RecentFiles(), recent);
    EXPECT_EQ(form.PicturePath(), kept);
    EXPECT_EQ(form.SourceBitmap().Width(), 16);
}

// ---- Settings -------------------------------------------------------------------------------

TEST_F(MainFormTest, SettingsGiveGeometryAndRecentFiles) {
    FStore->WriteString("Tilbrook", "WindowLeft", "30");
    FStore->WriteString("Tilbrook", "WindowTop", "40");
    FStore->WriteString("Tilbrook", "WindowWidth", "700");
    FStore->WriteString("Tilbrook", "WindowHeight", "500");
    FStore->WriteString("Tilbrook", "LastOpenFile1", "/pics/one.bmp");
    FStore->WriteString("Tilbrook", "LastOpenFile2", "/pics/two.bmp");
    // The size is passed again to match the stored one, since Start writes a size other than 640 x
    // 480 over what is there.
    TMainForm& form = Start(700, 500);
    EXPECT_EQ(form.OuterBounds(), QRect(30, 40, 700, 500));
    EXPECT_EQ(form.RecentFiles(), (TRecentFileList{"/pics/one.bmp", "/pics/two.bmp", "", ""}));
    EXPECT_TRUE(form.Components().FileLine->isVisible());
    EXPECT_TRUE(form.Components().File2->isVisible());
    EXPECT_FALSE(form.Components().File3->isVisible());
    EXPECT_EQ(form.Components().File3->text(), QStringLiteral("&3 "));
    EXPECT_EQ(form.OpenDialogInitialDir(), "/pics");
    form.Components().FileOpen1->trigger();
    EXPECT_EQ(FDialogs->LastInitialDir, "/pics");
}

TEST_F(MainFormTest, DamagedValuesTakeTheirDefaults) {
    FStore->WriteString("Tilbrook", "WindowLeft", "12abc");
    FStore->WriteNonString("Tilbrook", "WindowTop");
    FStore->WriteString("Tilbrook", "WindowWidth", "");
    FStore->WriteNonString("Tilbrook", "LastOpenFile1");
    // With the default size Start writes nothing, so the damaged values are still in the store
    // when the window reads them.
    TMainForm& form = Start(640, 480);
    EXPECT_EQ(form.OuterBounds(), QRect(0, 0, 640, 480));
    EXPECT_EQ(form.RecentFiles(), TRecentFileList{});
    EXPECT_TRUE(FDialogs->Errors.empty());
}

TEST_F(MainFormTest, ExitWritesTheSettings) {
    TMainForm& form = Start();
    const std::string path = Picture("p.bmp", 8, 8);
    Open(path);
    // Only the position is changed, so the stored width and height must still be the starting 640
    // and 480.
    form.move(25, 35);
    // Exit closes the window, and the settings are written on that way, so they can be checked
    // while the window object still exists.
    form.Components().FileExitItem->trigger();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(FStore->Peek("Tilbrook", "WindowLeft"), "25");
    EXPECT_EQ(FStore->Peek("Tilbrook", "WindowTop"), "35");
    EXPECT_EQ(FStore->Peek("Tilbrook", "WindowWidth"), "640");
    EXPECT_EQ(FStore->Peek("Tilbrook", "WindowHeight"), "480");
    EXPECT_EQ(FStore->Peek("Tilbrook", "LastOpenFile1"), path);
    EXPECT_EQ(FStore->Peek("Tilbrook", "LastOpenFile2"), "");
    EXPECT_EQ(FStore->Peek("Tilbrook", "LastOpenFile4"), "");
}

TEST_F(MainFormTest, SettingsRoundTripThroughTheConfigurationFile) {
    TempDir config;
    UseSettingsFolder(config.File("cfg"));
    const std::string a = Picture("a.bmp", 8, 8);
    const std::string b = Picture("b.bmp", 8, 8);
    QRect saved;
    {
        // The last argument leaves out the memory store, so this window reads and writes the real
        // configuration file.
        TMainForm& form = Start(640, 480, false);
        EXPECT_EQ(form.OuterBounds(), QRect(0, 0, 640, 480));
        // The file does not exist while the window has merely been shown; it is looked for again
        // once the window has closed.
        EXPECT_FALSE(std::filesystem::exists(config.Path() / "cfg" / "Pellwick.conf"));
        Open(a);
        Open(b);
        form.move(50, 60);
        form.resize(form.width() + 80, form.height() + 40);
        saved = form.OuterBounds();
        form.close();
        FForm.reset();
    }
    const auto file = config.Path() / "cfg" / "Pellwick.conf";
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_THAT(text, testing::HasSubstr("[Tilbrook]"));
    EXPECT_THAT(text, testing::HasSubstr("WindowWidth=720"));
    EXPECT_THAT(text, testing::HasSubstr("WindowLeft=50"));
    // b was opened last, so it is the one written as the first recent file.
    EXPECT_THAT(text, testing::HasSubstr("LastOpenFile1=" + b));
    {
        TMainForm& form = Start(640, 480, false);
        EXPECT_EQ(saved, QRect(50, 60, 720, 520));
        // The second window gets position and size from the file, as Start puts the default size
        // nowhere.
        EXPECT_EQ(form.OuterBounds(), saved);
        EXPECT_EQ(form.RecentFiles(), (TRecentFileList{b, a, "", ""}));
        EXPECT_TRUE(form.Components().File2->isVisible());
        form.Components().File2->trigger();
        EXPECT_EQ(form.PicturePath(), a);
        FForm.reset();
    }
    // The folder setting outlives the window, so it is put back for the tests that follow.
    UseSettingsFolder(TestSettingsFolder());
}

// ---- Save, copy, errors ---------------------------------------------------------------------

TEST_F(MainFormTest, SaveWritesTheSectionsNextToThePicture) {
    TMainForm& form = Start();
    Open(Picture("photo.bmp", 200, 100));
    // Gives a selection of 96 x 66, which the 2 x 3 grid divides into sections of 48 x 22.
    Drag({10, 10}, {108, 77});
    form.Components().FileSaveItem->trigger();
    EXPECT_TRUE(FDialogs->Errors.empty());
    struct Section {
        const char* file;
        int width, height;
    };
    // A section grows by 20 pixels on each side where it has a neighbour. Both columns have one
    // such side: 48 + 20 = 68. The top and bottom rows have one as well, 22 + 20 = 42, while the
    // middle row has two, 22 + 40 = 62.
    for (const Section s : {Section{"photo_a.bmp", 68, 42}, Section{"photo_b.bmp", 68, 42},
                            Section{"photo_c.bmp", 68, 62}, Section{"photo_d.bmp", 68, 62},
                            Section{"photo_e.bmp", 68, 42}, Section{"photo_f.bmp", 68, 42}}) {
        SCOPED_TRACE(s.file);
        TBitmap section;
        section.LoadFromFile(FDir.File(s.file));
        EXPECT_EQ(section.Width(), s.width);
        EXPECT_EQ(section.Height(), s.height);
    }
    // Two columns and three rows use the letters a to f. With a .gif next to each .bmp that makes
    // the twelve files named in the panel.
    EXPECT_FALSE(std::filesystem::exists(FDir.Path() / "photo_g.bmp"));
    // Saving tells what it wrote and otherwise changes nothing in the window.
    EXPECT_EQ(form.StatusPanelText(0), "12 files written: photo_a.bmp … photo_f.gif");
    EXPECT_TRUE(form.HasSelection());
    EXPECT_TRUE(form.Components().FileSave1->isEnabled());
    // A cursor set for the time of saving must be taken back when it is done.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MainFormTest, WhatSaveWroteStaysUntilTheNextHint) {
    TMainForm& form = Start();
    Open(Picture("tile.bmp", 200, 100));
    // With two sections the report counts 2 x 2 = 4 files, from tile_a.bmp to tile_b.gif.
    form.Components().puzzle2->trigger();
    Drag({10, 10}, {108, 77});
    form.Components().ToolButton3->click();
    EXPECT_EQ(form.StatusPanelText(0), "4 files written: tile_a.bmp … tile_b.gif");
    // The pointer leaving the button, or a menu closing, brings no hint.
    QEvent leave(QEvent::Leave);
    // No hint was showing, so the leave event has nothing to remove and must not wipe the report.
    QApplication::sendEvent(form.Components().ToolButton3, &leave);
    EXPECT_EQ(form.StatusPanelText(0), "4 files written: tile_a.bmp … tile_b.gif");
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(form.Components().ToolButton5, &enter);
    EXPECT_EQ(form.StatusPanelText(0), "Zoom Into Image");
    // This time a hint is showing, and leaving the button clears the panel. The report does not
    // come back.
    QApplication::sendEvent(form.Components().ToolButton5, &leave);
    EXPECT_EQ(form.StatusPanelText(0), "");
}

TEST_F(MainFormTest, SaveErrorShowsTheErrorBoxAndTheProgramGoesOn) {
    TMainForm& form = Start();
    // A folder of its own, because it is deleted in the middle of the test and the fixture's
    // folder has to stay.
    TempDir elsewhere;
    const std::string path = elsewhere.File("photo.bmp");
    {
        TBitmap bitmap(100, 100, TPixelFormat::pf24bit);
        bitmap.SaveToFile(path);
    }
    Open(path);
    Drag({0, 0}, {60, 60});
    // The picture is already in memory, so the selection is still valid; what fails is creating
    // the output files.
    std::filesystem::remove_all(elsewhere.Path());
    form.Components().FileSave1->trigger();
    // Checked with ASSERT, because the next line reads the first element.
    ASSERT_EQ(FDialogs->Errors.size(), 1u);
    EXPECT_THAT(FDialogs->Errors[0], testing::HasSubstr("kann nicht erstellt werden"));
    // The cursor has to be given back on the failing way too, or the window would keep it after
    // the error box.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form.isVisible());
    // The selection is still there, so saving can be tried again.
    EXPECT_TRUE(form.Components().FileSave1->isEnabled());
}

TEST_F(MainFormTest, CopyPutsThePictureAtItsOwnSizeOnTheClipboard) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 101, 51, RGBColor(200, 100, 50)));
    // Zoom and selection change what the view shows. The copy must ignore both and come from the
    // picture itself.
    form.SetZoom(300);
    Drag({10, 10}, {108, 77});
    // Emptied first, so an image left by another test cannot pass for the copy.
    QGuiApplication::clipboard()->clear();
    form.Components().CopyItem->trigger();
    const QImage image = QGuiApplication::clipboard()->image();
    EXPECT_EQ(image.size(), QSize(101, 51));
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(200, 100, 50));
    // No selection outline in the copy.
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(200, 100, 50));
}

TEST_F(MainFormTest, GuardShowsErrorsButNotAborts) {
    TMainForm& form = Start();
    // Guard runs the given code and catches what it throws. EAbort ends the action quietly,
    // without a box.
    form.Guard([] { throw EAbort(); });
    EXPECT_TRUE(FDialogs->Errors.empty());
    form.Guard([] { throw EInvalidGraphic("Bitmap ist ungültig"); });
    // Standard exceptions are shown as well as the program's own, with their message text
    // unchanged.
    form.Guard([] { throw std::runtime_error("plain"); });
    EXPECT_THAT(FDialogs->Errors, ElementsAre("Bitmap ist ungültig", "plain"));
}

}  // namespace
