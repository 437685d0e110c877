// TMainForm: layout, command wiring, selection tracking, zoom, settings, open and close.
#include "main_window/Main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "main_window/Commands.h"
#include "main_window/ImageList.h"
#include "main_window/ImageView.h"
#include "main_window/PaintBox.h"
#include "main_window/SelectionMath.h"
#include "cutter/TileExport.h"
#include "main_window/ZoomMath.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/qt/ErrorBox.h"

namespace {

constexpr int kRulerSize = 20;
constexpr int kScrollStep = 20;
constexpr int kScrollZoneNear = 5;
constexpr int kScrollZoneFar = 25;
constexpr std::array<int, 4> kPanelWidths = {300, 150, 50, 50};
// The desktop's application-workspace grey.
const QColor kWorkspaceColor(171, 171, 171);

QString Text(const std::string& s) { return QString::fromStdString(s); }

QKeySequence KeyOf(TShortCut shortCut) {
    if (shortCut == 0) return {};
    return QKeySequence(static_cast<int>(Qt::CTRL) | (shortCut - kCtrl));
}

// The wait cursor for the length of a command, restored on every way out.
class TWaitCursor {
  public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

TMainForm::TMainForm(TFormServices services, QWidget* parent)
    : QMainWindow(parent), FServices(std::move(services)) {
    CompleteFormServices(FServices);
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromUtf8(MainMessages::kFormCaption));
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);
    CreateActions();
    CreateMenu();
    CreateToolBars();
    CreateView();
    CreateStatusBar();
    FormCreate();
}

TMainForm::~TMainForm() = default;

// ---- Construction ---------------------------------------------------------------------------

void TMainForm::CreateActions() {
    const std::map<std::string, std::pair<QAction**, void (TMainForm::*)()>> handlers = {
        {"FileOpen1", {&FileOpen1, &TMainForm::FileOpen1Execute}},
        {"FileSave1", {&FileSave1, &TMainForm::FileSave1Execute}},
        {"FileSaveAs1", {&FileSaveAs1, nullptr}},
        {"FileExit1", {&FileExit1, &TMainForm::FileExit1Execute}},
        {"ZoomIn", {&ZoomIn, &TMainForm::ZoomInExecute}},
        {"ZoomNormal", {&ZoomNormal, &TMainForm::ZoomNormalExecute}},
        {"ZoomOut", {&ZoomOut, &TMainForm::ZoomOutExecute}},
        {"EditCopy", {&EditCopy, &TMainForm::EditCopyExecute}},
        {"puzzle6", {&puzzle6, &TMainForm::puzzle6Execute}},
        {"puzzle4", {&puzzle4, &TMainForm::puzzle4Execute}},
        {"puzzle2", {&puzzle2, &TMainForm::puzzle2Execute}},
        {"FileClose", {&FileClose, &TMainForm::FileCloseExecute}},
        {"puzzle1", {&puzzle1, &TMainForm::puzzle1Execute}},
        {"rulers", {&rulers, &TMainForm::rulersExecute}},
    };
    for (const TActionDef& def : kActionDefs) {
        const auto& [slot, handler] = handlers.at(def.Name);
        auto* action = new QAction(QString::fromUtf8(def.Caption), this);
        action->setObjectName(QString::fromUtf8(def.Name));
        action->setProperty("Category", QString::fromUtf8(def.Category));
        action->setProperty("Hint", QString::fromUtf8(def.Hint));
        action->setProperty("ImageIndex", def.ImageIndex);
        action->setToolTip(Text(GetShortHint(def.Hint)));
        action->setStatusTip(Text(GetLongHint(def.Hint)));
        // The action's own shortcut is kept for the record but never registered: the action
        // belongs to no widget, and the menu items carry the working keys.
        action->setShortcut(KeyOf(def.ShortCut));
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setIcon(CommandImage(def.ImageIndex));
        action->setEnabled(def.Enabled);
        if (std::string(def.Name) == "rulers") action->setCheckable(true);
        *slot = action;
        if (handler == nullptr) continue;
        connect(action, &QAction::triggered, this, [this, action, handler = handler] {
            // The handler owns the checked state: undo the toggle Qt made on the way in.
            if (action->isCheckable()) {
                const QSignalBlocker blocker(action);
                action->setChecked(!action->isChecked());
            }
            Guard([this, handler] { (this->*handler)(); });
        });
    }
}

