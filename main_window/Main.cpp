// TMainForm: command wiring, selection tracking, zoom, settings, open and close (the builders of
// its menus, tool bars, view and status bar are in MainFormBuilders.cpp).
#include "main_window/Main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cutter/TileExport.h"
#include "main_window/CommandWidgets.h"
#include "main_window/Commands.h"
#include "main_window/ImageList.h"
#include "main_window/ImageView.h"
#include "main_window/PaintBox.h"
#include "main_window/ProgramIcon.h"
#include "main_window/SelectionMath.h"
#include "main_window/StatusText.h"
#include "main_window/ZoomMath.h"
#include "platform/core/Exceptions.h"
#include "platform/io/FileNames.h"
#include "platform/qt/ErrorBox.h"
#include "platform/qt/OuterBoundsKeeper.h"
#include "platform/qt/Timer.h"

namespace {

constexpr int kScrollStep = 20;
constexpr int kScrollZoneNear = 5;
constexpr int kScrollZoneFar = 25;
// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

QString Text(const std::string& s) { return QString::fromStdString(s); }

// The one local file a drag carries, or nothing: several files, or anything but files (text,
// a web address), are not a picture to open.
std::optional<std::string> DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    const QString path = urls.front().toLocalFile();
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

// The wait cursor for the length of a command, restored on every way out.
class TWaitCursor {
  public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // Override cursors stack, and each one set needs exactly one restore; a copy would restore
    // twice.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

TMainForm::TMainForm(TFormServices services, QWidget* parent)
    : QMainWindow(parent),
      FServices(std::move(services)),
      FCommandWidgets(std::make_unique<TCommandWidgets>(this)) {
    CompleteFormServices(FServices);
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromUtf8(MainMessages::kFormCaption));
    setWindowIcon(ProgramIcon());
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);
    CreateActions();
    CreateMenu();
    CreateToolBars();
    CreateView();
    CreateStatusBar();
    FBoundsKeeper = new TOuterBoundsKeeper(*this);
    // A file dropped from a file manager opens as through File > Open.
    setAcceptDrops(true);
    FormCreate();
}

TMainForm::~TMainForm() = default;

// ---- Window events --------------------------------------------------------------------------

