// TMainForm's builders: the actions, the menu, the tool bars, the view with its rulers and the
// status bar, each made once by the constructor.
#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <string>

#include "main_window/CommandWidgets.h"
#include "main_window/Commands.h"
#include "main_window/ImageView.h"
#include "main_window/Main.h"
#include "main_window/PaintBox.h"
#include "platform/qt/Timer.h"

namespace {

// Builds the main window's widgets and keeps them in form members, where other methods can reach
// them. CreateActions turns the command table into actions; CreateMenu and CreateToolBars pass
// those action members to their items and buttons, so it has to run before both. CreateView stacks
// the picture, a paint box and the ruler in one scrolled widget and makes the scroll timers.
// Commands, recent-file clicks, mouse events and timer ticks reach their form methods through
// Guard.
constexpr std::array<int, 4> kPanelWidths = {300, 150, 50, 50};
// The desktop's application-workspace grey.
const QColor kWorkspaceColor(171, 171, 171);

}  // namespace

void TMainForm::CreateActions() {
    TMainFormComponents& components = *this;
    for (const TCommand& command : Commands()) {
        std::function<void()> run;
        // A command without a handler leaves run empty, and AddAction still gets it, so the action
        // exists for the menu and the tool bars.
        if (command.Handler != nullptr)
            run = [this, handler = command.Handler] {
                // handler is held by copy, so the callback does not depend on the table entry the
                // loop is visiting.
                Guard([this, handler] { (this->*handler)(); });
            };
        // Action is a pointer to member, so the table itself names the field that receives the new
        // action. Two entries naming the same field would leave only the later action in it.
        components.*command.Action = FCommandWidgets->AddAction(command, std::move(run));
    }
    UpdateActions();
}

// Items appear in the order of the calls, so moving a line here moves the entry in the menu.
void TMainForm::CreateMenu() {
    MenuDatei = menuBar()->addMenu(QStringLiteral("&File"));
    MenuDatei->setObjectName(QStringLiteral("MenuDatei"));
    FileOpenItem = FCommandWidgets->AddMenuItem(MenuDatei, "FileOpenItem", "&Open", FileOpen1);
    FileCloseItem = FCommandWidgets->AddMenuItem(MenuDatei, "FileCloseItem", "&Close", FileClose);
    FileSaveItem = FCommandWidgets->AddMenuItem(MenuDatei, "FileSaveItem", "&Save", FileSave1, 18);
    FileSaveAsItem =
        FCommandWidgets->AddMenuItem(MenuDatei, "FileSaveAsItem", "Save &As...", FileSaveAs1, 19);
    FileLine = MenuDatei->addSeparator();
    FileLine->setObjectName(QStringLiteral("FileLine"));
    // Starts hidden like the four recent-file items below, so that an unused list shows no extra
    // line.
    FileLine->setVisible(false);
    // recent and clicks are matched by index: place i fills the member at recent[i] and calls
    // clicks[i]. Both arrays have to keep the same order.
    const std::array<QAction**, 4> recent = {&File1, &File2, &File3, &File4};
    const std::array<void (TMainForm::*)(), 4> clicks = {
        &TMainForm::File1Click, &TMainForm::File2Click, &TMainForm::File3Click,
        &TMainForm::File4Click};
    for (std::size_t i = 0; i < recent.size(); ++i) {
        const std::string k = std::to_string(i + 1);
        // For i = 0 this makes the object name "File1" and the caption "&1". The temporary strings
        // live until the call ends, so AddMenuItem may read the pointers only during the call or
        // copy the text.
        QAction* item =
            FCommandWidgets->AddMenuItem(MenuDatei, ("File" + k).c_str(), ("&" + k).c_str());
        item->setVisible(false);
        // These items are given no command action, so their clicks are connected here. click is
        // copied because the array it comes from is local to this method.
        connect(item, &QAction::triggered, this,
                [this, click = clicks[i]] { Guard([this, click] { (this->*click)(); }); });
        *recent[i] = item;
    }
    N1 = MenuDatei->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    FileExitItem = FCommandWidgets->AddMenuItem(MenuDatei, "FileExitItem", "E&xit", FileExit1);

    MenuBearbeiten = menuBar()->addMenu(QStringLiteral("&Image"));
    MenuBearbeiten->setObjectName(QStringLiteral("MenuBearbeiten"));
    // Set on the menu's own action, which stands for its title in the menu bar.
    MenuBearbeiten->menuAction()->setStatusTip(QStringLiteral("Anweisungen zur Bearbeitung"));
    CopyItem = FCommandWidgets->AddMenuItem(MenuBearbeiten, "CopyItem", "&Copy", EditCopy);
    N2 = MenuBearbeiten->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Vergrern1 = FCommandWidgets->AddMenuItem(MenuBearbeiten, "Vergrern1", "Zoom &In", ZoomIn);
    Originalgre1 =
        FCommandWidgets->AddMenuItem(MenuBearbeiten, "Originalgre1", "&Original Size", ZoomNormal);
    Verkleinern1 =
        FCommandWidgets->AddMenuItem(MenuBearbeiten, "Verkleinern1", "Zoom &Out", ZoomOut);

    MenuOptionen = menuBar()->addMenu(QStringLiteral("&Options"));
    MenuOptionen->setObjectName(QStringLiteral("MenuOptionen"));
    // Exclusive, so checking one grid size unchecks the other three.
    FGridItems = new QActionGroup(this);
    FGridItems->setExclusive(true);
    puzzle11 = FCommandWidgets->AddMenuItem(MenuOptionen, "puzzle11", "One-Section", puzzle1);
    puzzle21 = FCommandWidgets->AddMenuItem(MenuOptionen, "puzzle21", "Two-Sections", puzzle2);
    puzzle41 = FCommandWidgets->AddMenuItem(MenuOptionen, "puzzle41", "Four-Sections", puzzle4);
    Puzzle61 = FCommandWidgets->AddMenuItem(MenuOptionen, "Puzzle61", "Six-Sections", puzzle6);
    for (QAction* item : {puzzle11, puzzle21, puzzle41, Puzzle61}) {
        item->setCheckable(true);
        FGridItems->addAction(item);
    }
    // Six sections is the starting grid; CreateToolBars checks the matching button. setChecked
    // emits toggled but not triggered, so nothing connected to triggered runs here.
    Puzzle61->setChecked(true);
    N3 = MenuOptionen->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    rulers1 = FCommandWidgets->AddMenuItem(MenuOptionen, "rulers1", "Ruler", rulers);
}

