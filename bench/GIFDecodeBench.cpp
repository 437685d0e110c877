// GIF decoding speed: the reader (TGIFImage::LoadFromStream) beside giflib (DGifSlurp) on the
// same shared files from memory, in megapixels per second. SideBySide/ times both on each file
// in turn within one run, so that the speedup it reports holds up on a busy machine.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/io/Stream.h"

namespace {

// One test file held whole in memory. GiflibDecode fills in pixels while the list is loaded, and
// both decoders' rates are worked out from that one figure, so they divide the same amount of
// work.
struct Input {
    std::string name;
    std::vector<std::uint8_t> bytes;
    double pixels = 0;  // all frames of the file
};

// The read position that giflib carries between callbacks. The bytes are borrowed and must outlive
// the decode; position never passes their size, so the subtraction in ReadMemory cannot wrap
// round.
struct MemorySource {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position;
};

// The read callback handed to DGifOpen. It returns fewer bytes than asked for at the end of the
// data, which giflib takes as a failed read.
int ReadMemory(GifFileType* file, GifByteType* buffer, int count) {
    auto* source = static_cast<MemorySource*>(file->UserData);
    // With 10 bytes, position 8 and count 5 this gives 2, and the next call gives 0. A negative
    // count is raised to 0 before the cast, which would otherwise turn it into a huge size.
    const std::size_t n = std::min(source->bytes->size() - source->position,
                                   static_cast<std::size_t>(std::max(count, 0)));
    std::memcpy(buffer, source->bytes->data() + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

// giflib's whole-file decode: every frame's indices in memory, then everything freed.
double GiflibDecode(const std::vector<std::uint8_t>& bytes) {
    // giflib keeps only the pointer to this local, so the file must be closed before the function
    // returns.
    MemorySource source{&bytes, 0};
    int status = 0;
    GifFileType* file = DGifOpen(&source, &ReadMemory, &status);
    if (file == nullptr) throw std::runtime_error("giflib cannot open the file");
    if (DGifSlurp(file) != GIF_OK) throw std::runtime_error("giflib cannot decode the file");
    double pixels = 0;
    // Sums the frames' own rectangles, not the logical screen: frames of 100 x 50 and 20 x 10
    // count 5200 pixels. The sum has to be taken before DGifCloseFile, which frees SavedImages.
    for (int i = 0; i < file->ImageCount; ++i) {
        const GifImageDesc& d = file->SavedImages[i].ImageDesc;
        pixels += static_cast<double>(d.Width) * d.Height;
        benchmark::DoNotOptimize(file->SavedImages[i].RasterBits[0]);
    }
    DGifCloseFile(file, &status);
    return pixels;
}

// Builds a new image for each decode, so its construction and destruction are timed just as
// giflib's open and close are. The stream is reused between calls and must be rewound first. The
// file needs at least one frame.
void OursDecode(TMemoryStream& stream) {
    TGIFImage image;
    stream.SetPosition(0);
    image.LoadFromStream(stream);
    benchmark::DoNotOptimize(image.Frames().FrameAt(0)->PixelIndices());
}

const std::vector<Input>& Inputs() {
    // Loaded once, on the first call. The vector never changes afterwards, so the addresses of its
    // elements that main hands to the benchmarks stay valid for the whole run.
    static const std::vector<Input> inputs = [] {
        std::vector<Input> list;
        const std::filesystem::path folder = std::filesystem::path(PARCELLON_TESTDATA_DIR) / "gif";
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // The comparison is case-sensitive, so a name ending in .GIF is passed over.
            if (entry.path().extension() != ".gif") continue;
            std::ifstream file(entry.path(), std::ios::binary);
            Input input{entry.path().filename().string(),
                        std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}), 0};
            // An exception from here leaves main before anything is registered, so one file that
            // giflib rejects stops the whole program.
            input.pixels = GiflibDecode(input.bytes);
            list.push_back(std::move(input));
        }
        // The order of a directory listing is unspecified; sorting keeps the benchmarks in the
        // same order from run to run.
        std::sort(list.begin(), list.end(),
                  [](const Input& a, const Input& b) { return a.name < b.name; });
        return list;
    }();
    return inputs;
}

