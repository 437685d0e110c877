// Tests of the main window: the window at its first start, its commands, menu, hints and keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <functional>
#include <ostream>

#include "tests/main_window/MainFormTestSupport.h"

namespace {

using namespace formtest;
using testing::ElementsAre;
using testing::IsEmpty;

// Drives a real main window through its commands, menu items, buttons and keys, and checks the
// texts they carry and the state they leave behind. Each test starts the window with Start,
// usually opens a small generated picture, and reads results from the form, the clipboard and the
// fake dialogs, which count calls and collect messages. Tests that rely on shortcuts first wait
// until the window is active. Two parameterized suites run tables of cases: one for the commands,
// one for the zoom keys. Zoom is set in percent but read as a factor, and 0 means that no picture
// is open.
TEST_F(MainFormTest, FirstStartShowsDefaults) {
    TMainForm& form = Start();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Mosaiker"));
    EXPECT_EQ(form.OuterBounds(), QRect(0, 0, 640, 480));
    EXPECT_THAT(EnabledCommands(), ElementsAre("FileOpen1", "FileExit1"));
    EXPECT_TRUE(form.Components().Puzzle61->isChecked());
    EXPECT_TRUE(form.Components().ButtonPuzzle6->isChecked());
    EXPECT_FALSE(form.Components().ButtonPuzzle1->isChecked());
    EXPECT_EQ(form.Columns(), 2);
    EXPECT_EQ(form.Rows(), 3);
    EXPECT_EQ(form.Zoom(), 0.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(form.StatusPanelText(i), "") << i;
    EXPECT_FALSE(form.Components().FileLine->isVisible());
    for (QAction* item : {form.Components().File1, form.Components().File2, form.Components().File3,
                          form.Components().File4})
        EXPECT_FALSE(item->isVisible());
    EXPECT_EQ(form.focusWidget(), form.Components().ScrollBox1);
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
    // Widths are collected in panel order, so a swapped pair of panels fails as well as a wrong
    // width.
    for (QLabel* panel : form.Components().StatusPanels) widths.push_back(panel->width());
    EXPECT_THAT(widths, ElementsAre(300, 150, 50, 50));
    EXPECT_EQ(form.findChildren<QToolBar*>().size(), 3);
    EXPECT_EQ(form.Components().ToolButton4->width(), 8);
    EXPECT_EQ(form.Components().ToolButton8->width(), 8);
}

// Every command, whatever its text: the hint's halves go to the tool tip (before the "|") and
// the status text (after it), and a command has a picture exactly when it has an image index.
TEST_F(MainFormTest, EveryCommandSplitsItsHintAndHasAPictureWithAnImageIndex) {
    TMainForm& form = Start();
    int commands = 0;
    for (QAction* action : form.findChildren<QAction*>()) {
        // Only actions carrying a Hint property are commands; menu items and Qt's own actions are
        // passed over.
        if (!action->property("Hint").isValid()) continue;
        ++commands;
        SCOPED_TRACE(action->objectName().toStdString());
        const QString hint = action->property("Hint").toString();
        // An empty hint has no halves to join, and QAction::toolTip falls back to the caption when
        // no tip is set, so the comparison would fail.
        if (!hint.isEmpty()) {
            // Joining the halves must give back the hint exactly, blanks included: "Copy| Copy
            // Image into Clipboard" keeps the space at the start of its status text.
            EXPECT_EQ(action->toolTip() + "|" + action->statusTip(), hint);
        }
        // A negative index means no picture. An index of 0 is valid and needs an icon.
        EXPECT_EQ(action->icon().isNull(), action->property("ImageIndex").toInt() < 0);
    }
    // Guards the loop against passing because it found nothing; adding or removing a command means
    // changing this number.
    EXPECT_EQ(commands, 14);
    EXPECT_EQ(form.Components().FileClose->statusTip(), QString());
    EXPECT_TRUE(form.Components().rulers->isCheckable());
    EXPECT_FALSE(form.Components().puzzle6->isCheckable());
}

// A few commands by their literal caption, category, hint, key and picture, and what running
// them does in a window showing a 40 x 30 picture.
struct CommandCase {
    // The object name by which the command is found, and also the name of the test case, so it
    // must be unique and made of letters and digits.
    const char* name;
    const char* caption;
    const char* category;
    const char* hint;
    const char* key;  // pressed when not empty, else the command is triggered
    int image;
    // Called after the command has run; it checks the effect on the form or on the fake dialogs.
    std::function<void(TMainForm&, FakeDialogs&)> expectRan;
};

// Without this, GoogleTest would print the case as raw bytes. It is found through the type's
// namespace.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class MainFormCommand : public MainFormTest, public testing::WithParamInterface<CommandCase> {};

// Checks the texts first, then opens a picture, since most of these commands are disabled without
// one, and runs the command by its key if it has one.
TEST_P(MainFormCommand, CarriesItsTextsAndKeyAndRunsWhenPressed) {
    const CommandCase& c = GetParam();
    TMainForm& form = Start();
    auto* action = form.findChild<QAction*>(QString::fromUtf8(c.name));
    // Stops the test here when no action has that name, before the pointer is used.
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text().toStdString(), c.caption);
    EXPECT_EQ(action->property("Category").toString().toStdString(), c.category);
    EXPECT_EQ(action->property("Hint").toString().toStdString(), c.hint);
    // An empty key text gives an empty key sequence, so this also proves that a command listed
    // without a key has none.
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(c.key)));
    EXPECT_EQ(action->property("ImageIndex").toInt(), c.image);

    Open(Picture("a.bmp", 40, 30));
    // Clears what an earlier test may have copied, so that an image found afterwards comes from
    // this run.
    QGuiApplication::clipboard()->clear();
    if (*c.key != 0) {
        form.activateWindow();
        // Qt matches window shortcuts only in the active window, and activation is asynchronous,
        // so the key has to wait for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        const QKeySequence key(QString::fromUtf8(c.key));
        QTest::keySequence(&form, key);
    } else {
        action->trigger();
    }
    c.expectRan(form, *FDialogs);
}