QAction* TMainForm::AddMenuItem(QMenu* menu, const char* name, const char* caption, QAction* action,
                                int imageOverride) {
    // Owned by the window, so hovering sends the hint straight to the window's status bar.
    auto* item = new QAction(QString::fromUtf8(caption), this);
    item->setObjectName(QString::fromUtf8(name));
    menu->addAction(item);
    if (action == nullptr) return item;
    // A key goes to the first menu item that carries it; a later item with the same key
    // shows it but leaves it to the first (Ctrl+O is Open, never Original Size).
    const QKeySequence key = action->shortcut();
    if (!key.isEmpty()) {
        const int code = key[0].toCombined();
        if (!FMenuShortcuts.contains(code)) {
            FMenuShortcuts.emplace(code, item);
            item->setShortcut(key);
        } else {
            item->setText(item->text() + QLatin1Char('\t') +
                          key.toString(QKeySequence::NativeText));
        }
    }
    const bool followsChecked = action->isCheckable();
    item->setCheckable(followsChecked || item->isCheckable());
    auto sync = [item, action, imageOverride, followsChecked] {
        item->setEnabled(action->isEnabled());
        item->setStatusTip(action->statusTip());
        item->setToolTip(action->toolTip());
        item->setIcon(imageOverride == -2 ? action->icon() : CommandImage(imageOverride));
        if (followsChecked) item->setChecked(action->isChecked());
    };
    sync();
    connect(action, &QAction::changed, item, sync);
    connect(item, &QAction::triggered, action, [action, sync] {
        action->trigger();
        sync();
    });
    return item;
}

void TMainForm::CreateMenu() {
    MenuDatei = menuBar()->addMenu(QStringLiteral("&File"));
    MenuDatei->setObjectName(QStringLiteral("MenuDatei"));
    FileOpenItem = AddMenuItem(MenuDatei, "FileOpenItem", "&Open", FileOpen1);
    FileCloseItem = AddMenuItem(MenuDatei, "FileCloseItem", "&Close", FileClose);
    FileSaveItem = AddMenuItem(MenuDatei, "FileSaveItem", "&Save", FileSave1, 18);
    FileSaveAsItem = AddMenuItem(MenuDatei, "FileSaveAsItem", "Save &As...", FileSaveAs1, 19);
    FileLine = MenuDatei->addSeparator();
    FileLine->setObjectName(QStringLiteral("FileLine"));
    FileLine->setVisible(false);
    const std::array<QAction**, 4> recent = {&File1, &File2, &File3, &File4};
    const std::array<void (TMainForm::*)(), 4> clicks = {
        &TMainForm::File1Click, &TMainForm::File2Click, &TMainForm::File3Click,
        &TMainForm::File4Click};
    for (std::size_t i = 0; i < recent.size(); ++i) {
        const std::string k = std::to_string(i + 1);
        QAction* item = AddMenuItem(MenuDatei, ("File" + k).c_str(), ("&" + k).c_str(), nullptr);
        item->setVisible(false);
        connect(item, &QAction::triggered, this,
                [this, click = clicks[i]] { Guard([this, click] { (this->*click)(); }); });
        *recent[i] = item;
    }
    N1 = MenuDatei->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    FileExitItem = AddMenuItem(MenuDatei, "FileExitItem", "E&xit", FileExit1);

    MenuBearbeiten = menuBar()->addMenu(QStringLiteral("&Image"));
    MenuBearbeiten->setObjectName(QStringLiteral("MenuBearbeiten"));
    MenuBearbeiten->menuAction()->setStatusTip(QStringLiteral("Anweisungen zur Bearbeitung"));
    CopyItem = AddMenuItem(MenuBearbeiten, "CopyItem", "&Copy", EditCopy);
    N2 = MenuBearbeiten->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Vergrern1 = AddMenuItem(MenuBearbeiten, "Vergrern1", "Zoom &In", ZoomIn);
    Originalgre1 = AddMenuItem(MenuBearbeiten, "Originalgre1", "&Original Size", ZoomNormal);
    Verkleinern1 = AddMenuItem(MenuBearbeiten, "Verkleinern1", "Zoom &Out", ZoomOut);

    MenuOptionen = menuBar()->addMenu(QStringLiteral("&Options"));
    MenuOptionen->setObjectName(QStringLiteral("MenuOptionen"));
    FGridItems = new QActionGroup(this);
    FGridItems->setExclusive(true);
    puzzle11 = AddMenuItem(MenuOptionen, "puzzle11", "One-Section", puzzle1);
    puzzle21 = AddMenuItem(MenuOptionen, "puzzle21", "Two-Sections", puzzle2);
    puzzle41 = AddMenuItem(MenuOptionen, "puzzle41", "Four-Sections", puzzle4);
    Puzzle61 = AddMenuItem(MenuOptionen, "Puzzle61", "Six-Sections", puzzle6);
    for (QAction* item : {puzzle11, puzzle21, puzzle41, Puzzle61}) {
        item->setCheckable(true);
        FGridItems->addAction(item);
    }
    Puzzle61->setChecked(true);
    N3 = MenuOptionen->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    rulers1 = AddMenuItem(MenuOptionen, "rulers1", "Ruler", rulers);
}

