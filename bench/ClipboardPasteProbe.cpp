// Another program pasting what the real window copied: after Copy of a picture, xclip (a
// second X client) asks for the offered types and reads each image type in turn while the
// window's event loop goes on. Each read is checked against the picture (the bitmap through
// our reader, the PNG through Qt's), and the longest pause of the event loop during it is
// measured against the goal of 100 ms.
//
//   clipboard_paste_probe WIDTH HEIGHT BITS [--goal-ms N]
//
// Without --goal-ms the pauses are only printed (the window test checks what arrives; the
// machine may be shared). Run it on a display of its own (scripts/with-window-manager.sh).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main_window/Main.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/Stream.h"
#include "platform/os/RegIniFile.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtImage.h"

namespace {

class SilentDialogs : public TFormDialogs {
  public:
    std::optional<std::string> ExecuteOpenDialog(QWidget*, const std::string&,
                                                 const std::string&) override {
        return std::nullopt;
    }
    void ShowMessage(QWidget*, const std::string& text, const std::string&) override {
        std::cerr << "clipboard_paste_probe: " << text << '\n';
    }
    void ShowError(QWidget*, const std::string& message) override {
        std::cerr << "clipboard_paste_probe: " << message << '\n';
    }
};

std::unique_ptr<TBitmap> MakePicture(int width, int height, int bits) {
    auto bitmap = std::make_unique<TBitmap>(
        width, height, bits == 8 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    if (bits == 8) {
        std::vector<TPaletteEntry> table(256);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            table[i] = TPaletteEntry{static_cast<std::uint8_t>(255 - v), v,
                                     static_cast<std::uint8_t>(v * 7), 0};
        }
        bitmap->SetColorTable(table);
    }
    const int channels = bits == 8 ? 1 : 3;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < width * channels; ++x)
            row[x] = static_cast<std::uint8_t>((x * 13) ^ (y * 7) ^ (x * y >> 9));
    }
    return bitmap;
}

// Watches the event loop: the longest time between two ticks of a fast timer.
class LoopWatch {
  public:
    LoopWatch() {
        FTimer.setInterval(2);
        QObject::connect(&FTimer, &QTimer::timeout,
                         [this] { FLongest = std::max(FLongest, FSince.restart()); });
    }
    void Start() {
        FLongest = 0;
        FSince.start();
        FTimer.start();
    }
    qint64 Stop() {
        FTimer.stop();
        return std::max(FLongest, FSince.elapsed());
    }

  private:
    QTimer FTimer;
    QElapsedTimer FSince;
    qint64 FLongest = 0;
};

// Runs xclip for one type while the event loop serves the clipboard; what it pasted. Its
// output goes to a file, so that reading it costs this process's event loop nothing.
std::optional<QByteArray> Paste(const QString& type, qint64& longestPause, qint64& took) {
    const QString out = QDir::temp().filePath(
        QStringLiteral("clipboard_paste_probe_%1.out").arg(QCoreApplication::applicationPid()));
    LoopWatch watch;
    QProcess xclip;
    xclip.setStandardOutputFile(out);
    QElapsedTimer clock;
    clock.start();
    watch.Start();
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), type, QStringLiteral("-o")});
    while (xclip.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() > 120000) {
            xclip.kill();
            xclip.waitForFinished();
            QFile::remove(out);
            return std::nullopt;
        }
    }
    longestPause = watch.Stop();
    took = clock.elapsed();
    QFile file(out);
    const bool read = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = read ? file.readAll() : QByteArray();
    file.close();
    QFile::remove(out);
    if (!read || xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0) {
        std::cerr << "clipboard_paste_probe: xclip -t " << type.toStdString() << ": "
                  << xclip.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return bytes;
}

// Every how many pixels compared: all of a small picture, a grid of a large one.
int Step(const TBitmap& picture) {
    return static_cast<int>(
        std::max<std::int64_t>(1, std::int64_t{picture.Width()} * picture.Height() / 4'000'000));
}

