// Tile export speed and memory: cutting a 24-bit bitmap file of 6, 24 (6000 x 4000) and 96
// megapixels into 2 x 3 section files, each beside the floor of reading the same file and
// writing the same bitmap bytes without processing. The time has to grow linearly with the
// pixels: x_floor should stay the same at every size.
//
// Time: wall-clock per run (files in the page cache, written to a temporary folder).
// Memory (Linux): each variant also runs once in a fresh child process (this program started
// again with --peak-child), which reports the peak resident set of its own address space
// (VmHWM in /proc/self/status; getrusage would also count the parent's peak, which the
// kernel carries over at exec). That peak minus the peak of a child that only starts and
// exits is reported as peak_MiB, and as a multiple of the picture's pixel bytes as
// peak_x_pixels. x_floor is the export's time per run over the floor's, x_durable_floor over
// the durable floor's (each file synced as the export syncs it). A fresh process per
// measurement keeps freed-but-kept heap memory of earlier runs out of the figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cutter/SectionLayout.h"
#include "cutter/TileExport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/FileNames.h"
#include "platform/io/Stream.h"
#include "platform/os/HeapTuning.h"

#ifdef __linux__
#include <fcntl.h>
#include <spawn.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
extern char** environ;
#endif

namespace {

// The picture sizes, in megapixels, at 3 : 2; 24 is the 6000 x 4000 photograph.
constexpr std::array<std::int64_t, 3> kMegapixels{6, 24, 96};
constexpr std::int64_t kDefaultMegapixels = 24;

struct TSize {
    std::int32_t Width;
    std::int32_t Height;
};

TSize SizeOf(std::int64_t megapixels) {
    // 6 MP is 3000 x 2000; every size keeps that shape.
    const auto scale = static_cast<std::int32_t>(megapixels == 6 ? 1 : megapixels == 24 ? 2 : 4);
    return {3000 * scale, 2000 * scale};
}
constexpr std::int32_t kColumns = 2;
constexpr std::int32_t kRows = 3;
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;

void PutU16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
    PutU16(p, v & 0xFFFFu);
    PutU16(p + 2, v >> 16);
}

// File header and 40-byte info header of an uncompressed bottom-up 24-bit bitmap file.
std::array<std::uint8_t, kHeaderBytes> Header24(std::int32_t width, std::int32_t height) {
    std::array<std::uint8_t, kHeaderBytes> h{};
    const auto imageBytes =
        static_cast<std::uint32_t>(RowBytes(width, 24) * static_cast<std::size_t>(height));
    h[0] = 'B';
    h[1] = 'M';
    PutU32(&h[2], static_cast<std::uint32_t>(kHeaderBytes) + imageBytes);
    PutU32(&h[10], static_cast<std::uint32_t>(kHeaderBytes));
    PutU32(&h[14], static_cast<std::uint32_t>(kInfoHeaderBytes));
    PutU32(&h[18], static_cast<std::uint32_t>(width));
    PutU32(&h[22], static_cast<std::uint32_t>(height));
    PutU16(&h[26], 1);
    PutU16(&h[28], 24);
    PutU32(&h[34], imageBytes);
    return h;
}

// The input picture, written row by row (bottom-up) so the generator itself stays small.
void WriteInput(const std::string& fileName, TSize size) {
    const std::int32_t width = size.Width;
    const std::int32_t height = size.Height;
    TFileStream out(fileName, TFileMode::fmCreate);
    const auto header = Header24(width, height);
    out.WriteBuffer(header.data(), static_cast<std::int64_t>(header.size()));
    std::vector<std::uint8_t> row(RowBytes(width, 24));
    for (std::int32_t fileRow = 0; fileRow < height; ++fileRow) {
        const std::int32_t y = height - 1 - fileRow;
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = row.data() + 3 * static_cast<std::size_t>(x);
            p[0] = static_cast<std::uint8_t>(x * 7 + y);
            p[1] = static_cast<std::uint8_t>(y * 3);
            p[2] = static_cast<std::uint8_t>((x ^ y) >> 2);
        }
        out.WriteBuffer(row.data(), static_cast<std::int64_t>(row.size()));
    }
    out.Flush();
}

// What is measured: the export as the cutter runs it, load included, the picture freed as
// soon as the export has read it.
void CutWithExport(const std::string& input, const std::string& folder) {
    auto picture = std::make_unique<TBitmap>();
    picture->LoadFromFile(input);
    TTileExportHooks hooks;
    hooks.OnPictureRead = [&picture] { picture.reset(); };
    ExportTiles(*picture, Rect(0, 0, picture->Width(), picture->Height()), kColumns, kRows,
                Utf8FromPath(PathFromUtf8(folder) / "picture.bmp"), hooks);
}