QToolButton* TMainForm::AddToolButton(QToolBar* bar, const char* name, QAction* action,
                                      int imageOverride, bool showHint) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromUtf8(name));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addWidget(button);
    const bool followsChecked = action->isCheckable();
    button->setCheckable(followsChecked);
    auto sync = [button, action, imageOverride, followsChecked, showHint] {
        button->setEnabled(action->isEnabled());
        button->setIcon(imageOverride == -2 ? action->icon() : CommandImage(imageOverride));
        button->setToolTip(showHint ? action->toolTip() : QString());
        button->setStatusTip(action->statusTip());
        if (followsChecked) button->setChecked(action->isChecked());
    };
    sync();
    connect(action, &QAction::changed, button, sync);
    connect(button, &QToolButton::clicked, action, [action, sync] {
        action->trigger();
        sync();
    });
    return button;
}

void TMainForm::CreateToolBars() {
    auto makeBar = [this](const char* name) {
        auto* bar = new QToolBar(QString::fromUtf8(name), this);
        bar->setObjectName(QString::fromUtf8(name));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setIconSize(QSize(16, 16));
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
        addToolBar(Qt::TopToolBarArea, bar);
        return bar;
    };
    auto separator = [](QToolBar* bar, const char* name) {
        auto* gap = new QWidget(bar);
        gap->setObjectName(QString::fromUtf8(name));
        gap->setFixedWidth(8);
        bar->addWidget(gap);
        return gap;
    };
    ToolBar1 = makeBar("ToolBar1");
    ToolButton2 = AddToolButton(ToolBar1, "ToolButton2", FileOpen1);
    ToolButton3 = AddToolButton(ToolBar1, "ToolButton3", FileSave1, 18);
    ButtonClose = AddToolButton(ToolBar1, "ButtonClose", FileClose, -2, false);

    ToolBar2 = makeBar("ToolBar2");
    ToolButton1 = AddToolButton(ToolBar2, "ToolButton1", EditCopy);
    ToolButton4 = separator(ToolBar2, "ToolButton4");
    ToolButton5 = AddToolButton(ToolBar2, "ToolButton5", ZoomIn);
    ToolButton6 = AddToolButton(ToolBar2, "ToolButton6", ZoomNormal);
    ToolButton7 = AddToolButton(ToolBar2, "ToolButton7", ZoomOut);

    ToolBar3 = makeBar("ToolBar3");
    ButtonPuzzle1 = AddToolButton(ToolBar3, "ButtonPuzzle1", puzzle1);
    ButtonPuzzle2 = AddToolButton(ToolBar3, "ButtonPuzzle2", puzzle2);
    ButtonPuzzle4 = AddToolButton(ToolBar3, "ButtonPuzzle4", puzzle4);
    ButtonPuzzle6 = AddToolButton(ToolBar3, "ButtonPuzzle6", puzzle6);
    FGridButtons = new QButtonGroup(this);
    FGridButtons->setExclusive(true);
    for (QToolButton* button : {ButtonPuzzle1, ButtonPuzzle2, ButtonPuzzle4, ButtonPuzzle6}) {
        button->setCheckable(true);
        FGridButtons->addButton(button);
    }
    ButtonPuzzle6->setChecked(true);
    ToolButton8 = separator(ToolBar3, "ToolButton8");
    ButtonRuler = AddToolButton(ToolBar3, "ButtonRuler", rulers);
}

