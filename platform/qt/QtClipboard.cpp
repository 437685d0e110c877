// Clipboard data through QClipboard and QMimeData; bitmaps encoded ahead on a worker thread.
#include "platform/qt/QtClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QIODevice>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/graphics/Bitmap.h"
#include "platform/io/Stream.h"
#include "platform/qt/QtImage.h"

namespace {

const QString kBmpType = QStringLiteral("image/bmp");
const QString kPngType = QStringLiteral("image/png");
// Qt's own in-process image type.
const QString kQtImageType = QStringLiteral("application/x-qt-image");
// zlib level 1: a large picture's PNG is ready in a fraction of the default level's time,
// and is still much smaller than its bitmap. (Qt maps quality q to level (100 - q) * 9 / 91.)
constexpr int kPngQuality = 80;

// A stream that appends to a byte array and fails every write once stop is set, so an
// encoder that is no longer wanted ends at its next write.
class TByteArrayStream : public TStream {
  public:
    TByteArrayStream(QByteArray& bytes, const std::atomic<bool>& stop)
        : FBytes(bytes), FStop(stop) {}

    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        if (FStop || count <= 0) return 0;
        const auto end = FPosition + count;
        if (end > FBytes.size()) FBytes.resize(end);
        std::memcpy(FBytes.data() + FPosition, buffer, static_cast<std::size_t>(count));
        FPosition = end;
        return count;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                                  : origin == TSeekOrigin::soCurrent ? FPosition
                                                                     : FBytes.size();
        FPosition = std::max<std::int64_t>(0, base + offset);
        return FPosition;
    }
    [[nodiscard]] std::int64_t Size() override { return FBytes.size(); }

  private:
    QByteArray& FBytes;
    const std::atomic<bool>& FStop;
    std::int64_t FPosition = 0;
};

// The same for Qt's image writers.
class TByteArrayDevice : public QIODevice {
  public:
    TByteArrayDevice(QByteArray& bytes, const std::atomic<bool>& stop)
        : FBytes(bytes), FStop(stop) {
        open(QIODevice::WriteOnly);
    }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 count) override {
        if (FStop) return -1;
        FBytes.append(data, count);
        return count;
    }

  private:
    QByteArray& FBytes;
    const std::atomic<bool>& FStop;
};

// A copy of a bitmap with its encodings for other programs, made on a worker thread. The
// worker writes each encoding into an array of its own and hands it over under the lock; the
// event loop only ever takes a finished array (QByteArray shares it: no copy of the bytes).
class TBitmapEncoding {
  public:
    explicit TBitmapEncoding(const TBitmap& bitmap) {
        FBitmap.Assign(&bitmap);
        FWorker = std::thread([this] { Encode(); });
    }
    /// Stops an encoder still at work (at its next write) and waits for it.
    ~TBitmapEncoding() {
        FStop = true;
        FWorker.join();
    }
    TBitmapEncoding(const TBitmapEncoding&) = delete;
    TBitmapEncoding& operator=(const TBitmapEncoding&) = delete;

    [[nodiscard]] const TBitmap& Bitmap() const noexcept { return FBitmap; }
    /// The finished encodings, cheapest first.
    [[nodiscard]] QStringList Ready() const {
        const std::lock_guard<std::mutex> lock(FMutex);
        QStringList types;
        if (FBmpReady) types << kBmpType;
        if (FPngReady) types << kPngType;
        return types;
    }
    /// The bytes of a finished encoding; empty while it is not.
    [[nodiscard]] QByteArray Bytes(const QString& type) const {
        const std::lock_guard<std::mutex> lock(FMutex);
        return type == kBmpType ? FBmp : type == kPngType ? FPng : QByteArray();
    }

  private:
    void Encode() noexcept {
        try {
            QByteArray bmp;
            TByteArrayStream stream(bmp, FStop);
            FBitmap.SaveToStream(stream);
            if (FStop) return;
            {
                const std::lock_guard<std::mutex> lock(FMutex);
                FBmp = std::move(bmp);
                FBmpReady = true;
            }
            QByteArray png;
            {
                const QImage image = ImageFromBitmap(FBitmap);
                TByteArrayDevice device(png, FStop);
                QImageWriter writer(&device, "png");
                writer.setQuality(kPngQuality);
                if (!writer.write(image) || FStop) return;
            }
            const std::lock_guard<std::mutex> lock(FMutex);
            FPng = std::move(png);
            FPngReady = true;
        } catch (...) {
            // An encoding that failed (no memory, a write stopped) is simply not offered.
        }
    }

    // Read by the worker and by the event loop at once; written by neither after the start.
    TBitmap FBitmap;
    mutable std::mutex FMutex;
    QByteArray FBmp;
    QByteArray FPng;
    bool FBmpReady = false;
    bool FPngReady = false;
    std::atomic<bool> FStop = false;
    std::thread FWorker;
};

// The clipboard's data object for a bitmap: the encodings that are ready, and the named
// formats of the same clipboard session beside them.
class TBitmapMimeData : public QMimeData {
  public:
    explicit TBitmapMimeData(std::shared_ptr<const TBitmapEncoding> encoding)
        : FEncoding(std::move(encoding)) {}

