// TMainForm: the program's single window with its commands, picture view, selection and zoom.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main_window/FormServices.h"
#include "main_window/RecentFiles.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class QAction;
class QActionGroup;
class QButtonGroup;
class QLabel;
class QMenu;
class QScrollArea;
class QStatusBar;
class QToolBar;
class QToolButton;
class TCommandWidgets;
class TImageView;
class TOuterBoundsKeeper;
class TPaintBox;
class TTimer;

/// The window's fixed texts.
namespace MainMessages {
inline constexpr const char* kFormCaption = "Mosaiker";
inline constexpr const char* kErrorCaption = "Fehler";
inline constexpr const char* kInfoCaption = "Info";
inline constexpr const char* kZoomTooLarge = "Bild zu groß für gewählten Zoomfaktor !";
inline constexpr const char* kCannotOpenFile = "Kann das File \"%s\" nicht öffnen !";
inline constexpr const char* kOpenFilter =
    "Alle Dateien (*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.gif;*.jpg;*.jpeg;*.bmp;*.ico;"
    "*.emf;*.wmf|GIF Image (*.gif)|*.gif|JPEG Bilddatei (*.jpg)|*.jpg|JPEG Bilddatei "
    "(*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Symbole (*.ico)|*.ico|Erweiterte Metadateien "
    "(*.emf)|*.emf|Metadateien (*.wmf)|*.wmf";
inline constexpr const char* kSaveAsFilter = "Bitmaps (*.bmp)|*.bmp";
}  // namespace MainMessages

/// Settings names: the section (sub-key) and its values.
namespace SettingsNames {
inline constexpr const char* kSection = "Tilbrook";
inline constexpr const char* kWindowLeft = "WindowLeft";
inline constexpr const char* kWindowTop = "WindowTop";
inline constexpr const char* kWindowWidth = "WindowWidth";
inline constexpr const char* kWindowHeight = "WindowHeight";
}  // namespace SettingsNames

/// The window's components by their names. The window creates and owns them; the pointers
/// stay valid as long as the window.
struct TMainFormComponents {
    // Commands (the action list).
    QAction* FileOpen1 = nullptr;
    QAction* FileSave1 = nullptr;
    QAction* FileSaveAs1 = nullptr;
    QAction* FileExit1 = nullptr;
    QAction* ZoomIn = nullptr;
    QAction* ZoomNormal = nullptr;
    QAction* ZoomOut = nullptr;
    QAction* EditCopy = nullptr;
    QAction* puzzle6 = nullptr;
    QAction* puzzle4 = nullptr;
    QAction* puzzle2 = nullptr;
    QAction* FileClose = nullptr;
    QAction* puzzle1 = nullptr;
    QAction* rulers = nullptr;

    // Menu.
    QMenu* MenuDatei = nullptr;
    QMenu* MenuBearbeiten = nullptr;
    QMenu* MenuOptionen = nullptr;
    QAction* FileOpenItem = nullptr;
    QAction* FileCloseItem = nullptr;
    QAction* FileSaveItem = nullptr;
    QAction* FileSaveAsItem = nullptr;
    QAction* FileLine = nullptr;
    QAction* File1 = nullptr;
    QAction* File2 = nullptr;
    QAction* File3 = nullptr;
    QAction* File4 = nullptr;
    QAction* N1 = nullptr;
    QAction* FileExitItem = nullptr;
    QAction* CopyItem = nullptr;
    QAction* N2 = nullptr;
    QAction* Vergrern1 = nullptr;
    QAction* Originalgre1 = nullptr;
    QAction* Verkleinern1 = nullptr;
    QAction* puzzle11 = nullptr;
    QAction* puzzle21 = nullptr;
    QAction* puzzle41 = nullptr;
    QAction* Puzzle61 = nullptr;
    QAction* N3 = nullptr;
    QAction* rulers1 = nullptr;