// The floor: the file read into one buffer, then each section file written as its header and
// its rows' bytes straight from that buffer, gathered into as few system calls as the system
// allows, so the floor is the cost of the copies and nothing else. The durable floor makes
// each file durable as the export's safe replace does (and bench/CutFloor.c): written under a
// temporary name, synced, renamed over its target, the folder synced.
void CutFloor(const std::string& input, const std::string& folder, bool durable) {
    TFileStream in(input, TFileMode::fmOpenRead);
    const std::int64_t size = in.Size();
    // The picture's size from its header (little-endian width and height).
    std::array<std::uint8_t, kHeaderBytes> head{};
    in.ReadBuffer(head.data(), static_cast<std::int64_t>(head.size()));
    in.Seek(0, TSeekOrigin::soBeginning);
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(head[at] | head[at + 1] << 8 | head[at + 2] << 16 |
                                         head[at + 3] << 24);
    };
    const std::int32_t width = u32(18);
    const std::int32_t height = u32(22);
    const auto bytes =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
    in.ReadBuffer(bytes.get(), size);
    const std::size_t stride = RowBytes(width, 24);
    for (const TSection& section : LayoutSections(Rect(0, 0, width, height), kColumns, kRows)) {
        const std::string name = SectionFileName(Utf8FromPath(PathFromUtf8(folder) / "floor.bmp"),
                                                 section.Number, "bmp");
        const auto header = Header24(section.Width(), section.Height());
        // Section widths of this grid are multiples of four, so the rows need no padding.
        const auto rowBytes = 3 * static_cast<std::size_t>(section.Width());
        auto rowAt = [&](std::int32_t y) {
            return bytes.get() + kHeaderBytes + static_cast<std::size_t>(height - 1 - y) * stride +
                   3 * static_cast<std::size_t>(section.Source.Left);
        };
#ifdef __linux__
        const std::string written = durable ? name + ".floor.tmp" : name;
        const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) throw std::runtime_error("cannot create " + name);
        std::vector<iovec> pieces;
        pieces.push_back({const_cast<std::uint8_t*>(header.data()), header.size()});
        for (std::int32_t y = section.Source.Bottom - 1; y >= section.Source.Top; --y)
            pieces.push_back({rowAt(y), rowBytes});
        for (std::size_t first = 0; first < pieces.size(); first += IOV_MAX) {
            const std::size_t count = std::min<std::size_t>(IOV_MAX, pieces.size() - first);
            std::size_t expected = 0;
            for (std::size_t i = first; i < first + count; ++i) expected += pieces[i].iov_len;
            if (::writev(fd, &pieces[first], static_cast<int>(count)) !=
                static_cast<ssize_t>(expected))
                throw std::runtime_error("short write to " + name);
        }
        if (durable && ::fsync(fd) != 0) throw std::runtime_error("cannot sync " + name);
        ::close(fd);
        if (durable) {
            if (::rename(written.c_str(), name.c_str()) != 0)
                throw std::runtime_error("cannot rename " + written);
            const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            if (folderFd < 0 || ::fsync(folderFd) != 0)
                throw std::runtime_error("cannot sync " + folder);
            ::close(folderFd);
        }
#else
        TFileStream out(name, TFileMode::fmCreate);
        out.WriteBuffer(header.data(), static_cast<std::int64_t>(header.size()));
        for (std::int32_t y = section.Source.Bottom - 1; y >= section.Source.Top; --y)
            out.WriteBuffer(rowAt(y), static_cast<std::int64_t>(rowBytes));
        out.Flush();
#endif
    }
}

struct Workspace {
    std::filesystem::path Folder;
    std::map<std::int64_t, std::string> Inputs;  // by megapixels
    std::string Self;
    std::map<std::string, double> PeakMiB;        // by variant and size, measured once
    std::map<std::int64_t, double> FloorSeconds;  // per run, from the floor of that size
    std::map<std::int64_t, double> DurableFloorSeconds;
};

Workspace& TheWorkspace() {
    static Workspace workspace;
    return workspace;
}

void RunVariant(const std::string& variant, const std::string& input, const std::string& folder) {
    if (variant == "export") CutWithExport(input, folder);
    if (variant == "floor") CutFloor(input, folder, false);
}