void TMainForm::CreateView() {
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = ScrollBox1->palette();
    palette.setColor(QPalette::Window, kWorkspaceColor);
    ScrollBox1->setPalette(palette);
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
    ScrollBox->raise();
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
    rulerHor->setGeometry(0, 0, 25 + kRulerSize, kRulerSize);
    rulerHor->hide();
    ScrollBox1->setWidget(FScrollContent);
    UpdateScrollRange();

    const std::array<std::pair<QTimer**, void (TMainForm::*)()>, 4> timers = {{
        {&ScrollLeft, &TMainForm::ScrollLeftTimer},
        {&ScrollUp, &TMainForm::ScrollUpTimer},
        {&ScrollRight, &TMainForm::ScrollRightTimer},
        {&ScrollDown, &TMainForm::ScrollDownTimer},
    }};
    const std::array<const char*, 4> names = {"ScrollLeft", "ScrollUp", "ScrollRight",
                                              "ScrollDown"};
    for (std::size_t i = 0; i < timers.size(); ++i) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QString::fromUtf8(names[i]));
        timer->setInterval(1);
        connect(timer, &QTimer::timeout, this,
                [this, tick = timers[i].second] { Guard([this, tick] { (this->*tick)(); }); });
        *timers[i].first = timer;
    }
}

void TMainForm::CreateStatusBar() {
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    for (std::size_t i = 0; i < StatusPanels.size(); ++i) {
        auto* panel = new QLabel(StatusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(kPanelWidths[i]);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        StatusBar->addWidget(panel);
        StatusPanels[i] = panel;
    }
    setStatusBar(StatusBar);
}

// ---- Window events --------------------------------------------------------------------------

void TMainForm::FormCreate() {
    FSourceBitmap = std::make_unique<TBitmap>();
    FColumns = 2;
    FRows = 3;
}

void TMainForm::FormShow() {
    LoadSettings();
    ScrollBox1->setFocus();
}

void TMainForm::FormCloseQuery(bool& canClose) {
    SaveSettings();
    canClose = true;
}

bool TMainForm::event(QEvent* event) {
    // Hints of menu items and tool buttons go to panel 0, not over the whole status bar.
    if (event->type() == QEvent::StatusTip) {
        SetStatusPanel(0, static_cast<QStatusTipEvent*>(event)->tip().toStdString());
        return true;
    }
    return QMainWindow::event(event);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (FShownOnce) return;
    FShownOnce = true;
    Guard([this] { FormShow(); });
}

void TMainForm::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    ApplyPendingOuterBounds();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ApplyPendingOuterBounds();
}