    // Tool bars.
    QToolBar* ToolBar1 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QToolBar* ToolBar3 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    QToolButton* ButtonClose = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QWidget* ToolButton4 = nullptr;
    QToolButton* ToolButton5 = nullptr;
    QToolButton* ToolButton6 = nullptr;
    QToolButton* ToolButton7 = nullptr;
    QToolButton* ButtonPuzzle1 = nullptr;
    QToolButton* ButtonPuzzle2 = nullptr;
    QToolButton* ButtonPuzzle4 = nullptr;
    QToolButton* ButtonPuzzle6 = nullptr;
    QWidget* ToolButton8 = nullptr;
    QToolButton* ButtonRuler = nullptr;

    // View.
    QScrollArea* ScrollBox1 = nullptr;
    TImageView* ImageView = nullptr;
    TPaintBox* ScrollBox = nullptr;
    TPaintBox* rulerHor = nullptr;

    // Status bar and timers.
    QStatusBar* StatusBar = nullptr;
    std::array<QLabel*, 4> StatusPanels{};
    TTimer* ScrollLeft = nullptr;
    TTimer* ScrollUp = nullptr;
    TTimer* ScrollRight = nullptr;
    TTimer* ScrollDown = nullptr;
};

/// The main window. Its components are its own; tests and the screenshot helper reach them
/// through Components().
class TMainForm : public QMainWindow, private TMainFormComponents {
    Q_OBJECT
  public:
    /// Builds the window and runs FormCreate. Empty members of services get the desktop's.
    explicit TMainForm(TFormServices services = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Window events.
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool& canClose);

    // Commands.
    void FileOpen1Execute();
    void FileSave1Execute();
    /// Asks for a folder and a base name (the save dialog, bitmaps), then cuts the selection
    /// there under that name as Save does beside the picture; without a selection, the whole
    /// picture. Cancelling writes nothing.
    void FileSaveAs1Execute();
    void FileExit1Execute();
    void ZoomInExecute();
    void ZoomNormalExecute();
    void ZoomOutExecute();
    void EditCopyExecute();
    void puzzle6Execute();
    void puzzle4Execute();
    void puzzle2Execute();
    void FileCloseExecute();
    void puzzle1Execute();
    void rulersExecute();
    void File1Click();
    void File2Click();
    void File3Click();
    void File4Click();

