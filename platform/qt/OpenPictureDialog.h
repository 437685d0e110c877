// TOpenPictureDialog: the file-open dialog with a preview of the chosen picture.
#pragma once

#include <QFileDialog>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class TPicture;

/// Turns a filter of "description|patterns|description|patterns" pairs (patterns separated by
/// ";") into Qt name filters with the same descriptions, patterns and order. Each Qt filter is
/// the description followed by its patterns in parentheses, separated by spaces; the dialog
/// hides that added part, so the user sees the descriptions as written.
[[nodiscard]] std::vector<std::string> QtNameFilters(const std::string& filter);

/// A non-native QFileDialog (so a preview pane can sit beside the file list) that opens one
/// existing file. The preview loads the current file through the picture-format registry by
/// its extension and shows it scaled to fit with its size; files no registered class reads
/// show no preview. A picture that reports changes (an animation drawn by its painter) is
/// shown again after each; it is let go, and its painter stopped, when another file is chosen
/// or the dialog closes.
class TOpenPictureDialog : public QFileDialog {
    Q_OBJECT
  public:
    explicit TOpenPictureDialog(QWidget* parent = nullptr);
    ~TOpenPictureDialog() override;

    /// Sets the filter in the "description|patterns|..." form and chooses its first entry.
    void SetFilter(const std::string& filter);
    /// The folder the dialog starts in; empty for the default folder.
    void SetInitialDir(const std::string& folder);
    /// Runs the dialog; the chosen file, or std::nullopt when cancelled.
    [[nodiscard]] std::optional<std::string> Execute();

    /// Shows the preview of a file (empty string: none). Public so tests can drive it.
    void UpdatePreview(const QString& path);
    /// True when the preview pane currently shows a picture.
    [[nodiscard]] bool HasPreview() const;

    /// The side of the square the preview fits pictures into.
    static constexpr int kPreviewSize = 200;

    void done(int result) override;

  private:
    /// Draws the current picture into the preview pane again.
    void RefreshPreview();
    /// One redraw soon, however many changes arrive before it.
    void QueueRefresh();
    /// Lets go of the previewed picture.
    void StopPreview();

    QLabel* FPreview = nullptr;
    QLabel* FPreviewSize = nullptr;
    std::unique_ptr<TPicture> FPicture;
    bool FRefreshQueued = false;
};