INSTANTIATE_TEST_SUITE_P(
    All, MainFormCommand,
    testing::Values(
        CommandCase{"FileOpen1", "Ö&ffnen", "Image", "Open|Open Image", "Ctrl+O", 7,
                    [](TMainForm&, FakeDialogs& dialogs) { EXPECT_EQ(dialogs.OpenCalls, 2); }},
        CommandCase{"ZoomIn", "ZoomIn", "Image", "Zoom In|Zoom Into Image", "Ctrl+G", 22,
                    [](TMainForm& form, FakeDialogs&) { EXPECT_EQ(form.Zoom(), 1.5f); }},
        CommandCase{"ZoomOut", "ZoomOut", "Image", "Zoom Out|Zoom Out from Image", "Ctrl+K", 20,
                    [](TMainForm& form, FakeDialogs&) { EXPECT_EQ(form.Zoom(), 0.75f); }},
        CommandCase{"EditCopy", "EditCopy", "Image", "Copy| Copy Image into Clipboard", "Ctrl+C", 1,
                    [](TMainForm&, FakeDialogs&) {
                        // The size is that of the whole picture, 40 x 30; a cleared clipboard
                        // would give an empty image with another size.
                        EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(40, 30));
                    }},
        CommandCase{"puzzle4", "Vierteilig", "Options",
                    "Four-Sections|Image is fragmented into four-sections", "", 24,
                    [](TMainForm& form, FakeDialogs&) {
                        EXPECT_EQ(form.Columns(), 2);
                        // The window starts with 2 columns and 3 rows, so the row count is what
                        // shows that the command ran.
                        EXPECT_EQ(form.Rows(), 2);
                        EXPECT_TRUE(form.Components().puzzle41->isChecked());
                    }},
        CommandCase{"rulers", "Lineal", "Options", "Ruler|show / hide Ruler", "", 27,
                    [](TMainForm& form, FakeDialogs&) {
                        // The command was off before, so one trigger switches it on; the menu item
                        // and the tool button must both follow.
                        EXPECT_TRUE(form.Components().rulers1->isChecked());
                        EXPECT_TRUE(form.Components().ButtonRuler->isChecked());
                    }},
        CommandCase{"FileClose", "Schließen", "File", "", "", 5,
                    [](TMainForm& form, FakeDialogs&) {
                        // The picture is gone: nothing is left to close, copy or zoom.
                        EXPECT_FALSE(form.Components().FileClose->isEnabled());
                        EXPECT_FALSE(form.Components().EditCopy->isEnabled());
                        EXPECT_FALSE(form.Components().ZoomIn->isEnabled());
                    }}),
    [](const testing::TestParamInfo<CommandCase>& p) { return std::string(p.param.name); });

// Menu items are actions of their own beside the commands: the command FileOpen1 reads "Ö&ffnen"
// while its item reads "&Open". Changing a command's caption must therefore not change the menu.
TEST_F(MainFormTest, MenuShowsItsOwnCaptionsAndKeys) {
    TMainForm& form = Start();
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
        // shortcut gives only the first key of an action; items with several keys have their full
        // lists checked below.
        EXPECT_EQ(i.item->shortcut(), QKeySequence(QString::fromUtf8(i.key)));
    }
    // Original Size leaves Ctrl+O to Open and has Ctrl+0; the zoom items have further keys.
    EXPECT_EQ(form.Components().Originalgre1->text(), QStringLiteral("&Original Size"));
    // The whole list is compared, so an additional Ctrl+O would fail here; two actions with the
    // same key would make it ambiguous and Qt would run neither.
    EXPECT_EQ(form.Components().Originalgre1->shortcuts(),
              QKeySequence::listFromString(QStringLiteral("Ctrl+0")));
    // Order counts: the first key is the one the menu displays and the one shortcut returned
    // above.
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
    // Pointers are compared in order, which fixes the place of the separator and the recent files
    // between Save As and Exit. The extra parentheses keep the macro from splitting the list at
    // its commas.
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
    // The button must show no tip at all, although a QAction without one would offer its caption
    // instead.
    EXPECT_TRUE(form.Components().ButtonClose->toolTip().isEmpty());

    // What the menu does for the item under the pointer.
    form.Components().FileSaveItem->showStatusText(form.menuBar());
    // showStatusText sends a status tip event to the menu bar; the form has to turn it into text
    // in panel 0.
    EXPECT_EQ(form.StatusPanelText(0), "Save current Image");
    QEvent enter(QEvent::Enter);
    // The event is sent directly, so the test does not depend on where the real pointer is. The
    // same hint gives "Zoom In" as tool tip and "Zoom Into Image" here.
    QApplication::sendEvent(form.Components().ToolButton5, &enter);
    EXPECT_EQ(form.StatusPanelText(0), "Zoom Into Image");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(form.Components().ToolButton5, &leave);
    // Leaving the button clears the panel rather than bringing back the menu item's text.
    EXPECT_EQ(form.StatusPanelText(0), "");
    // The whole status bar never turns into one message.
    EXPECT_TRUE(form.Components().StatusBar->currentMessage().isEmpty());
}