    // Selection events.
    void ScrollBoxMouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
    void ScrollBoxMouseMove(Qt::MouseButtons shift, int x, int y);
    void ScrollBoxMouseUp(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
    void ScrollBoxPaint();
    void ScrollLeftTimer();
    void ScrollUpTimer();
    void ScrollRightTimer();
    void ScrollDownTimer();
    /// Escape during a drag: the drag ends without a selection, its outline is removed and
    /// status panel 1 cleared; anything after it until the button is released is ignored.
    void CancelDrag();
    /// The wheel over the scroll box: with Ctrl it runs Zoom In (turned away from the user) or
    /// Zoom Out once per notch, keeping the picture point under the pointer where it is, and
    /// sets handled; without Ctrl it leaves the wheel to scroll the view.
    void ScrollBox1MouseWheel(Qt::KeyboardModifiers shift, int wheelDelta, QPoint mousePos,
                              bool& handled);

    // Operations.
    /// Loads a Windows bitmap file (whatever its extension) and shows it at 100 %. On failure
    /// nothing changes and the error propagates.
    void OpenPicture(const std::string& fileName);
    /// Opens the file the program's command line names after the program itself (the
    /// desktop's "Open with"), as File > Open would; a failure shows the error box. Nothing
    /// when there is none.
    void OpenCommandLineFile(const std::vector<std::string>& arguments);
    /// Opens the k-th recent file (1 .. 4), or tells that it does not exist.
    void OpenRecentFile(int k);
    /// Applies a zoom in percent, unless the window's zoomed outer area would be too large.
    void SetZoom(std::int32_t percent);
    void DrawRuler();
    void SnapSelection(int x, int y);
    [[nodiscard]] TRect NormalizedRect(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                       std::int32_t y2) const;
    void UpdateViewSelection();
    void ClearSelection();
    /// Enables each command by its rule: Open and Exit always, the picture commands while a
    /// picture is shown, Save while a selection exists on it.
    void UpdateActions();
    void LoadSettings();
    void SaveSettings();
    void UpdateRecentFiles(const std::string& name);

    /// Runs an event handler's body; an exception leaving it shows the default error box.
    void Guard(const std::function<void()>& body);

    /// The components, for tests and the screenshot helper to drive.
    [[nodiscard]] const TMainFormComponents& Components() const noexcept { return *this; }

    // State, read-only for callers.
    [[nodiscard]] const TBitmap& SourceBitmap() const noexcept { return *FSourceBitmap; }
    [[nodiscard]] const std::string& PicturePath() const noexcept { return FPicturePath; }
    [[nodiscard]] std::int32_t Columns() const noexcept { return FColumns; }
    [[nodiscard]] std::int32_t Rows() const noexcept { return FRows; }
    [[nodiscard]] float Zoom() const noexcept { return FZoom; }
    [[nodiscard]] bool DragActive() const noexcept { return FDragActive; }
    [[nodiscard]] bool HasSelection() const noexcept { return FHasSelection; }
    [[nodiscard]] TPoint Anchor() const noexcept { return {FAnchorX, FAnchorY}; }
    [[nodiscard]] TPoint Corner() const noexcept { return {FCornerX, FCornerY}; }
    [[nodiscard]] const TRect& ImageSelection() const noexcept { return FImageSelection; }
    [[nodiscard]] const TRect& ViewSelection() const noexcept { return FViewSelection; }
    [[nodiscard]] const TRecentFileList& RecentFiles() const noexcept { return FRecentFiles; }
    /// The folder the open dialog starts in.
    [[nodiscard]] const std::string& OpenDialogInitialDir() const noexcept { return FInitialDir; }
    /// The text of status panel 0 .. 3.
    [[nodiscard]] std::string StatusPanelText(int panel) const;
    /// The window's outer bounds (frame included).
    [[nodiscard]] QRect OuterBounds() const;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    /// The rulers' thickness; the view and its scroll box sit inside them.
    static constexpr int kRulerSize = 20;
    // MainFormBuilders.cpp
    void CreateActions();
    void CreateMenu();
    void CreateToolBars();
    void CreateView();
    void CreateStatusBar();
    // Main.cpp
    void SetStatusPanel(int panel, const std::string& text);
    void ScrollBy(int dx, int dy);
    void SetOuterLeft(int left);
    void SetOuterTop(int top);
    void SetOuterWidth(int width);
    void SetOuterHeight(int height);
    void UpdateScrollRange();
    void RepaintScrollBox();
    void ZoomAt(QPoint viewportPoint, void (TMainForm::*zoom)());
    void ChooseGrid(QAction* item, QToolButton* button, std::int32_t columns, std::int32_t rows);
    /// Cuts the selection (the whole picture without one) under the names made from
    /// namePath, and tells in panel 0 what was written.
    void ExportSections(const TRect& selection, const std::string& namePath);

    TFormServices FServices;
    std::unique_ptr<TCommandWidgets> FCommandWidgets;

    std::unique_ptr<TBitmap> FSourceBitmap;
    std::string FPicturePath;
    std::int32_t FColumns = 0;
    std::int32_t FRows = 0;
    float FZoom = 0;
    bool FDragActive = false;
    bool FFirstMove = false;
    bool FHasSelection = false;
    std::int32_t FAnchorX = 0;
    std::int32_t FAnchorY = 0;
    std::int32_t FCornerX = 0;
    std::int32_t FCornerY = 0;
    TRect FImageSelection;
    TRect FViewSelection;
    TRecentFileList FRecentFiles;

    std::string FInitialDir;     // the open dialog's InitialDir
    bool FPictureShown = false;  // between an Open and a Close
    bool FShownOnce = false;
    bool FFilesWrittenShown = false;              // panel 0 tells what Save wrote
    int FWheelDelta = 0;                          // wheel turns short of a whole notch
    TOuterBoundsKeeper* FBoundsKeeper = nullptr;  // the window's outer bounds from the settings
    QActionGroup* FGridItems = nullptr;
    QButtonGroup* FGridButtons = nullptr;
    QWidget* FScrollContent = nullptr;
};
