// The open dialog's filter conversion and its preview pane.
#include "platform/qt/OpenPictureDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"
#include "platform/qt/QtImage.h"

namespace {

// Empty parts are kept, which holds the description and pattern pairs of QtNameFilters in step:
// "a||b" gives "a", "" and "b". An empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// Draws the picture scaled to fit the preview square, never enlarged, over the pane's own
// background, so transparent pixels show what the pane shows around the picture.
QImage PreviewImage(TGraphic& graphic, int side, const QColor& background) {
    // Held in 64 bits so that the products with side below cannot overflow for very large
    // pictures.
    const std::int64_t w = graphic.Width();
    const std::int64_t h = graphic.Height();
    // The null image tells RefreshPreview that there is nothing to show.
    if (w <= 0 || h <= 0) return QImage();
    std::int64_t pw = w;
    std::int64_t ph = h;
    if (w > side || h > side) {
        // The longer edge becomes side and the other follows in proportion: with side 200, 800 x
        // 600 becomes 200 x 150. The minimum of 1 keeps thin pictures drawable, as 1000 x 2 would
        // otherwise round down to a height of 0.
        if (w >= h) {
            pw = side;
            ph = std::max<std::int64_t>(1, h * side / w);
        } else {
            ph = side;
            pw = std::max<std::int64_t>(1, w * side / h);
        }
    }
    TBitmap canvasBitmap(static_cast<std::int32_t>(pw), static_cast<std::int32_t>(ph),
                         TPixelFormat::pf24bit);
    canvasBitmap.Canvas().Brush.Color = RGBColor(static_cast<std::uint8_t>(background.red()),
                                                 static_cast<std::uint8_t>(background.green()),
                                                 static_cast<std::uint8_t>(background.blue()));
    canvasBitmap.Canvas().FillRect(Rect(0, 0, canvasBitmap.Width(), canvasBitmap.Height()));
    canvasBitmap.Canvas().StretchDraw(Rect(0, 0, canvasBitmap.Width(), canvasBitmap.Height()),
                                      graphic);
    return ImageFromBitmap(canvasBitmap);
}

}  // namespace

std::vector<std::string> QtNameFilters(const std::string& filter) {
    std::vector<std::string> result;
    const std::vector<std::string> parts = Split(filter, '|');
    // Only complete pairs count, so a description without patterns, or the empty part after a
    // closing "|", is dropped. "Images|*.bmp;*.png|" gives the single entry "Images (*.bmp
    // *.png)".
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        for (const std::string& pattern : Split(parts[i + 1], ';')) {
            if (pattern.empty()) continue;
            if (!patterns.empty()) patterns += ' ';
            patterns += pattern;
        }
        result.push_back(parts[i] + " (" + patterns + ")");
    }
    return result;
}

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent) : QFileDialog(parent) {
    // Set before layout() is used below, since the grid that receives the pane belongs to Qt's own
    // dialog.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, true);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);

    auto* pane = new QWidget(this);
    auto* column = new QVBoxLayout(pane);
    FPreview = new QLabel(pane);
    FPreview->setObjectName(QStringLiteral("PreviewImage"));
    // The fixed size keeps the dialog's layout still while previews of different shapes come and
    // go.
    FPreview->setFixedSize(kPreviewSize + 4, kPreviewSize + 4);
    FPreview->setAlignment(Qt::AlignCenter);
    FPreview->setFrameShape(QFrame::StyledPanel);
    FPreviewSize = new QLabel(pane);
    FPreviewSize->setAlignment(Qt::AlignCenter);
    column->addWidget(FPreview);
    column->addWidget(FPreviewSize);
    column->addStretch();
    // The pane goes into a new last column and spans all existing rows, beside the file list and
    // its controls.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);

    // This signal follows the highlighted file, so the preview changes before anything is
    // accepted.
    connect(this, &QFileDialog::currentChanged, this, &TOpenPictureDialog::UpdatePreview);
}

TOpenPictureDialog::~TOpenPictureDialog() { StopPreview(); }

