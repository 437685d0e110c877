// Clipboard data through QClipboard and QMimeData.
#include "platform/qt/QtClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "platform/Bitmap.h"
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
    QGuiApplication::clipboard()->setImage(ImageFromBitmap(bitmap));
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
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QString::fromStdString(type),
                  QByteArray(reinterpret_cast<const char*>(data.data()),
                             static_cast<qsizetype>(data.size())));
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

std::vector<std::uint8_t> TQtClipboard::GetData(TClipboardFormat format) const {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const std::string type = MimeType(format);
    if (mime == nullptr || type.empty()) return {};
    const QByteArray bytes = mime->data(QString::fromStdString(type));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}
