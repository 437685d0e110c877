// Clipboard data through QClipboard and QMimeData.
#include "platform/qt/QtClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "platform/graphics/Bitmap.h"
#include "platform/qt/QtImage.h"

TQtClipboard::TQtClipboard() = default;
TQtClipboard::~TQtClipboard() = default;

void TQtClipboard::Clear() { QGuiApplication::clipboard()->clear(); }

bool TQtClipboard::HasFormat(TClipboardFormat format) const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr) return false;
    if (format == CF_BITMAP || format == CF_DIB) return data->hasImage();
    const std::string type = MimeType(format);
    return !type.empty() && data->hasFormat(QString::fromStdString(type));
}

void TQtClipboard::SetBitmap(const TBitmap& bitmap) {
    auto mime = StartMimeData(BeginAdding());
    mime->setImageData(ImageFromBitmap(bitmap));
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

std::unique_ptr<TBitmap> TQtClipboard::GetBitmap() const {
    const QImage image = QGuiApplication::clipboard()->image();
    return BitmapFromImage(image);
}

std::string TQtClipboard::MimeType(TClipboardFormat format) const {
    const std::string name = FormatName(format);
    return name.empty() ? std::string{} : "application/x-parcellon;value=\"" + name + "\"";
}

void TQtClipboard::SetData(TClipboardFormat format, const std::vector<std::uint8_t>& data) {
    const std::string type = MimeType(format);
    if (type.empty()) return;
    auto mime = StartMimeData(BeginAdding());
    mime->setData(QString::fromStdString(type),
                  QByteArray(reinterpret_cast<const char*>(data.data()),
                             static_cast<qsizetype>(data.size())));
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

std::unique_ptr<QMimeData> TQtClipboard::StartMimeData(bool empty) {
    auto mime = std::make_unique<QMimeData>();
    const QMimeData* held = QGuiApplication::clipboard()->mimeData();
    if (empty || held == nullptr) return mime;
    // Adding to what this session put there: the system clipboard takes one data object, so
    // the formats already on it move into the new one.
    if (held->hasImage()) mime->setImageData(held->imageData());
    for (const QString& type : held->formats())
        if (type.startsWith(QStringLiteral("application/x-parcellon")))
            mime->setData(type, held->data(type));
    return mime;
}

std::vector<std::uint8_t> TQtClipboard::GetData(TClipboardFormat format) const {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const std::string type = MimeType(format);
    if (mime == nullptr || type.empty()) return {};
    const QByteArray bytes = mime->data(QString::fromStdString(type));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}