bool SameAsBitmap(const QByteArray& bytes, const TBitmap& picture) {
    TMemoryStream stream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    TBitmap read;
    read.LoadFromStream(stream);
    if (read.Width() != picture.Width() || read.Height() != picture.Height() ||
        read.PixelFormat() != picture.PixelFormat())
        return false;
    const int step = Step(picture);
    for (int y = 0; y < picture.Height(); y += step)
        for (int x = 0; x < picture.Width(); x += step)
            if (read.GetPixelColor(x, y) != picture.GetPixelColor(x, y)) return false;
    return true;
}

bool SameAsPng(const QByteArray& bytes, const TBitmap& picture) {
    const QImage read = QImage::fromData(bytes, "PNG");
    if (read.size() != QSize(picture.Width(), picture.Height())) return false;
    const int step = Step(picture);
    for (int y = 0; y < picture.Height(); y += step)
        for (int x = 0; x < picture.Width(); x += step) {
            const TColor c = picture.GetPixelColor(x, y);
            if (read.pixel(x, y) != qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)) return false;
        }
    return true;
}

int Probe(int width, int height, int bits, std::optional<qint64> goalMs) {
    const std::unique_ptr<TBitmap> picture = MakePicture(width, height, bits);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("clipboard_paste_probe_" + std::to_string(QCoreApplication::applicationPid()) + ".bmp");
    picture->SaveToFile(file.string());

    TFormServices services;
    services.Dialogs = std::make_unique<SilentDialogs>();
    services.OpenSettings = [] { return std::make_unique<TMemoryRegIniFile>(); };
    TMainForm form(std::move(services));
    form.show();
    QCoreApplication::processEvents();
    form.Guard([&] { form.OpenPicture(file.string()); });
    std::filesystem::remove(file);

    QElapsedTimer clock;
    clock.start();
    LoopWatch copyWatch;
    copyWatch.Start();
    form.Components().CopyItem->trigger();
    while (!TQtClipboard::BitmapEncoded() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 copyPause = copyWatch.Stop();
    bool ok = TQtClipboard::BitmapEncoded();
    std::cout << width << " x " << height << " " << bits << "-bit: Copy, encodings ready after "
              << clock.elapsed() << " ms, longest event-loop pause " << copyPause << " ms\n";

    qint64 pause = 0;
    qint64 took = 0;
    const std::optional<QByteArray> targets = Paste(QStringLiteral("TARGETS"), pause, took);
    std::vector<std::string> offered;
    if (targets)
        for (const QByteArray& line : targets->split('\n'))
            if (line.startsWith("image/")) offered.push_back(line.toStdString());
    std::sort(offered.begin(), offered.end());
    std::vector<std::string> expected = TQtClipboard::BitmapTypes();
    std::sort(expected.begin(), expected.end());
    if (offered != expected) {
        std::cerr << "clipboard_paste_probe: offered image types differ:";
        for (const std::string& type : offered) std::cerr << ' ' << type;
        std::cerr << '\n';
        ok = false;
    }
    qint64 longest = std::max(copyPause, pause);
    for (const std::string& type : offered) {
        const std::optional<QByteArray> bytes = Paste(QString::fromStdString(type), pause, took);
        const bool same = bytes && (type == "image/bmp" ? SameAsBitmap(*bytes, *picture)
                                                        : SameAsPng(*bytes, *picture));
        std::cout << "  " << type << ": " << (bytes ? bytes->size() : 0) << " bytes in " << took
                  << " ms, longest event-loop pause " << pause << " ms"
                  << (same ? "" : ", NOT the picture") << '\n';
        ok = ok && same;
        longest = std::max(longest, pause);
    }
    if (goalMs && longest > *goalMs) {
        std::cout << "  over the goal of " << *goalMs << " ms\n";
        ok = false;
    }
    form.hide();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 6 && std::string(argv[4]) == "--goal-ms")) {
        std::cerr << "usage: clipboard_paste_probe WIDTH HEIGHT BITS [--goal-ms N]\n";
        return 2;
    }
    QApplication application(argc, argv);
    // The check reads back pictures far larger than Qt's default reading limit.
    QImageReader::setAllocationLimit(0);
    std::optional<qint64> goal;
    if (argc == 6) goal = std::stoll(argv[5]);
    return Probe(std::stoi(argv[1]), std::stoi(argv[2]), std::stoi(argv[3]), goal);
}