void TMainForm::CreateToolBars() {
    auto makeBar = [this](const char* name) {
        auto* bar = new QToolBar(QString::fromUtf8(name), this);
        bar->setObjectName(QString::fromUtf8(name));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setIconSize(QSize(16, 16));
        // Keeps a right click on the bar from reaching the main window, whose default context menu
        // lets the user hide tool bars.
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
        addToolBar(Qt::TopToolBarArea, bar);
        return bar;
    };
    // A plain widget 8 pixels wide serves as the gap; unlike QToolBar::addSeparator, this draws no
    // line and gives a named widget to keep in a member.
    auto separator = [](QToolBar* bar, const char* name) {
        auto* gap = new QWidget(bar);
        gap->setObjectName(QString::fromUtf8(name));
        gap->setFixedWidth(8);
        bar->addWidget(gap);
        return gap;
    };
    ToolBar1 = makeBar("ToolBar1");
    ToolButton2 = TCommandWidgets::AddToolButton(ToolBar1, "ToolButton2", FileOpen1);
    ToolButton3 = TCommandWidgets::AddToolButton(ToolBar1, "ToolButton3", FileSave1, 18);
    ButtonClose =
        TCommandWidgets::AddToolButton(ToolBar1, "ButtonClose", FileClose, std::nullopt, false);

    ToolBar2 = makeBar("ToolBar2");
    ToolButton1 = TCommandWidgets::AddToolButton(ToolBar2, "ToolButton1", EditCopy);
    ToolButton4 = separator(ToolBar2, "ToolButton4");
    ToolButton5 = TCommandWidgets::AddToolButton(ToolBar2, "ToolButton5", ZoomIn);
    ToolButton6 = TCommandWidgets::AddToolButton(ToolBar2, "ToolButton6", ZoomNormal);
    ToolButton7 = TCommandWidgets::AddToolButton(ToolBar2, "ToolButton7", ZoomOut);

    ToolBar3 = makeBar("ToolBar3");
    ButtonPuzzle1 = TCommandWidgets::AddToolButton(ToolBar3, "ButtonPuzzle1", puzzle1);
    ButtonPuzzle2 = TCommandWidgets::AddToolButton(ToolBar3, "ButtonPuzzle2", puzzle2);
    ButtonPuzzle4 = TCommandWidgets::AddToolButton(ToolBar3, "ButtonPuzzle4", puzzle4);
    ButtonPuzzle6 = TCommandWidgets::AddToolButton(ToolBar3, "ButtonPuzzle6", puzzle6);
    // A group separate from FGridItems: it keeps the four buttons exclusive among themselves but
    // does not by itself check the matching menu item.
    FGridButtons = new QButtonGroup(this);
    FGridButtons->setExclusive(true);
    for (QToolButton* button : {ButtonPuzzle1, ButtonPuzzle2, ButtonPuzzle4, ButtonPuzzle6}) {
        // Has to come before the setChecked call below, which has no effect on a button that is
        // not checkable.
        button->setCheckable(true);
        FGridButtons->addButton(button);
    }
    ButtonPuzzle6->setChecked(true);
    ToolButton8 = separator(ToolBar3, "ToolButton8");
    ButtonRuler = TCommandWidgets::AddToolButton(ToolBar3, "ButtonRuler", rulers);
}