void TOpenPictureDialog::SetFilter(const std::string& filter) {
    QStringList filters;
    for (const std::string& f : QtNameFilters(filter)) filters << QString::fromStdString(f);
    setNameFilters(filters);
    if (!filters.isEmpty()) selectNameFilter(filters.front());
}

void TOpenPictureDialog::SetInitialDir(const std::string& folder) {
    if (!folder.empty()) setDirectory(QString::fromStdString(folder));
}

std::optional<std::string> TOpenPictureDialog::Execute() {
    if (exec() != QDialog::Accepted || selectedFiles().isEmpty()) return std::nullopt;
    return selectedFiles().front().toStdString();
}

// The old picture goes first, so whatever fails below leaves an empty pane and not the previous
// file's preview.
void TOpenPictureDialog::UpdatePreview(const QString& path) {
    StopPreview();
    FPreview->clear();
    FPreviewSize->clear();
    if (path.isEmpty()) return;
    // A preview is a courtesy: a file no class reads, or reads only in part, shows none.
    try {
        auto picture = std::make_unique<TPicture>();
        picture->LoadFromFile(path.toStdString());
        if (picture->Graphic() == nullptr) return;
        // Set before the first drawing, so changes reported during it are seen. The handler
        // captures this, which is why StopPreview must detach it before the picture goes.
        picture->Graphic()->OnChange = [this](TObject*) { QueueRefresh(); };
        // RefreshPreview works on FPicture, so the picture must be stored before the call.
        FPicture = std::move(picture);
        RefreshPreview();
        // RefreshPreview lets go of a picture it cannot draw, so the pointer has to be tested
        // again.
        if (FPicture != nullptr)
            FPreviewSize->setText(
                QStringLiteral("%1 x %2").arg(FPicture->Width()).arg(FPicture->Height()));
    } catch (const std::exception&) {
        StopPreview();
        FPreview->clear();
        FPreviewSize->clear();
    }
}

// Accepting and cancelling both end here, so the painter does not run on behind a closed dialog.
void TOpenPictureDialog::done(int result) {
    StopPreview();
    QFileDialog::done(result);
}

// Also reached from a queued call, by which time the picture may be gone or replaced; it draws
// whichever is current.
void TOpenPictureDialog::RefreshPreview() {
    if (FPicture == nullptr || FPicture->Graphic() == nullptr) return;
    try {
        const QImage image = PreviewImage(*FPicture->Graphic(), kPreviewSize,
                                          FPreview->palette().color(FPreview->backgroundRole()));
        if (image.isNull()) {
            StopPreview();
            FPreview->clear();
            return;
        }
        FPreview->setPixmap(QPixmap::fromImage(image));
    } catch (const std::exception&) {
        StopPreview();
        FPreview->clear();
        FPreviewSize->clear();
    }
}

void TOpenPictureDialog::QueueRefresh() {
    // Changes arrive while the picture draws itself; the redraw waits for the event loop.
    if (FRefreshQueued) return;
    FRefreshQueued = true;
    // With this as the context object, Qt drops a pending call when the dialog is destroyed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before drawing, so a change reported during the redraw can queue the next
            // one; cleared afterwards, that change would be lost and an animation could stall.
            FRefreshQueued = false;
            RefreshPreview();
        },
        Qt::QueuedConnection);
}

void TOpenPictureDialog::StopPreview() {
    if (FPicture == nullptr) return;
    // Taken out first: letting go of an animation runs its painter's last calls, which must
    // find no preview to redraw.
    std::unique_ptr<TPicture> picture = std::move(FPicture);
    // Detached before the release, or the painter's last calls would still queue a refresh through
    // the captured dialog.
    if (picture->Graphic() != nullptr) picture->Graphic()->OnChange = nullptr;
    picture.reset();
}

// Judged by the pixmap on the label, not by FPicture, so a picture that loaded but could not be
// drawn does not count.
bool TOpenPictureDialog::HasPreview() const { return !FPreview->pixmap().isNull(); }