// A window manager frames the window only after it is shown; until then outer and inner sizes
// look equal, and the stored outer size would become the inner one (the window would grow by
// its frame on every start). Once the frame is there, the stored bounds are applied again.
void TMainForm::ApplyPendingOuterBounds() {
    if (!FPendingOuter) return;
    const int extraWidth = frameGeometry().width() - geometry().width();
    const int extraHeight = frameGeometry().height() - geometry().height();
    if (extraWidth == 0 && extraHeight == 0) return;
    const QRect wanted = *FPendingOuter;
    FPendingOuter.reset();
    move(wanted.topLeft());
    resize(std::max(0, wanted.width() - extraWidth), std::max(0, wanted.height() - extraHeight));
}

void TMainForm::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FPendingOuter.reset();
    Guard([&] { FormCloseQuery(canClose); });
    // Closing is never refused: a failed settings write has been shown and must not keep
    // the user from leaving.
    event->accept();
}

void TMainForm::Guard(const std::function<void()>& body) {
    RunGuarded(body,
               [this](const std::string& message) { FServices.Dialogs->ShowError(this, message); });
}

// ---- Commands -------------------------------------------------------------------------------

void TMainForm::FileOpen1Execute() {
    const std::optional<std::string> fileName =
        FServices.Dialogs->ExecuteOpenDialog(this, MainMessages::kOpenFilter, FInitialDir);
    if (fileName) OpenPicture(*fileName);
}

void TMainForm::FileSave1Execute() {
    const TWaitCursor wait;
    ExportTiles(*FSourceBitmap, FImageSelection, FColumns, FRows, FPicturePath);
}

void TMainForm::FileExit1Execute() { close(); }

void TMainForm::EditCopyExecute() { FServices.Clipboard->SetBitmap(ImageView->Picture()); }

void TMainForm::EnableImageActions() {
    for (QAction* a : {puzzle1, puzzle2, puzzle4, puzzle6, rulers, FileClose, FileSaveAs1, ZoomIn,
                       ZoomNormal, ZoomOut, EditCopy})
        a->setEnabled(true);
}

void TMainForm::DisableImageActions() {
    for (QAction* a : {puzzle1, puzzle2, puzzle4, puzzle6, rulers, FileClose, FileSaveAs1, ZoomIn,
                       ZoomNormal, ZoomOut, EditCopy, FileSave1})
        a->setEnabled(false);
}

// ---- Open and close -------------------------------------------------------------------------

void TMainForm::OpenPicture(const std::string& fileName) {
    // Only the bitmap reader, whatever the extension: a JPEG named .bmp fails like any other
    // non-bitmap, and nothing below runs unless the whole file was read.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromFile(fileName);
    FSourceBitmap = std::move(bitmap);
    ImageView->SetPicture(*FSourceBitmap);
    FPictureShown = true;
    UpdateRecentFiles(fileName);
    EnableImageActions();
    SetZoom(100);
    SetStatusPanel(2, ZoomText(1.0f));
    FPicturePath = fileName;
}

void TMainForm::OpenRecentFile(int k) {
    // A copy: opening reorders the list the path came from.
    const std::string path = FRecentFiles.at(static_cast<std::size_t>(k - 1));
    std::error_code error;
    if (!path.empty() && std::filesystem::is_regular_file(PathFromUtf8(path), error)) {
        OpenPicture(path);
        return;
    }
    FServices.Dialogs->ShowMessage(this, FormatMessage(MainMessages::kCannotOpenFile, path),
                                   MainMessages::kErrorCaption);
}

void TMainForm::File1Click() { OpenRecentFile(1); }
void TMainForm::File2Click() { OpenRecentFile(2); }
void TMainForm::File3Click() { OpenRecentFile(3); }
void TMainForm::File4Click() { OpenRecentFile(4); }

void TMainForm::FileCloseExecute() {
    ClearSelection();
    ImageView->ClearPicture();
    ImageView->resize(0, 0);
    FPictureShown = false;
    DisableImageActions();
    SetStatusPanel(2, {});
    UpdateScrollRange();
}

// ---- Selection ------------------------------------------------------------------------------