TEST_F(MainFormTest, CtrlORunsOpenNeverOriginalSize) {
    TMainForm& form = Start();
    Open(Picture("a.bmp", 40, 30));
    // SetZoom takes percent and Zoom returns a factor, so 200 becomes 2.0. A zoom other than 1.0
    // is needed to notice Original Size running.
    form.SetZoom(200);
    ASSERT_EQ(form.Zoom(), 2.0f);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Opening the picture has already called the dialog, so only the difference counts.
    const int before = FDialogs->OpenCalls;
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(FDialogs->OpenCalls, before + 1);
    // Original Size would have set the zoom to 1.0.
    EXPECT_EQ(form.Zoom(), 2.0f);
    // Ctrl+G is Zoom In.
    QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
    // The step above 2.0 is 3.0.
    EXPECT_EQ(form.Zoom(), 3.0f);
}

struct ZoomKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::int32_t from;  // the zoom before, in percent
    float zoom;         // after
};

class MainFormZoomKey : public MainFormTest, public testing::WithParamInterface<ZoomKeyCase> {};

// Sets the starting zoom, presses one key and expects the resulting factor without any message;
// keys that zoom in are then tried again at the upper limit.
TEST_P(MainFormZoomKey, RunsTheZoomCommand) {
    const ZoomKeyCase& c = GetParam();
    TMainForm& form = Start();
    Open(Picture("a.bmp", 40, 30));
    form.SetZoom(c.from);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, c.key, c.modifiers);
    EXPECT_EQ(form.Zoom(), c.zoom);
    EXPECT_TRUE(FDialogs->Messages.empty());
    // At 300 % a 640 x 480 window refuses the next step up, by key as by menu.
    if (c.zoom * 100.0f > static_cast<float>(c.from)) {
        form.SetZoom(300);
        QTest::keyClick(&form, c.key, c.modifiers);
        EXPECT_EQ(form.Zoom(), 3.0f);
        // The list was empty before, so exactly one message must come from the refused step.
        EXPECT_THAT(FDialogs->Messages,
                    ElementsAre("Info: Bild zu groß für gewählten Zoomfaktor !"));
    }
}

// Ctrl+0 starts at 200 because from 100 its result of 1.0 would look the same as a key that did
// nothing. The keypad keys appear with and without Ctrl, as both ways must work.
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
    // Sending the event straight to the widget bypasses the shortcut lookup that QTest::keyClick
    // goes through. ScrollBox1 is the widget that has the focus in a new window; from there an
    // unhandled key press passes up to the form.
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers, const char* text) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString::fromUtf8(text));
        QApplication::sendEvent(form.Components().ScrollBox1, &event);
    };
    press(Qt::Key_Plus, Qt::KeypadModifier, "+");
    EXPECT_EQ(form.Zoom(), 0.0f);  // no picture: Zoom In is disabled
    Open(Picture("a.bmp", 40, 30));
    press(Qt::Key_Plus, Qt::KeypadModifier, "+");
    EXPECT_EQ(form.Zoom(), 1.5f);
    // Two steps down from 1.5: first to 1.0, then to 0.75.
    press(Qt::Key_Minus, Qt::KeypadModifier, "-");
    press(Qt::Key_Minus, Qt::KeypadModifier, "-");
    EXPECT_EQ(form.Zoom(), 0.75f);
    // Other keypad keys, and the main keyboard's +, run nothing.
    press(Qt::Key_Asterisk, Qt::KeypadModifier, "*");
    // The main keyboard's + zooms only together with Ctrl.
    press(Qt::Key_Plus, Qt::NoModifier, "+");
    EXPECT_EQ(form.Zoom(), 0.75f);
    // The single call is the test's own Open, so none of the keys reached that command.
    EXPECT_EQ(FDialogs->OpenCalls, 1);
}

// Covers a step command and Original Size; the latter would otherwise set the zoom to 1.0 with
// nothing to show.
TEST_F(MainFormTest, ZoomKeysNeedAPicture) {
    TMainForm& form = Start();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&form, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 0.0f);
    // Panel 2 must stay empty too, so a refused key leaves no trace in the status bar.
    EXPECT_EQ(form.StatusPanelText(2), "");
}

}  // namespace