    [[nodiscard]] const std::shared_ptr<const TBitmapEncoding>& Encoding() const noexcept {
        return FEncoding;
    }

    [[nodiscard]] QStringList formats() const override {
        QStringList types = FEncoding->Ready();
#ifdef Q_OS_WIN
        // The desktop's own bitmap formats come from Qt's image type, converted when asked.
        types << kQtImageType;
#endif
        // Not Qt's image type elsewhere: listed, it makes Qt offer every image format it can
        // write, and encode the one asked for on the event loop.
        types += QMimeData::formats();
        return types;
    }

  protected:
    [[nodiscard]] QVariant retrieveData(const QString& type, QMetaType metaType) const override {
        // Within this program (QClipboard::image) the picture itself, converted when asked.
        if (type == kQtImageType) return ImageFromBitmap(FEncoding->Bitmap());
        // An encoding that is not ready is not offered either, so only a caller that never
        // asked what is offered gets nothing.
        if (type == kBmpType || type == kPngType) return FEncoding->Bytes(type);
        return QMimeData::retrieveData(type, metaType);
    }

  private:
    std::shared_ptr<const TBitmapEncoding> FEncoding;
};

const TBitmapMimeData* HeldBitmap() {
    return dynamic_cast<const TBitmapMimeData*>(QGuiApplication::clipboard()->mimeData());
}

}  // namespace

// Puts bitmaps and named byte formats on the system clipboard and reads them back, keeping no
// clipboard state in this file. Both setters take the same path: BeginAdding decides whether to
// start afresh, StartMimeData builds a data object with or without the formats already held, the
// new format is added, and the clipboard takes the whole object. The readers ask the clipboard
// again on every call, so they also see what other programs put there.
TQtClipboard::TQtClipboard() = default;
TQtClipboard::~TQtClipboard() = default;

void TQtClipboard::Clear() { QGuiApplication::clipboard()->clear(); }

bool TQtClipboard::HasFormat(TClipboardFormat format) const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr) return false;
    if (format == CF_BITMAP || format == CF_DIB) return HeldBitmap() != nullptr || data->hasImage();
    const std::string type = MimeType(format);
    return !type.empty() && data->hasFormat(QString::fromStdString(type));
}

void TQtClipboard::SetBitmap(const TBitmap& bitmap) {
    const bool empty = BeginAdding();
    auto mime = std::make_unique<TBitmapMimeData>(std::make_shared<TBitmapEncoding>(bitmap));
    const QMimeData* held = QGuiApplication::clipboard()->mimeData();
    // Adding to this session's named formats; the bitmap replaces any other image.
    if (!empty && held != nullptr)
        for (const QString& type : held->formats())
            if (type.startsWith(QStringLiteral("application/x-parcellon")))
                mime->setData(type, held->data(type));
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

std::unique_ptr<TBitmap> TQtClipboard::GetBitmap() const {
    if (const TBitmapMimeData* held = HeldBitmap()) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->Assign(&held->Encoding()->Bitmap());
        return bitmap;
    }
    const QImage image = QGuiApplication::clipboard()->image();
    return BitmapFromImage(image);
}

std::vector<std::string> TQtClipboard::BitmapTypes() {
    return {kBmpType.toStdString(), kPngType.toStdString()};
}

bool TQtClipboard::BitmapEncoded() {
    const TBitmapMimeData* held = HeldBitmap();
    return held != nullptr && held->Encoding()->Ready().size() == 2;
}

std::string TQtClipboard::MimeType(TClipboardFormat format) const {
    const std::string name = FormatName(format);
    // An unnamed format gives an empty type, which HasFormat, SetData and GetData each test for.
    // The prefix must stay the same as the one StartMimeData filters by, or earlier formats would
    // be lost when another is added.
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
    const QMimeData* held = QGuiApplication::clipboard()->mimeData();
    if (empty || held == nullptr) return std::make_unique<QMimeData>();
    // Adding to what this session put there: the system clipboard takes one data object, so
    // the formats already on it move into the new one. A bitmap of ours is taken over with
    // its encodings.
    std::unique_ptr<QMimeData> mime;
    if (const TBitmapMimeData* bitmap = HeldBitmap())
        mime = std::make_unique<TBitmapMimeData>(bitmap->Encoding());
    else
        mime = std::make_unique<QMimeData>();
    if (HeldBitmap() == nullptr && held->hasImage()) mime->setImageData(held->imageData());
    for (const QString& type : held->formats())
        if (type.startsWith(QStringLiteral("application/x-parcellon")))
            mime->setData(type, held->data(type));
    return mime;
}

std::vector<std::uint8_t> TQtClipboard::GetData(TClipboardFormat format) const {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const std::string type = MimeType(format);
    // An empty result can mean no data, an unnamed format or a stored value of zero bytes;
    // HasFormat tells these apart.
    if (mime == nullptr || type.empty()) return {};
    const QByteArray bytes = mime->data(QString::fromStdString(type));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}