// A drag needs a picture on the screen and a zoom to convert by: before the first Open, after
// Close, and while a refused first zoom has left the factor at 0, the button does nothing.
void TMainForm::ScrollBoxMouseDown(Qt::MouseButton button, Qt::MouseButtons, int x, int y) {
    if (button != Qt::LeftButton) return;
    if (!FPictureShown || !(FZoom > 0)) return;
    ClearSelection();
    FDragActive = true;
    FFirstMove = true;
    FAnchorX = FCornerX = x;
    FAnchorY = FCornerY = y;
    SetStatusPanel(1, {});
}

void TMainForm::ScrollBoxMouseMove(Qt::MouseButtons shift, int x, int y) {
    if (!(shift & Qt::LeftButton) || !FDragActive) return;
    // The pointer in the scroll box's client area: the view's place there plus x, y.
    const QPoint p = ScrollBox->mapTo(ScrollBox1->viewport(), QPoint(x, y));
    SetTimerEnabled(ScrollLeft, p.x() < kScrollZoneNear);
    SetTimerEnabled(ScrollRight, p.x() > ScrollBox1->width() - kScrollZoneFar);
    SetTimerEnabled(ScrollUp, p.y() < kScrollZoneNear);
    SetTimerEnabled(ScrollDown, p.y() > ScrollBox1->height() - kScrollZoneFar);
    if (!ScrollLeft->isActive() && !ScrollRight->isActive() && !ScrollUp->isActive() &&
        !ScrollDown->isActive())
        SnapSelection(x, y);
}

void TMainForm::ScrollBoxMouseUp(Qt::MouseButton button, Qt::MouseButtons, int, int) {
    if (button != Qt::LeftButton || !FDragActive) return;
    FDragActive = false;
    if (FAnchorX != FCornerX && FAnchorY != FCornerY) {
        FHasSelection = true;
        FileSave1->setEnabled(true);
    } else {
        FileSave1->setEnabled(false);
    }
    for (QTimer* timer : {ScrollLeft, ScrollUp, ScrollRight, ScrollDown}) timer->stop();
    RepaintScrollBox();
}

void TMainForm::ScrollBoxPaint() {
    if (FHasSelection) ScrollBox->DrawFocusRect(FViewSelection);
}

void TMainForm::RepaintScrollBox() {
    // A repaint paints the picture again under the box, which takes away every outline the
    // drag left; the paint handler then draws what the state says.
    ScrollBox->ClearCanvas();
    ScrollBoxPaint();
}

void TMainForm::SnapSelection(int x, int y) {
    if (!FFirstMove) ScrollBox->DrawFocusRect(FViewSelection);
    FFirstMove = false;
    const TSnapResult r = ::SnapSelection({FAnchorX, FAnchorY}, {x, y}, ImageView->width(),
                                          ImageView->height(), FZoom, FColumns, FRows);
    FCornerX = r.Corner.X;
    FCornerY = r.Corner.Y;
    FImageSelection = r.ImageSelection;
    FViewSelection = r.ViewSelection;
    ScrollBox->DrawFocusRect(FViewSelection);
    SetStatusPanel(1, "Width: " + std::to_string(r.N) + ", Height: " + std::to_string(r.M));
}

TRect TMainForm::NormalizedRect(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                std::int32_t y2) const {
    return ::NormalizedRect(x1, y1, x2, y2);
}

void TMainForm::UpdateViewSelection() { FViewSelection = ScaleRect(FImageSelection, FZoom); }

void TMainForm::ClearSelection() {
    if (!FHasSelection) return;
    FHasSelection = false;
    ScrollBox->DrawFocusRect(FViewSelection);
    FileSave1->setEnabled(false);
    SetStatusPanel(1, {});
}

void TMainForm::ScrollLeftTimer() { ScrollBy(-kScrollStep, 0); }
void TMainForm::ScrollUpTimer() { ScrollBy(0, -kScrollStep); }
void TMainForm::ScrollRightTimer() { ScrollBy(kScrollStep, 0); }
void TMainForm::ScrollDownTimer() { ScrollBy(0, kScrollStep); }