void TMainForm::FormCreate() {
    // An empty bitmap instead of a null pointer, so code that reads the source before the first
    // Open has an object to ask.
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
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // What Save wrote stays until the next hint; the empty tip of a pointer leaving a
        // button or a closing menu is none.
        if (tip.isEmpty() && FFilesWrittenShown) return true;
        FFilesWrittenShown = false;
        SetStatusPanel(0, tip.toStdString());
        return true;
    }
    return QMainWindow::event(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // Wheel turns over the paint box, the view and the empty workspace all end here.
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        bool handled = false;
        Guard([&] {
            ScrollBox1MouseWheel(wheel->modifiers(), wheel->angleDelta().y(),
                                 wheel->position().toPoint(), handled);
        });
        // Without Ctrl the handler leaves this false, and the event goes on to the scroll area as
        // ordinary scrolling.
        if (handled) {
            wheel->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && FDragActive) {
        Guard([this] { CancelDrag(); });
        event->accept();
        return;
    }
    // Some window systems (X11) look shortcuts up without the keypad modifier, so a key bound
    // as a keypad key ("Num++") arrives here instead; it runs the command that carries it.
    if (event->modifiers() & Qt::KeypadModifier) {
        const QKeySequence key(event->keyCombination());
        const TMainFormComponents& components = *this;
        for (const TCommand& command : Commands()) {
            QAction* action = components.*command.Action;
            if (action->isEnabled() && action->shortcuts().contains(key)) {
                action->trigger();
                event->accept();
                return;
            }
        }
    }
    QMainWindow::keyPressEvent(event);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedFile(event->mimeData())) event->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppedFile(event->mimeData())) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const std::optional<std::string> file = DroppedFile(event->mimeData());
    if (!file) return;
    event->acceptProposedAction();
    // Opened once the drop is over: the error box of a failed open must not run inside the
    // drag source's drop protocol, which waits for the drop's answer.
    QMetaObject::invokeMethod(
        this, [this, path = *file] { Guard([this, &path] { OpenPicture(path); }); },
        Qt::QueuedConnection);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again, for example after the window was hidden. Loading the settings again
    // would undo the user's moves and reorder the recent files.
    if (FShownOnce) return;
    FShownOnce = true;
    Guard([this] { FormShow(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    // Stopped before FormCloseQuery reads the outer bounds to save them.
    FBoundsKeeper->Stop();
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

void TMainForm::FileSave1Execute() { ExportSections(FImageSelection, FPicturePath); }

void TMainForm::FileSaveAs1Execute() {
    const std::optional<std::string> target = FServices.Dialogs->ExecuteSaveDialog(
        this, MainMessages::kSaveAsFilter, ExtractFileDir(FPicturePath),
        Utf8FromPath(PathFromUtf8(FPicturePath).filename()));
    if (!target) return;
    if (FSourceBitmap->Empty()) {
        // A picture without pixels has nothing to cut: its sections would be nothing but
        // the black of their overlaps.
        SetStatusPanel(0, FilesWrittenText({}));
        FFilesWrittenShown = true;
        return;
    }
    // A chosen name can derive the opened picture's own file (photo_a.bmp cut as "photo"),
    // which its section would replace: refused before anything is written.
    for (const std::string& fileName : TileFileNames(*target, FColumns * FRows)) {
        std::error_code error;
        if (std::filesystem::equivalent(PathFromUtf8(fileName), PathFromUtf8(FPicturePath), error))
            throw EFCreateError(FormatMessage(PlatformMessages::kFCreateError, fileName));
    }
    const TRect whole = Rect(0, 0, FSourceBitmap->Width(), FSourceBitmap->Height());
    ExportSections(FHasSelection ? FImageSelection : whole, *target);
}

void TMainForm::ExportSections(const TRect& selection, const std::string& namePath) {
    const TWaitCursor wait;
    std::vector<std::string> written;
    TTileExportHooks hooks;
    hooks.OnFileWritten = [&written](const std::string& fileName) { written.push_back(fileName); };
    ExportTiles(*FSourceBitmap, selection, FColumns, FRows, namePath, hooks);
    SetStatusPanel(0, FilesWrittenText(written));
    FFilesWrittenShown = true;
}

void TMainForm::FileExit1Execute() { close(); }

void TMainForm::EditCopyExecute() {
    // An empty picture would replace what the clipboard holds with nothing.
    if (ImageView->Picture().Empty()) return;
    FServices.Clipboard->SetBitmap(ImageView->Picture());
}

// Recomputes everything from the two state flags, so calling it once too often does no harm.
// setEnabled makes the action emit changed, which carries the new state to its menu item and
// button.
void TMainForm::UpdateActions() {
    const TMainFormComponents& components = *this;
    for (const TCommand& command : Commands()) {
        bool enabled = true;
        switch (command.EnabledWhen) {
            case TEnabledWhen::Always:
                break;
            case TEnabledWhen::PictureShown:
                enabled = FPictureShown;
                break;
            case TEnabledWhen::Selection:
                enabled = FPictureShown && FHasSelection;
                break;
        }
        (components.*command.Action)->setEnabled(enabled);
    }
}

// ---- Open and close -------------------------------------------------------------------------

void TMainForm::OpenPicture(const std::string& fileName) {
    // Only the bitmap reader, whatever the extension: a JPEG named .bmp fails like any other
    // non-bitmap, and nothing below runs unless the whole file was read.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromFile(fileName);
    // The loader has succeeded by now; had it thrown, the old picture, selection and path would
    // still be in place.
    FSourceBitmap = std::move(bitmap);
    ImageView->SetPicture(*FSourceBitmap);
    // A selection is kept only where Save can cut it from the new picture: sections from
    // outside it would be made of nothing but black.
    if (!LiesWithin(FImageSelection, FSourceBitmap->Width(), FSourceBitmap->Height()))
        ClearSelection();
    FPictureShown = true;
    UpdateRecentFiles(fileName);
    UpdateActions();
    // Besides sizing the view for the new picture, this converts a kept selection to the new
    // factor.
    SetZoom(100);
    SetStatusPanel(2, ZoomText(1.0f));
    FPicturePath = fileName;
}

void TMainForm::OpenCommandLineFile(const std::vector<std::string>& arguments) {
    if (arguments.size() > 1) Guard([&] { OpenPicture(arguments[1]); });
}

// k counts from 1 as in the menu: File1 reads entry 0. A k outside the list makes at() throw.
void TMainForm::OpenRecentFile(int k) {
    // A copy: opening reorders the list the path came from.
    const std::string path = FRecentFiles.at(static_cast<std::size_t>(k - 1));
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing, so a missing
    // file ends in the message below.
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
    // Goes first, while the view still has the size the outline was drawn for.
    ClearSelection();
    ImageView->ClearPicture();
    ImageView->resize(0, 0);
    // The source bitmap stays in memory; this flag is what disables the picture commands, leaving
    // Open and Exit.
    FPictureShown = false;
    UpdateActions();
    SetStatusPanel(2, {});
    UpdateScrollRange();
}

// ---- Selection ------------------------------------------------------------------------------

// A drag needs a picture on the screen and a zoom to convert by: before the first Open, after
// Close, and while a refused first zoom has left the factor at 0, the button does nothing.
void TMainForm::ScrollBoxMouseDown(Qt::MouseButton button, Qt::MouseButtons, int x, int y) {
    if (button != Qt::LeftButton) return;
    if (!FPictureShown || !(FZoom > 0)) return;
    // Takes away the previous outline and disables Save for the length of the drag.
    ClearSelection();
    FDragActive = true;
    FFirstMove = true;
    // Anchor and corner start out equal, so a click without a move ends as no selection in
    // ScrollBoxMouseUp.
    FAnchorX = FCornerX = x;
    FAnchorY = FCornerY = y;
    SetStatusPanel(1, {});
}

void TMainForm::ScrollBoxMouseMove(Qt::MouseButtons shift, int x, int y) {
    if (!(shift & Qt::LeftButton) || !FDragActive) return;
    // The pointer in the scroll box's client area: the view's place there plus x, y.
    const QPoint p = ScrollBox->mapTo(ScrollBox1->viewport(), QPoint(x, y));
    ScrollLeft->SetEnabled(p.x() < kScrollZoneNear);
    // Measured on the outer width of the scroll area, frame and scroll bar included: at a width of
    // 400 the zone begins beyond 375.
    ScrollRight->SetEnabled(p.x() > ScrollBox1->width() - kScrollZoneFar);
    ScrollUp->SetEnabled(p.y() < kScrollZoneNear);
    ScrollDown->SetEnabled(p.y() > ScrollBox1->height() - kScrollZoneFar);
    // While a scroll timer runs the outline is left alone; it follows the pointer again with the
    // next move outside the zones.
    if (!ScrollLeft->Enabled() && !ScrollRight->Enabled() && !ScrollUp->Enabled() &&
        !ScrollDown->Enabled())
        SnapSelection(x, y);
}

void TMainForm::ScrollBoxMouseUp(Qt::MouseButton button, Qt::MouseButtons, int, int) {
    if (button != Qt::LeftButton || !FDragActive) return;
    FDragActive = false;
    // The snapped corner must differ from the anchor on both axes. A rectangle without width or
    // height counts as no selection and leaves Save disabled.
    FHasSelection = FAnchorX != FCornerX && FAnchorY != FCornerY;
    UpdateActions();
    // Releasing the button inside an edge zone would otherwise leave the view scrolling.
    for (TTimer* timer : {ScrollLeft, ScrollUp, ScrollRight, ScrollDown}) timer->SetEnabled(false);
    RepaintScrollBox();
}

void TMainForm::CancelDrag() {
    if (!FDragActive) return;
    FDragActive = false;
    FHasSelection = false;
    for (TTimer* timer : {ScrollLeft, ScrollUp, ScrollRight, ScrollDown}) timer->SetEnabled(false);
    UpdateActions();
    RepaintScrollBox();
    SetStatusPanel(1, {});
}

// Draws a finished selection only; during a drag FHasSelection is false and SnapSelection draws
// the outline itself.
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
    // Drawing the same rectangle a second time is how the old outline is taken away, so
    // FViewSelection must not change between the two draws. On the first move there is nothing to
    // remove.
    if (!FFirstMove) ScrollBox->DrawFocusRect(FViewSelection);
    FFirstMove = false;
    // The leading :: picks the free function; without it the name would find this two-argument
    // member.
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
    // Without the :: this member would call itself without end.
    return ::NormalizedRect(x1, y1, x2, y2);
}

// Derived from the picture-pixel selection each time, so rounding does not build up over repeated
// zooms.
void TMainForm::UpdateViewSelection() { FViewSelection = ScaleRect(FImageSelection, FZoom); }

void TMainForm::ClearSelection() {
    // Drawing the outline when none is there would add one instead of removing it, hence the early
    // return.
    if (!FHasSelection) return;
    FHasSelection = false;
    ScrollBox->DrawFocusRect(FViewSelection);
    UpdateActions();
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

void TMainForm::ChooseGrid(QAction* item, QToolButton* button, std::int32_t columns,
                           std::int32_t rows) {
    // Checking an item or button unchecks its neighbours in the exclusive group. setChecked emits
    // neither triggered nor clicked, so the command is not run again.
    item->setChecked(true);
    button->setChecked(true);
    FColumns = columns;
    FRows = rows;
    // The old selection was snapped to the previous grid and does not fit the new one.
    ClearSelection();
}

// The arguments are columns, then rows: two sections lie one above the other, and six are 2 across
// by 3 down.
void TMainForm::puzzle1Execute() { ChooseGrid(puzzle11, ButtonPuzzle1, 1, 1); }
void TMainForm::puzzle2Execute() { ChooseGrid(puzzle21, ButtonPuzzle2, 1, 2); }
void TMainForm::puzzle4Execute() { ChooseGrid(puzzle41, ButtonPuzzle4, 2, 2); }
void TMainForm::puzzle6Execute() { ChooseGrid(Puzzle61, ButtonPuzzle6, 2, 3); }

// ---- View and zoom --------------------------------------------------------------------------

void TMainForm::SetZoom(std::int32_t percent) {
    const QRect outer = OuterBounds();
    // A refused zoom returns before anything is touched, so the factor, the view and the outline
    // stay as they were. ZoomAt recognises a refusal by the unchanged factor.
    if (!ZoomFitsWindow(percent, outer.width(), outer.height())) {
        FServices.Dialogs->ShowMessage(this, MainMessages::kZoomTooLarge,
                                       MainMessages::kInfoCaption);
        return;
    }
    if (FHasSelection) {
        // Brings the canvas to a known state with exactly one outline, which the next draw removes
        // before the view changes size.
        RepaintScrollBox();
        ScrollBox->DrawFocusRect(FViewSelection);
    }
    FZoom = ZoomFactor(percent);
    ImageView->resize(ZoomedLength(FSourceBitmap->Width(), FZoom),
                      ZoomedLength(FSourceBitmap->Height(), FZoom));
    // Same size and position as the view, so mouse positions in the box are also positions in the
    // view.
    ScrollBox->resize(ImageView->size());
    rulerHor->resize(ImageView->width() + kRulerSize, kRulerSize);
    UpdateScrollRange();
    // repaint() paints at once, where update() would wait for the event loop; the picture is there
    // before the outline is drawn over it.
    ImageView->repaint();
    if (FHasSelection) {
        UpdateViewSelection();
        ScrollBox->DrawFocusRect(FViewSelection);
    }
    if (rulers->isChecked()) DrawRuler();
    SetStatusPanel(2, ZoomText(FZoom));
}

void TMainForm::ZoomInExecute() {
    // An empty result means there is no further step, and nothing happens.
    if (const auto percent = ZoomInPercent(FZoom)) SetZoom(*percent);
}

void TMainForm::ZoomOutExecute() {
    if (const auto percent = ZoomOutPercent(FZoom)) SetZoom(*percent);
}

void TMainForm::ScrollBox1MouseWheel(Qt::KeyboardModifiers shift, int wheelDelta, QPoint mousePos,
                                     bool& handled) {
    if (!(shift & Qt::ControlModifier)) return;
    // Set before the check below, so a Ctrl turn with no picture shown is swallowed instead of
    // scrolling.
    handled = true;
    // As the keys: nothing while the zoom commands are disabled.
    if (!ZoomIn->isEnabled()) return;
    // Fine wheels report fractions of a notch, so the rest is carried over: three turns of 40 make
    // one step, and a single 300 makes two and keeps 60.
    FWheelDelta += wheelDelta;
    for (; FWheelDelta >= kWheelNotch; FWheelDelta -= kWheelNotch)
        ZoomAt(mousePos, &TMainForm::ZoomInExecute);
    for (; FWheelDelta <= -kWheelNotch; FWheelDelta += kWheelNotch)
        ZoomAt(mousePos, &TMainForm::ZoomOutExecute);
}

// Runs a zoom command, then scrolls so that the picture point under viewportPoint (a point of
// the scroll box's client area) stays under it. A refused or empty step scrolls nothing.
void TMainForm::ZoomAt(QPoint viewportPoint, void (TMainForm::*zoom)()) {
    const float before = FZoom;
    QScrollBar* h = ScrollBox1->horizontalScrollBar();
    QScrollBar* v = ScrollBox1->verticalScrollBar();
    // The point in view pixels. With 50 scrolled, the view at 0 and the pointer at 100 this is
    // 150; doubling the zoom moves it to 300, and scrolling to 300 - 100 = 200 puts it under the
    // pointer again.
    const QPoint inView = viewportPoint + QPoint(h->value(), v->value()) - ImageView->pos();
    (this->*zoom)();
    // The second test also keeps the division below away from a factor of 0.
    if (FZoom == before || !(before > 0)) return;
    const double scale = static_cast<double>(FZoom) / static_cast<double>(before);
    h->setValue(static_cast<int>(std::lround(inView.x() * scale)) + ImageView->x() -
                viewportPoint.x());
    v->setValue(static_cast<int>(std::lround(inView.y() * scale)) + ImageView->y() -
                viewportPoint.y());
}

void TMainForm::ZoomNormalExecute() {
    if (FZoom != 1.0f) SetZoom(100);
}

void TMainForm::rulersExecute() {
    // AddAction has undone Qt's own toggle, so this is the state from before the choice and the
    // branch sets the opposite.
    if (rulers->isChecked()) {
        rulers->setChecked(false);
        ImageView->move(0, 0);
        ScrollBox->move(0, 0);
        rulerHor->hide();
    } else {
        rulers->setChecked(true);
        // View and paint box move together to make room for the strip; if one moved alone,
        // selections would be offset by 20 pixels.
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
    // The painter has to release the image before the box is told to use it.
    painter.end();
    rulerHor->CanvasChanged();
}

void TMainForm::UpdateScrollRange() {
    // The scroll range reaches to the far edges of the visible children, as a scroll box's.
    QRect extent(0, 0, 0, 0);
    // isHidden() is true only for a child hidden explicitly. isVisible() would be false for all
    // three while the window itself is not shown, as during construction.
    for (QWidget* child : {static_cast<QWidget*>(ImageView), static_cast<QWidget*>(ScrollBox),
                           static_cast<QWidget*>(rulerHor)})
        if (!child->isHidden()) extent = extent.united(child->geometry());
    // QRect::right() is left + width - 1, so 1 is added back: a view 25 wide at x = 20 ends at 44
    // and needs 45.
    FScrollContent->resize(std::max(0, extent.right() + 1), std::max(0, extent.bottom() + 1));
}

// ---- Settings and recent files --------------------------------------------------------------

void TMainForm::LoadSettings() {
    using namespace SettingsNames;
    // Missing values fall back to a 640 x 480 window at 0, 0. The sizes are outer ones, matching
    // what SaveSettings writes.
    std::unique_ptr<TRegIniFile> settings = FServices.OpenSettings();
    const int left = settings->ReadInteger(kSection, kWindowLeft, 0);
    SetOuterLeft(left);
    const int top = settings->ReadInteger(kSection, kWindowTop, 0);
    SetOuterTop(top);
    const int width = settings->ReadInteger(kSection, kWindowWidth, 640);
    SetOuterWidth(width);
    const int height = settings->ReadInteger(kSection, kWindowHeight, 480);
    SetOuterHeight(height);
    // Not framed yet: the frame is not known, so the outer bounds are kept until it is.
    if (FrameMargins(*this).isNull()) FBoundsKeeper->Keep(QRect(left, top, width, height));
    for (int i = 1; i <= 4; ++i)
        FRecentFiles[static_cast<std::size_t>(i - 1)] =
            settings->ReadString(kSection, RecentFileValueName(i), {});
    // Going through the normal update also sets the starting folder and fills in the menu
    // captions.
    UpdateRecentFiles(FRecentFiles[0]);
}

void TMainForm::SaveSettings() {
    using namespace SettingsNames;
    std::unique_ptr<TRegIniFile> settings = FServices.OpenSettings();
    // Saved with the frame because LoadSettings takes the frame off again; inner bounds would make
    // the window shrink from one session to the next.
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
    // The next Open dialog starts in the folder of this file.
    FInitialDir = ExtractFileDir(name);
    UpdateRecentFileList(FRecentFiles, name);
    if (!FRecentFiles[0].empty()) FileLine->setVisible(true);
    const std::array<QAction*, 4> items = {File1, File2, File3, File4};
    for (std::size_t k = 0; k < items.size(); ++k) {
        items[k]->setText(Text(RecentFileCaption(static_cast<int>(k + 1), FRecentFiles[k])));
        // Entries are shown once they hold a path; the empty ones keep the hidden state from
        // CreateMenu.
        if (!FRecentFiles[k].empty()) items[k]->setVisible(true);
    }
}

// ---- Geometry and status --------------------------------------------------------------------

QRect TMainForm::OuterBounds() const { return ::OuterBounds(*this); }

// Before the window manager has framed the window (and without one) the frame is empty, and
// outer and inner bounds agree.
void TMainForm::SetOuterLeft(int left) {
    QRect inner = geometry();
    // geometry() excludes the frame, so the frame's margin is added: an outer left of 100 with an
    // 8 pixel frame puts the inner edge at 108. moveLeft keeps the size.
    inner.moveLeft(left + FrameMargins(*this).left());
    setGeometry(inner);
}

void TMainForm::SetOuterTop(int top) {
    QRect inner = geometry();
    inner.moveTop(top + FrameMargins(*this).top());
    setGeometry(inner);
}

void TMainForm::SetOuterWidth(int width) {
    const QMargins frame = FrameMargins(*this);
    // An outer width of 640 with 8 pixels of frame on both sides leaves 624. The lower bound keeps
    // a stored width smaller than the frame from turning negative.
    resize(std::max(0, width - frame.left() - frame.right()), height());
}

void TMainForm::SetOuterHeight(int height) {
    const QMargins frame = FrameMargins(*this);
    resize(width(), std::max(0, height - frame.top() - frame.bottom()));
}

void TMainForm::SetStatusPanel(int panel, const std::string& text) {
    // at() throws for a panel outside the list. A negative number becomes a huge index in the cast
    // and is caught the same way.
    StatusPanels.at(static_cast<std::size_t>(panel))->setText(Text(text));
}

std::string TMainForm::StatusPanelText(int panel) const {
    return StatusPanels.at(static_cast<std::size_t>(panel))->text().toStdString();
}
