// Memory of the real window showing a large picture zoomed in: the peak resident set from just
// before the picture is opened until it has been zoomed along the ladder, scrolled to its far
// corner and repainted, against the goal of the picture file's bytes plus 64 MB.
//
//   view_memory_probe --write FILE WIDTH HEIGHT BITS   writes a patterned bitmap file
//   view_memory_probe FILE PERCENT                     opens it, zooms to PERCENT, measures
//
// The second form prints one line and exits with 1 when the growth is over the goal. Run it
// on a display of its own (scripts/with-window-manager.sh); Linux only (/proc).
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "main_window/Main.h"
#include "main_window/PaintBox.h"
#include "platform/graphics/Bitmap.h"
#include "platform/os/RegIniFile.h"

namespace {

constexpr std::uintmax_t kAllowance = std::uintmax_t{64} << 20;

// A kB figure of /proc/self/status ("VmHWM", "VmRSS"), in bytes.
std::uintmax_t StatusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        if (name == key + ":") {
            std::uintmax_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        std::string rest;
        std::getline(status, rest);
    }
    return 0;
}

// Restarts the peak resident set at the current one, so start-up does not count.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

int Write(const std::string& file, int width, int height, int bits) {
    const TPixelFormat format = bits == 8    ? TPixelFormat::pf8bit
                                : bits == 32 ? TPixelFormat::pf32bit
                                             : TPixelFormat::pf24bit;
    TBitmap bitmap(width, height, format);
    if (bits == 8) {
        std::vector<TPaletteEntry> table(256);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            table[i] = TPaletteEntry{v, static_cast<std::uint8_t>(255 - v),
                                     static_cast<std::uint8_t>(v ^ 0x55), 0};
        }
        bitmap.SetColorTable(table);
    }
    const std::size_t rowBytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) / 8;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (std::size_t x = 0; x < rowBytes; ++x)
            row[x] = static_cast<std::uint8_t>((x / 7) ^ (static_cast<std::size_t>(y) / 5));
    }
    bitmap.SaveToFile(file);
    return 0;
}

class SilentDialogs : public TFormDialogs {
  public:
    std::optional<std::string> ExecuteOpenDialog(QWidget*, const std::string&,
                                                 const std::string&) override {
        return std::nullopt;
    }
    void ShowMessage(QWidget*, const std::string& text, const std::string&) override {
        std::cerr << "view_memory_probe: " << text << '\n';
    }
    void ShowError(QWidget*, const std::string& message) override {
        std::cerr << "view_memory_probe: " << message << '\n';
    }
};

int Probe(const std::string& file, int percent) {
    TFormServices services;
    services.Dialogs = std::make_unique<SilentDialogs>();
    services.OpenSettings = [] { return std::make_unique<TMemoryRegIniFile>(); };
    TMainForm form(std::move(services));
    form.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    ResetPeak();
    const std::uintmax_t before = StatusBytes("VmRSS");

    form.Guard([&] { form.OpenPicture(file); });
    QApplication::processEvents();
    // Along the ladder, as a user zooms in, each step painted.
    while (std::lround(form.Zoom() * 100) < percent) {
        const float was = form.Zoom();
        form.ZoomInExecute();
        QApplication::processEvents();
        if (form.Zoom() == was) break;
    }
    QScrollArea* scroll = form.Components().ScrollBox1;
    for (int value : {1, 2}) {
        scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum() * value /
                                                2);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() * value / 2);
        form.repaint();
        QApplication::processEvents();
    }
    const std::uintmax_t peak = StatusBytes("VmHWM");
    const std::uintmax_t fileBytes = std::filesystem::file_size(file);
    const std::uintmax_t growth = peak > before ? peak - before : 0;
    const std::uintmax_t goal = fileBytes + kAllowance;
    const long reached = std::lround(form.Zoom() * 100);
    std::cout << form.SourceBitmap().Width() << " x " << form.SourceBitmap().Height() << " at "
              << reached << " %: peak growth " << growth / (1 << 20) << " MB, picture file "
              << fileBytes / (1 << 20) << " MB, goal " << goal / (1 << 20) << " MB"
              << (growth <= goal ? "" : " (over)") << '\n';
    form.hide();
    return growth <= goal && reached == percent ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--write")
        return Write(argv[2], std::stoi(argv[3]), std::stoi(argv[4]), std::stoi(argv[5]));
    if (argc != 3) {
        std::cerr << "usage: view_memory_probe --write FILE WIDTH HEIGHT BITS\n"
                     "       view_memory_probe FILE PERCENT\n";
        return 2;
    }
    QApplication application(argc, argv);
    return Probe(argv[1], std::stoi(argv[2]));
}