void TMainForm::ScrollBy(int dx, int dy) {
    // The scroll bars keep their values within range.
    QScrollBar* h = ScrollBox1->horizontalScrollBar();
    QScrollBar* v = ScrollBox1->verticalScrollBar();
    if (dx != 0) h->setValue(h->value() + dx);
    if (dy != 0) v->setValue(v->value() + dy);
}

void TMainForm::SetTimerEnabled(QTimer* timer, bool enabled) {
    if (!enabled)
        timer->stop();
    else if (!timer->isActive())
        timer->start();
}

void TMainForm::ChooseGrid(QAction* item, QToolButton* button, std::int32_t columns,
                           std::int32_t rows) {
    item->setChecked(true);
    button->setChecked(true);
    FColumns = columns;
    FRows = rows;
    ClearSelection();
}

void TMainForm::puzzle1Execute() { ChooseGrid(puzzle11, ButtonPuzzle1, 1, 1); }
void TMainForm::puzzle2Execute() { ChooseGrid(puzzle21, ButtonPuzzle2, 1, 2); }
void TMainForm::puzzle4Execute() { ChooseGrid(puzzle41, ButtonPuzzle4, 2, 2); }
void TMainForm::puzzle6Execute() { ChooseGrid(Puzzle61, ButtonPuzzle6, 2, 3); }

// ---- View and zoom --------------------------------------------------------------------------

void TMainForm::SetZoom(std::int32_t percent) {
    const QRect outer = OuterBounds();
    if (!ZoomFitsWindow(percent, outer.width(), outer.height())) {
        FServices.Dialogs->ShowMessage(this, MainMessages::kZoomTooLarge,
                                       MainMessages::kInfoCaption);
        return;
    }
    if (FHasSelection) {
        RepaintScrollBox();
        ScrollBox->DrawFocusRect(FViewSelection);
    }
    FZoom = ZoomFactor(percent);
    ImageView->resize(ZoomedLength(FSourceBitmap->Width(), FZoom),
                      ZoomedLength(FSourceBitmap->Height(), FZoom));
    ScrollBox->resize(ImageView->size());
    rulerHor->resize(ImageView->width() + kRulerSize, kRulerSize);
    UpdateScrollRange();
    ImageView->repaint();
    if (FHasSelection) {
        UpdateViewSelection();
        ScrollBox->DrawFocusRect(FViewSelection);
    }
    if (rulers->isChecked()) DrawRuler();
    SetStatusPanel(2, ZoomText(FZoom));
}

void TMainForm::ZoomInExecute() {
    if (const auto percent = ZoomInPercent(FZoom)) SetZoom(*percent);
}

void TMainForm::ZoomOutExecute() {
    if (const auto percent = ZoomOutPercent(FZoom)) SetZoom(*percent);
}

void TMainForm::ZoomNormalExecute() {
    if (FZoom != 1.0f) SetZoom(100);
}

void TMainForm::rulersExecute() {
    if (rulers->isChecked()) {
        rulers->setChecked(false);
        ImageView->move(0, 0);
        ScrollBox->move(0, 0);
        rulerHor->hide();
    } else {
        rulers->setChecked(true);
        ImageView->move(kRulerSize, kRulerSize);
        ScrollBox->move(kRulerSize, kRulerSize);
        rulerHor->show();
        DrawRuler();
    }
    UpdateScrollRange();
}

void TMainForm::DrawRuler() {
    QImage& canvas = rulerHor->Canvas();
    if (canvas.isNull()) return;
    QPainter painter(&canvas);
    // The fill covers the window's client area and is clipped to the strip.
    painter.fillRect(QRect(0, 0, width(), height()), Qt::white);
    painter.setPen(Qt::black);
    // The tick runs from (20, 10) to (20, 20), end point excluded.
    painter.drawLine(kRulerSize, 10, kRulerSize, kRulerSize - 1);
    painter.end();
    rulerHor->CanvasChanged();
}

