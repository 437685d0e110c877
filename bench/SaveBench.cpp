// The window's Save on a 6000 x 4000 24-bit picture cut into 2 x 3 sections: bitmap and GIF
// files (the whole export), beside the bitmap-only export, in one run. The picture is held in
// memory as the window holds it; files go to a temporary folder. Every file reaches the disk
// before it is put in place, so on a disk the figures include the disk's time; with
// TMPDIR=/dev/shm (memory, where a sync costs nothing) they show the export's own.
//
// x_bmp_only on the full run is its time over the bitmap-only run's. The GIF half is also
// measured on its own, split into its steps, to show where the time goes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cutter/SectionLayout.h"
#include "cutter/TileExport.h"
#include "gif/model/GIFImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/FileNames.h"
#include "platform/io/Stream.h"
#include "tests/support/GiflibOracle.h"

namespace {

constexpr std::int32_t kWidth = 6000;
constexpr std::int32_t kHeight = 4000;
constexpr std::int32_t kColumns = 2;
constexpr std::int32_t kRows = 3;

// A photograph at its own resolution (harvesters.gif through its palette), repeated mirrored
// over the picture so that every section holds photographic detail rather than smooth ramps.
std::unique_ptr<TBitmap> MakePicture() {
    const oracle::DecodedGif gif =
        oracle::GiflibDecodeFile(std::string(PARCELLON_TESTDATA_DIR) + "/gif/harvesters.gif");
    const oracle::DecodedFrame& frame = gif.Frames.at(0);
    const auto& colors = frame.LocalColors.empty() ? gif.GlobalColors : frame.LocalColors;
    auto picture = std::make_unique<TBitmap>(kWidth, kHeight, TPixelFormat::pf24bit);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        const int tileY = y / frame.Height;
        int sy = y % frame.Height;
        if (tileY % 2 == 1) sy = frame.Height - 1 - sy;
        std::uint8_t* row = picture->ScanLine(y);
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const int tileX = x / frame.Width;
            int sx = x % frame.Width;
            if (tileX % 2 == 1) sx = frame.Width - 1 - sx;
            const auto& rgb = colors.at(
                frame.Indices[static_cast<std::size_t>(sy) * static_cast<std::size_t>(frame.Width) +
                              static_cast<std::size_t>(sx)]);
            // Device-independent rows are blue, green, red.
            row[3 * x] = rgb[2];
            row[3 * x + 1] = rgb[1];
            row[3 * x + 2] = rgb[0];
        }
    }
    return picture;
}

struct Workspace {
    std::unique_ptr<TBitmap> Picture;
    std::filesystem::path Folder;
    double BmpOnlySeconds = 0;
};

Workspace& TheWorkspace() {
    static Workspace w = [] {
        Workspace made;
        made.Picture = MakePicture();
        made.Folder = std::filesystem::temp_directory_path() /
                      ("parcellon-save-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(made.Folder);
        return made;
    }();
    return w;
}

std::string PicturePath(const std::string& stem) {
    return Utf8FromPath(TheWorkspace().Folder / (stem + ".bmp"));
}

// The bitmap half of the export alone, section by section as the export writes it.
void ExportBitmapsOnly(const TBitmap& picture, const std::string& picturePath) {
    for (const TSection& section : LayoutSections(Rect(0, 0, kWidth, kHeight), kColumns, kRows)) {
        const std::unique_ptr<TBitmap> bitmap = MakeSectionBitmap(picture, section.Source);
        WriteFileReplacing(SectionFileName(picturePath, section.Number, "bmp"),
                           [&](TStream& stream) { bitmap->SaveToStream(stream); });
    }
}

void BM_Save_BmpOnly(benchmark::State& state) {
    Workspace& w = TheWorkspace();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ExportBitmapsOnly(*w.Picture, PicturePath("bmponly"));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    w.BmpOnlySeconds = 0;
    state.counters["MP/s"] =
        benchmark::Counter(kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Save_BmpAndGif(benchmark::State& state) {
    Workspace& w = TheWorkspace();
    // The bitmap-only time of this very run, measured right before, for the ratio.
    double bmpOnly = 0;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ExportBitmapsOnly(*w.Picture, PicturePath("reference"));
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bmpOnly = i == 0 ? s : std::min(bmpOnly, s);
    }
    double best = 0;
    bool first = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ExportTiles(*w.Picture, Rect(0, 0, kWidth, kHeight), kColumns, kRows, PicturePath("full"));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = first ? seconds : std::min(best, seconds);
        first = false;
    }
    state.counters["x_bmp_only"] = best / bmpOnly;
    state.counters["MP/s"] =
        benchmark::Counter(kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The GIF half alone, each step timed: Assign (reduction), CompactColorMaps, SaveToStream
// into memory, and the file write.
void BM_Save_GifHalfSteps(benchmark::State& state) {
    Workspace& w = TheWorkspace();
    const auto sections = LayoutSections(Rect(0, 0, kWidth, kHeight), kColumns, kRows);
    std::vector<std::unique_ptr<TBitmap>> bitmaps;
    for (const TSection& section : sections)
        bitmaps.push_back(MakeSectionBitmap(*w.Picture, section.Source));
    double assign = 0, compact = 0, encode = 0, write = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < sections.size(); ++i) {
            auto t0 = std::chrono::steady_clock::now();
            TGIFImage image;
            image.Assign(bitmaps[i].get());
            auto t1 = std::chrono::steady_clock::now();
            image.CompactColorMaps();
            auto t2 = std::chrono::steady_clock::now();
            TMemoryStream stream;
            image.SaveToStream(stream);
            auto t3 = std::chrono::steady_clock::now();
            stream.SaveToFile(SectionFileName(PicturePath("steps"), sections[i].Number, "gif"));
            auto t4 = std::chrono::steady_clock::now();
            assign += std::chrono::duration<double>(t1 - t0).count();
            compact += std::chrono::duration<double>(t2 - t1).count();
            encode += std::chrono::duration<double>(t3 - t2).count();
            write += std::chrono::duration<double>(t4 - t3).count();
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["assign_ms"] = 1000 * assign / n;
    state.counters["compact_ms"] = 1000 * compact / n;
    state.counters["save_ms"] = 1000 * encode / n;
    state.counters["write_ms"] = 1000 * write / n;
}

BENCHMARK(BM_Save_BmpOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_Save_BmpAndGif)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_Save_GifHalfSteps)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(TheWorkspace().Folder, ignored);
    return 0;
}