// The library multiplies the per-iteration figure by the iterations and divides by the time: 2
// million pixels, 100 iterations and 0.5 s give 400 MP/s.
void SetRate(benchmark::State& state, double pixels) {
    state.counters["MP/s"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Ours(benchmark::State& state, const Input* input) {
    TMemoryStream stream(input->bytes);
    for (auto _ : state) OursDecode(stream);
    SetRate(state, input->pixels);
}

void BM_Giflib(benchmark::State& state, const Input* input) {
    for (auto _ : state) benchmark::DoNotOptimize(GiflibDecode(input->bytes));
    SetRate(state, input->pixels);
}

// All shared files one after the other: the figure the goal is stated for.
void BM_OursAllFiles(benchmark::State& state) {
    // The streams are made before the timed loop, so only decoding is measured.
    std::vector<std::unique_ptr<TMemoryStream>> streams;
    double pixels = 0;
    for (const Input& input : Inputs()) {
        streams.push_back(std::make_unique<TMemoryStream>(input.bytes));
        pixels += input.pixels;
    }
    for (auto _ : state)
        for (const auto& stream : streams) OursDecode(*stream);
    SetRate(state, pixels);
}

void BM_GiflibAllFiles(benchmark::State& state) {
    double pixels = 0;
    for (const Input& input : Inputs()) pixels += input.pixels;
    for (auto _ : state)
        for (const Input& input : Inputs()) benchmark::DoNotOptimize(GiflibDecode(input.bytes));
    SetRate(state, pixels);
}

// Each iteration decodes the files with ours, then with giflib; the fastest time of each is
// kept, so a pause of the machine during one of them does not count against it.
void SideBySide(benchmark::State& state, const std::vector<const Input*>& inputs) {
    std::vector<std::unique_ptr<TMemoryStream>> streams;
    double pixels = 0;
    for (const Input* input : inputs) {
        streams.push_back(std::make_unique<TMemoryStream>(input->bytes));
        pixels += input->pixels;
    }
    using Clock = std::chrono::steady_clock;
    // A start value in seconds far above any real pass, so the first iteration replaces it.
    double ours = 1e9;
    double theirs = 1e9;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const auto& stream : streams) OursDecode(*stream);
        // t1 ends our pass and starts giflib's, so nothing falls between the two measurements.
        const auto t1 = Clock::now();
        for (const Input* input : inputs) benchmark::DoNotOptimize(GiflibDecode(input->bytes));
        const auto t2 = Clock::now();
        ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());
        theirs = std::min(theirs, std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["ours_MP/s"] = pixels / 1e6 / ours;
    state.counters["giflib_MP/s"] = pixels / 1e6 / theirs;
    // Above 1 when ours is faster: 0.06 s for giflib against 0.02 s for ours gives 3.
    state.counters["speedup"] = theirs / ours;
}

}  // namespace

int main(int argc, char** argv) {
    for (const Input& input : Inputs()) {
        benchmark::RegisterBenchmark(("Ours/" + input.name).c_str(), BM_Ours, &input);
        benchmark::RegisterBenchmark(("Giflib/" + input.name).c_str(), BM_Giflib, &input);
    }
    benchmark::RegisterBenchmark("OursAllFiles", BM_OursAllFiles);
    benchmark::RegisterBenchmark("GiflibAllFiles", BM_GiflibAllFiles);
    std::vector<const Input*> all;
    for (const Input& input : Inputs()) {
        all.push_back(&input);
        benchmark::RegisterBenchmark(("SideBySide/" + input.name).c_str(), SideBySide,
                                     std::vector<const Input*>{&input})
            ->MinTime(1.0);
    }
    benchmark::RegisterBenchmark("SideBySide/AllFiles", SideBySide, all)->MinTime(2.0);
    // Registration comes first, since the command line's filter is applied to the registered names
    // when the benchmarks run. The folder is therefore read and decoded whatever the filter
    // selects.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