void TMainForm::CreateView() {
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // The content keeps the size it is given instead of being stretched to the viewport, so a
    // larger picture can be scrolled.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setFocusPolicy(Qt::StrongFocus);
    // palette() gives a copy to change, so the colour takes effect only through setPalette.
    QPalette palette = ScrollBox1->palette();
    palette.setColor(QPalette::Window, kWorkspaceColor);
    ScrollBox1->setPalette(palette);
    // The viewport is what shows around the content, so it has to fill itself with the Window
    // colour set above.
    ScrollBox1->viewport()->setAutoFillBackground(true);
    ScrollBox1->viewport()->setBackgroundRole(QPalette::Window);
    setCentralWidget(ScrollBox1);

    FScrollContent = new QWidget();
    FScrollContent->setObjectName(QStringLiteral("ScrollContent"));
    ImageView = new TImageView(FScrollContent);
    ImageView->setObjectName(QStringLiteral("ImageView"));
    ImageView->setCursor(Qt::CrossCursor);
    ImageView->setGeometry(0, 0, 25, 25);
    ScrollBox = new TPaintBox(FScrollContent);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setCursor(Qt::CrossCursor);
    ScrollBox->setGeometry(0, 0, 41, 33);
    // Puts the paint box above the picture, so it receives the mouse and its outlines show over
    // the image. rulerHor is created later and therefore lies above both.
    ScrollBox->raise();
    // The inner lambda refers to the arguments by reference, so it is valid only while this call
    // lasts.
    ScrollBox->OnMouseDown = [this](Qt::MouseButton b, Qt::MouseButtons s, int x, int y) {
        Guard([&] { ScrollBoxMouseDown(b, s, x, y); });
    };
    ScrollBox->OnMouseMove = [this](Qt::MouseButtons s, int x, int y) {
        Guard([&] { ScrollBoxMouseMove(s, x, y); });
    };
    ScrollBox->OnMouseUp = [this](Qt::MouseButton b, Qt::MouseButtons s, int x, int y) {
        Guard([&] { ScrollBoxMouseUp(b, s, x, y); });
    };
    rulerHor = new TPaintBox(FScrollContent);
    rulerHor->setObjectName(QStringLiteral("rulerHor"));
    rulerHor->setCursor(Qt::WaitCursor);
    // As wide as the image view's initial 25 pixels plus one ruler size; hidden until the ruler is
    // switched on.
    rulerHor->setGeometry(0, 0, 25 + kRulerSize, kRulerSize);
    rulerHor->hide();
    // The content was made without a parent; setWidget hands its ownership to the scroll area.
    ScrollBox1->setWidget(FScrollContent);
    // Events of the viewport now pass through the form's eventFilter first.
    ScrollBox1->viewport()->installEventFilter(this);
    UpdateScrollRange();

    // Each row pairs the member to fill with its tick method, and names below follows the same
    // order: left, up, right, down.
    const std::array<std::pair<TTimer**, void (TMainForm::*)()>, 4> timers = {{
        {&ScrollLeft, &TMainForm::ScrollLeftTimer},
        {&ScrollUp, &TMainForm::ScrollUpTimer},
        {&ScrollRight, &TMainForm::ScrollRightTimer},
        {&ScrollDown, &TMainForm::ScrollDownTimer},
    }};
    const std::array<const char*, 4> names = {"ScrollLeft", "ScrollUp", "ScrollRight",
                                              "ScrollDown"};
    for (std::size_t i = 0; i < timers.size(); ++i) {
        auto* timer = new TTimer(this);
        timer->setObjectName(QString::fromUtf8(names[i]));
        timer->SetInterval(1);
        // tick is copied because timers is a local array, gone long before the first tick.
        timer->OnTimer = [this, tick = timers[i].second] {
            Guard([this, tick] { (this->*tick)(); });
        };
        *timers[i].first = timer;
    }
}

void TMainForm::CreateStatusBar() {
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    // kPanelWidths is read with the same index, so it needs at least as many entries as
    // StatusPanels.
    for (std::size_t i = 0; i < StatusPanels.size(); ++i) {
        auto* panel = new QLabel(StatusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(kPanelWidths[i]);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // Panels line up from left to right. Widgets added this way, not as permanent ones, are
        // covered while a temporary message such as a status tip is shown.
        StatusBar->addWidget(panel);
        StatusPanels[i] = panel;
    }
    setStatusBar(StatusBar);
}
