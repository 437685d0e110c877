// The picture view of a 6000 x 4000 24-bit picture: the repaint of a window-sized part
// (1024 x 768) at every zoom of the ladder, through the real view widget, beside Qt's own
// nearest-neighbour drawImage from a picture converted once to a QImage (the peer, which needs
// a second full copy of the picture); one zoom step in the real window (resizing the view, the
// selection box and the ruler, and the repaint the event loop then makes); and one step of a
// selection drag. Goals: a repaint at most 2 ms at every zoom, a zoom step at most 50 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "main_window/ImageView.h"
#include "main_window/Main.h"
#include "main_window/PaintBox.h"
#include "platform/graphics/Bitmap.h"
#include "platform/os/RegIniFile.h"
#include "platform/qt/QtImage.h"

namespace {

constexpr int kPictureWidth = 6000;
constexpr int kPictureHeight = 4000;
constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768;

const TBitmap& Picture() {
    static const std::unique_ptr<TBitmap> picture = [] {
        auto bitmap =
            std::make_unique<TBitmap>(kPictureWidth, kPictureHeight, TPixelFormat::pf24bit);
        for (int y = 0; y < kPictureHeight; ++y) {
            std::uint8_t* row = bitmap->ScanLine(y);
            for (int x = 0; x < kPictureWidth; ++x) {
                row[3 * x] = static_cast<std::uint8_t>(x);
                row[3 * x + 1] = static_cast<std::uint8_t>(y);
                row[3 * x + 2] = static_cast<std::uint8_t>(x ^ y);
            }
        }
        return bitmap;
    }();
    return *picture;
}

// The visible part sits in the middle of the zoomed view, as after scrolling.
QRect VisiblePart(int percent) {
    const int w = kPictureWidth * percent / 100;
    const int h = kPictureHeight * percent / 100;
    return QRect((w - kViewWidth) / 2, (h - kViewHeight) / 2, kViewWidth, kViewHeight);
}

void BM_ImageViewRepaint(benchmark::State& state) {
    const int percent = static_cast<int>(state.range(0));
    TImageView view(nullptr);
    view.SetPicture(Picture());
    view.resize(kPictureWidth * percent / 100, kPictureHeight * percent / 100);
    const QRect visible = VisiblePart(percent);
    QImage target(kViewWidth, kViewHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        view.render(&target, QPoint(), QRegion(visible), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel("ours: region converted per paint");
}

void BM_QtDrawImagePeer(benchmark::State& state) {
    const int percent = static_cast<int>(state.range(0));
    static const QImage cached = ImageFromBitmap(Picture());
    const QRect visible = VisiblePart(percent);
    const double scale = percent / 100.0;
    QImage target(kViewWidth, kViewHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.translate(-visible.left(), -visible.top());
        painter.scale(scale, scale);
        painter.drawImage(0, 0, cached);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel("peer: cached full QImage, scaled drawImage");
}

// Dialogs that never open: the benchmark window must not block.
class SilentDialogs : public TFormDialogs {
  public:
    std::optional<std::string> ExecuteOpenDialog(QWidget*, const std::string&,
                                                 const std::string&) override {
        return std::nullopt;
    }
    void ShowMessage(QWidget*, const std::string&, const std::string&) override {}
    void ShowError(QWidget*, const std::string&) override {}
};

// The bench picture as a file, for the window to open.
class PictureFile {
  public:
    PictureFile() {
        TBitmap copy;
        copy.Assign(&Picture());
        copy.SaveToFile(FPath.string());
    }
    ~PictureFile() {
        std::error_code ignored;
        std::filesystem::remove(FPath, ignored);
    }
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;
    [[nodiscard]] std::string Path() const { return FPath.string(); }

  private:
    std::filesystem::path FPath = std::filesystem::temp_directory_path() / "view_repaint_bench.bmp";
};

std::unique_ptr<TMainForm> StartForm() {
    TFormServices services;
    services.Dialogs = std::make_unique<SilentDialogs>();
    services.OpenSettings = [] { return std::make_unique<TMemoryRegIniFile>(); };
    auto form = std::make_unique<TMainForm>(std::move(services));
    form->show();
    QApplication::processEvents();
    return form;
}

// One step of the zoom ladder in the real 640 x 480 window, from the step below to the
// argument (the largest zoom such a window allows is 300 %), with the ruler on and a
// selection, and the repaint the step causes. The way back is not timed.
void BM_ZoomStep(benchmark::State& state) {
    const int percent = static_cast<int>(state.range(0));
    const PictureFile file;
    const std::unique_ptr<TMainForm> form = StartForm();
    form->OpenPicture(file.Path());
    form->Components().rulers->trigger();
    QApplication::processEvents();
    form->SetZoom(percent);
    form->ZoomOutExecute();
    const int below = static_cast<int>(std::lround(form->Zoom() * 100));
    QApplication::processEvents();
    for (auto _ : state) {
        form->SetZoom(percent);
        QApplication::processEvents();
        state.PauseTiming();
        form->SetZoom(below);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    form->hide();
    state.SetLabel("ours: " + std::to_string(below) + " % to " + std::to_string(percent) + " %");
}

// One step of a selection drag in the real window at 300 %: the mouse move, the snap, and
// the repaint of what changed, as the event loop delivers it.
void BM_SelectionDragStep(benchmark::State& state) {
    const PictureFile file;
    const std::unique_ptr<TMainForm> owner = StartForm();
    TMainForm& form = *owner;
    form.OpenPicture(file.Path());
    form.SetZoom(300);
    form.Components().ScrollBox1->horizontalScrollBar()->setValue(6000);
    form.Components().ScrollBox1->verticalScrollBar()->setValue(4000);
    QApplication::processEvents();
    auto send = [&](QEvent::Type type, int x, int y, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(x, y), QPointF(x, y), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(form.Components().ScrollBox, &event);
    };
    send(QEvent::MouseButtonPress, 6050, 4050, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        ++step;
        send(QEvent::MouseMove, 6300 + step % 200, 4250 + step % 80, Qt::LeftButton);
        QApplication::processEvents();
    }
    send(QEvent::MouseButtonRelease, 6300, 4250, Qt::NoButton);
    form.hide();
    state.SetLabel("ours: 6000 x 4000 at 300 % in a 640 x 480 window");
}

// Every zoom of the ladder, in percent.
void LadderArgs(benchmark::internal::Benchmark* b) {
    for (int percent : {25, 50, 75, 100, 150, 200, 300, 400, 500, 600, 700, 800, 900, 1000})
        b->Arg(percent);
}

BENCHMARK(BM_ImageViewRepaint)->Apply(LadderArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtDrawImagePeer)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomStep)
    ->Arg(50)
    ->Arg(100)
    ->Arg(150)
    ->Arg(200)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionDragStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