#ifdef __linux__
// The peak resident set of this process's address space, in KiB (0 when unknown).
long OwnPeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Peak resident set of a fresh child running the variant on input, in KiB (0 when it failed).
long ChildPeakKiB(const std::string& variant, const std::string& input) {
    Workspace& w = TheWorkspace();
    const std::filesystem::path folder = w.Folder / ("child-" + variant);
    std::filesystem::create_directories(folder);
    const std::filesystem::path report = folder / "peak.txt";
    std::vector<std::string> args{w.Self, "--peak-child",       variant,
                                  input,  Utf8FromPath(folder), Utf8FromPath(report)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, w.Self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    long kib = 0;
    std::ifstream(report) >> kib;
    return kib;
}
#endif

void ReportPeak(benchmark::State& state, const std::string& variant, std::int64_t megapixels) {
#ifdef __linux__
    Workspace& w = TheWorkspace();
    const std::string key = variant + "/" + std::to_string(megapixels);
    if (!w.PeakMiB.contains(key)) {
        const std::string& input = w.Inputs.at(megapixels);
        const long idle = ChildPeakKiB("idle", input);
        const long busy = ChildPeakKiB(variant, input);
        w.PeakMiB[key] = busy > 0 && idle > 0 ? static_cast<double>(busy - idle) / 1024.0 : -1;
    }
    const TSize size = SizeOf(megapixels);
    const double pixelMiB =
        static_cast<double>(RowBytes(size.Width, 24) * static_cast<std::size_t>(size.Height)) /
        (1024.0 * 1024.0);
    state.counters["peak_MiB"] = w.PeakMiB[key];
    state.counters["peak_x_pixels"] = w.PeakMiB[key] / pixelMiB;
#else
    (void)state;
    (void)variant;
    (void)megapixels;
#endif
}

// Wall-clock seconds per iteration of the loop that ran.
double SecondsPerRun(std::chrono::steady_clock::duration total, benchmark::State& state) {
    return std::chrono::duration<double>(total).count() /
           static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_Floor(benchmark::State& state) {
    Workspace& w = TheWorkspace();
    const std::int64_t megapixels = state.range(0);
    const std::string& input = w.Inputs.at(megapixels);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) CutFloor(input, Utf8FromPath(w.Folder), false);
    w.FloorSeconds[megapixels] = SecondsPerRun(std::chrono::steady_clock::now() - start, state);
    ReportPeak(state, "floor", megapixels);
}

void BM_DurableFloor(benchmark::State& state) {
    Workspace& w = TheWorkspace();
    const std::int64_t megapixels = state.range(0);
    const std::string& input = w.Inputs.at(megapixels);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) CutFloor(input, Utf8FromPath(w.Folder), true);
    w.DurableFloorSeconds[megapixels] =
        SecondsPerRun(std::chrono::steady_clock::now() - start, state);
}

// Registered after the floor of its size, so x_floor compares with the floor of the same run.
void BM_LoadAndExport(benchmark::State& state) {
    Workspace& w = TheWorkspace();
    const std::int64_t megapixels = state.range(0);
    const std::string& input = w.Inputs.at(megapixels);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) CutWithExport(input, Utf8FromPath(w.Folder));
    const double seconds = SecondsPerRun(std::chrono::steady_clock::now() - start, state);
    if (w.FloorSeconds[megapixels] > 0)
        state.counters["x_floor"] = seconds / w.FloorSeconds[megapixels];
    if (w.DurableFloorSeconds[megapixels] > 0)
        state.counters["x_durable_floor"] = seconds / w.DurableFloorSeconds[megapixels];
    state.counters["ms_per_MP"] = 1000.0 * seconds / static_cast<double>(megapixels);
    ReportPeak(state, "export", megapixels);
}

// The two halves of the measured run on their own, to see where time goes (6000 x 4000).
void BM_LoadOnly(benchmark::State& state) {
    const Workspace& w = TheWorkspace();
    for (auto _ : state) {
        TBitmap picture;
        picture.LoadFromFile(w.Inputs.at(kDefaultMegapixels));
        benchmark::DoNotOptimize(picture.Pixels().data());
    }
}

void BM_ExportOnly(benchmark::State& state) {
    const Workspace& w = TheWorkspace();
    TBitmap picture;
    picture.LoadFromFile(w.Inputs.at(kDefaultMegapixels));
    const std::string target = Utf8FromPath(w.Folder / "picture.bmp");
    for (auto _ : state)
        ExportTiles(picture, Rect(0, 0, picture.Width(), picture.Height()), kColumns, kRows,
                    target);
}

// Each size's floors, then its export.
void RegisterBenchmarks() {
    for (const std::int64_t megapixels : kMegapixels) {
        benchmark::RegisterBenchmark("BM_Floor", BM_Floor)
            ->Arg(megapixels)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(2.0);
        benchmark::RegisterBenchmark("BM_DurableFloor", BM_DurableFloor)
            ->Arg(megapixels)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(2.0);
        benchmark::RegisterBenchmark("BM_LoadAndExport", BM_LoadAndExport)
            ->Arg(megapixels)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(2.0);
    }
    benchmark::RegisterBenchmark("BM_LoadOnly", BM_LoadOnly)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("BM_ExportOnly", BM_ExportOnly)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--peak-child") == 0) {
        // As the command line starts: freed large blocks go back to the system at once.
        ReturnLargeBlocksToSystem();
        RunVariant(argv[2], argv[3], argv[4]);
#ifdef __linux__
        std::ofstream(argv[5]) << OwnPeakKiB() << '\n';
#endif
        return 0;
    }
    Workspace& w = TheWorkspace();
    w.Folder = std::filesystem::temp_directory_path() / ("parcellon-tile-bench-" + std::to_string(
#ifdef __linux__
                                                                                       getpid()
#else
                                                                                       0
#endif
                                                                                           ));
    std::filesystem::create_directories(w.Folder);
    for (const std::int64_t megapixels : kMegapixels)
        w.Inputs[megapixels] =
            Utf8FromPath(w.Folder / ("input-" + std::to_string(megapixels) + ".bmp"));
#ifdef __linux__
    w.Self = std::filesystem::read_symlink("/proc/self/exe").string();
#endif
    for (const auto& [megapixels, input] : w.Inputs) WriteInput(input, SizeOf(megapixels));
    RegisterBenchmarks();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(w.Folder, ignored);
    return 0;
}
