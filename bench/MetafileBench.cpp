// Drawing the shared EMF files with our record player at 96 and 300 pixels an inch: time per
// file, megapixels a second, and the peak memory of a drawing beside the drawing surface plus
// the file. Goal: a typical chart (the emf/ files) at 96 pixels an inch in under 10 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/formats/metafile/Metafile.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

std::string TestDataDir() { return PARCELLON_TESTDATA_DIR; }

/// The peak resident memory since the last reset, in bytes (Linux: VmHWM, reset through
/// clear_refs); 0 where the system does not tell.
std::int64_t ReadStatus(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size())) * 1024;
    return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void DrawFile(benchmark::State& state, const std::string& path, std::int32_t dpi) {
    TMetafile metafile;
    metafile.LoadFromFile(path);
    metafile.SetPixelsPerInch(dpi);
    metafile.SetMaxDrawPixels(std::int64_t{256} << 20);
    const std::int32_t width = metafile.Width();
    const std::int32_t height = metafile.Height();
    std::int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t before = ReadStatus("VmRSS:");
        ResetPeak();
        state.ResumeTiming();
        TBitmap canvas(width, height, TPixelFormat::pf24bit);
        canvas.Canvas().Brush.Color = clWhite;
        canvas.Canvas().FillRect(Rect(0, 0, width, height));
        canvas.Canvas().Draw(0, 0, metafile);
        benchmark::DoNotOptimize(canvas.ScanLine(0));
        state.PauseTiming();
        peak = std::max(peak, ReadStatus("VmHWM:") - before);
        state.ResumeTiming();
    }
    const double pixels = static_cast<double>(width) * height;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
    state.counters["MP/s"] = benchmark::Counter(
        pixels / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pixels"] = pixels;
    // The canvas (24 bits) and the player's surface (32 bits) are the drawing's own memory.
    state.counters["surface+file_MB"] =
        (pixels * 7 + static_cast<double>(std::filesystem::file_size(path))) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}

void RegisterAll() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(TestDataDir() + "/metafile/emf"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const std::int32_t dpi : {96, 300}) {
        for (const auto& file : files) {
            const std::string name =
                "Draw/" + file.filename().string() + "/dpi:" + std::to_string(dpi);
            benchmark::RegisterBenchmark(name.c_str(), [file, dpi](benchmark::State& state) {
                DrawFile(state, file.string(), dpi);
            })->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