void TMainForm::UpdateScrollRange() {
    // The scroll range reaches to the far edges of the visible children, as a scroll box's.
    QRect extent(0, 0, 0, 0);
    for (QWidget* child : {static_cast<QWidget*>(ImageView), static_cast<QWidget*>(ScrollBox),
                           static_cast<QWidget*>(rulerHor)})
        if (!child->isHidden()) extent = extent.united(child->geometry());
    FScrollContent->resize(std::max(0, extent.right() + 1), std::max(0, extent.bottom() + 1));
}

// ---- Settings and recent files --------------------------------------------------------------

void TMainForm::LoadSettings() {
    using namespace SettingsNames;
    std::unique_ptr<TRegIniFile> settings = FServices.OpenSettings();
    SetOuterLeft(settings->ReadInteger(kSection, kWindowLeft, 0));
    SetOuterTop(settings->ReadInteger(kSection, kWindowTop, 0));
    SetOuterWidth(settings->ReadInteger(kSection, kWindowWidth, 640));
    SetOuterHeight(settings->ReadInteger(kSection, kWindowHeight, 480));
    if (frameGeometry().size() == geometry().size()) FPendingOuter = OuterBounds();
    for (int i = 1; i <= 4; ++i)
        FRecentFiles[static_cast<std::size_t>(i - 1)] =
            settings->ReadString(kSection, RecentFileValueName(i), {});
    UpdateRecentFiles(FRecentFiles[0]);
}

void TMainForm::SaveSettings() {
    using namespace SettingsNames;
    std::unique_ptr<TRegIniFile> settings = FServices.OpenSettings();
    const QRect outer = OuterBounds();
    settings->WriteInteger(kSection, kWindowLeft, outer.left());
    settings->WriteInteger(kSection, kWindowTop, outer.top());
    settings->WriteInteger(kSection, kWindowWidth, outer.width());
    settings->WriteInteger(kSection, kWindowHeight, outer.height());
    for (int i = 1; i <= 4; ++i)
        settings->WriteString(kSection, RecentFileValueName(i),
                              FRecentFiles[static_cast<std::size_t>(i - 1)]);
    settings->Flush();
}

void TMainForm::UpdateRecentFiles(const std::string& name) {
    FInitialDir = ExtractFileDir(name);
    UpdateRecentFileList(FRecentFiles, name);
    if (!FRecentFiles[0].empty()) FileLine->setVisible(true);
    const std::array<QAction*, 4> items = {File1, File2, File3, File4};
    for (std::size_t k = 0; k < items.size(); ++k) {
        items[k]->setText(Text(RecentFileCaption(static_cast<int>(k + 1), FRecentFiles[k])));
        if (!FRecentFiles[k].empty()) items[k]->setVisible(true);
    }
}

// ---- Geometry and status --------------------------------------------------------------------

QRect TMainForm::OuterBounds() const { return frameGeometry(); }

// The frame's extra size is known once the window system has framed the window; before that
// (and on platforms without decorations) outer and inner sizes agree.
void TMainForm::SetOuterLeft(int left) { move(left, frameGeometry().top()); }
void TMainForm::SetOuterTop(int top) { move(frameGeometry().left(), top); }

void TMainForm::SetOuterWidth(int width) {
    const int frame = frameGeometry().width() - geometry().width();
    resize(std::max(0, width - frame), geometry().height());
}

void TMainForm::SetOuterHeight(int height) {
    const int frame = frameGeometry().height() - geometry().height();
    resize(geometry().width(), std::max(0, height - frame));
}

void TMainForm::SetStatusPanel(int panel, const std::string& text) {
    StatusPanels.at(static_cast<std::size_t>(panel))->setText(Text(text));
}

std::string TMainForm::StatusPanelText(int panel) const {
    return StatusPanels.at(static_cast<std::size_t>(panel))->text().toStdString();
}
