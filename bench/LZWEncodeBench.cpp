// LZW encoding speed, ours beside giflib's on the same indices, in megapixels per second.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/EncodeBenchMain.h"
#include "gif/encoding/LZWEncoder.h"
#include "tests/support/GiflibOracle.h"

namespace {

// Compares two LZW encoders on identical palette indices, held as one Frame per input name. Inputs
// decodes the shared files with giflib on first use and adds a photograph remapped to the web
// cube. Each encoder has its own benchmark, and a third alternates the two within one run. Our
// benchmark first checks that its image data equals giflib's byte for byte, so its speed is
// reported only for equal output. Main ties the input names to the three functions and starts the
// run.
struct Frame {
    std::vector<std::uint8_t> indices;
    int width = 0;
    int height = 0;
};

std::string SharedGif(const std::string& name) {
    return std::string(PARCELLON_TESTDATA_DIR) + "/gif/" + name;
}

// A photograph in true colour (harvesters.gif through its own palette) mapped to the
// 216-colour web cube as the codec does it: each component to level (v + 3) div 51.
Frame WebCubePhoto() {
    const oracle::DecodedGif gif = oracle::GiflibDecodeFile(SharedGif("harvesters.gif"));
    const oracle::DecodedFrame& source = gif.Frames.at(0);
    // A frame's own palette takes precedence over the global one, as GIF prescribes; the global
    // one serves only when the frame has none.
    const auto& colors = source.LocalColors.empty() ? gif.GlobalColors : source.LocalColors;
    Frame frame{{}, source.Width, source.Height};
    frame.indices.resize(source.Indices.size());
    for (std::size_t i = 0; i < source.Indices.size(); ++i) {
        const auto& rgb = colors.at(source.Indices[i]);
        // Adding 3 before dividing moves each threshold down a little: 47 gives level 0, 48 gives
        // 1, and 255 gives 258 / 51 = 5, the highest.
        auto level = [](int v) { return (v + 3) / 51; };
        // The levels are read as digits in base 6, red first. Colour (200, 100, 50) has levels 3,
        // 2, 1 and so index 108 + 12 + 1 = 121; white gives 215, the last of the cube.
        frame.indices[i] =
            static_cast<std::uint8_t>(level(rgb[0]) * 36 + level(rgb[1]) * 6 + level(rgb[2]));
    }
    return frame;
}

// Built once, on the first call. The keys must match the names registered in main, because the
// benchmarks look them up with at(), which throws on an unknown name.
const std::map<std::string, Frame>& Inputs() {
    static const std::map<std::string, Frame> inputs = [] {
        std::map<std::string, Frame> m;
        m["webcube-photo"] = WebCubePhoto();
        for (const char* name : {"harvesters.gif", "hibiscus.regular.gif", "bricks-dither.gif",
                                 "bricks-nodither.gif", "hat.gif"}) {
            // Only the first frame of each file is used, so an animation counts as a single
            // picture.
            const oracle::DecodedGif gif = oracle::GiflibDecodeFile(SharedGif(name));
            const oracle::DecodedFrame& f = gif.Frames.at(0);
            m[name] = Frame{f.Indices, f.Width, f.Height};
        }
        return m;
    }();
    return inputs;
}

// Encodes outside the timing, for the comparison with giflib; the arguments must stay the same as
// in the timed loops for that check to cover them.
std::vector<std::uint8_t> OursEncode(const Frame& frame) {
    TMemoryStream stream;
    TLZWEncoder encoder;
    encoder.EncodeFrame(stream, 8, frame.width, frame.height, false, frame.indices.data(), 256);
    return stream.Bytes();
}

void BM_LZWEncode_Ours(benchmark::State& state, const std::string& input) {
    const Frame& frame = Inputs().at(input);
    // This runs before the timed loop, so neither encoding counts. On a difference the benchmark
    // is marked as failed and returns without measuring.
    if (OursEncode(frame) !=
        oracle::GiflibEncodeImageData(frame.indices.data(), frame.width, frame.height, 8, false)) {
        state.SkipWithError("our image data differs from giflib's");
        return;
    }
    for (auto _ : state) {
        // A new stream and encoder in each iteration make set-up and output growth part of the
        // measured cost, with nothing carried over from the run before.
        TMemoryStream stream;
        TLZWEncoder encoder;
        encoder.EncodeFrame(stream, 8, frame.width, frame.height, false, frame.indices.data(), 256);
        benchmark::DoNotOptimize(stream.Bytes().data());
    }
    const auto pixels = static_cast<std::int64_t>(frame.indices.size());
    // Adds the library's own items-per-second figure, in pixels over all iterations, beside the
    // per-iteration MP/s counter.
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LZWEncode_Giflib(benchmark::State& state, const std::string& input) {
    const Frame& frame = Inputs().at(input);
    for (auto _ : state) {
        auto bytes = oracle::GiflibEncodeImageData(frame.indices.data(), frame.width, frame.height,
                                                   8, false);
        benchmark::DoNotOptimize(bytes.data());
    }
    const auto pixels = static_cast<std::int64_t>(frame.indices.size());
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Ours and giflib's alternately on the same input, the fastest run of each kept: on a shared
// machine the minimum of interleaved runs is the steadiest comparison. speedup is giflib's
// best time over ours.
void BM_LZWEncode_SideBySide(benchmark::State& state, const std::string& input) {
    const Frame& frame = Inputs().at(input);
    using Clock = std::chrono::steady_clock;
    // Start values in seconds, far longer than a real run, so the first measurement replaces them.
    double ours = 1e9;
    double theirs = 1e9;
    for (auto _ : state) {
        // The clock is read by hand because the library's timer covers the whole iteration and
        // could not tell the two encoders apart.
        auto t0 = Clock::now();
        {
            // The inner block ends before t1 is taken, so releasing the stream and the encoder
            // counts in our time.
            TMemoryStream stream;
            TLZWEncoder encoder;
            encoder.EncodeFrame(stream, 8, frame.width, frame.height, false, frame.indices.data(),
                                256);
            benchmark::DoNotOptimize(stream.Bytes().data());
        }
        // One reading closes our interval and opens giflib's, so the two lie directly next to each
        // other.
        auto t1 = Clock::now();
        auto bytes = oracle::GiflibEncodeImageData(frame.indices.data(), frame.width, frame.height,
                                                   8, false);
        benchmark::DoNotOptimize(bytes.data());
        auto t2 = Clock::now();
        ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());
        theirs = std::min(theirs, std::chrono::duration<double>(t2 - t1).count());
    }
    const double mp = static_cast<double>(frame.indices.size()) / 1e6;
    // These counters carry no rate flag and are reported as computed. For 2 megapixels with best
    // times of 0.010 s and 0.025 s they show 200, 80 and a speedup of 2.5.
    state.counters["ours_MP/s"] = mp / ours;
    state.counters["giflib_MP/s"] = mp / theirs;
    state.counters["speedup"] = theirs / ours;
}

}  // namespace

int main(int argc, char** argv) {
    // Registration has to come first, since RunRegisteredBenchmarks runs only what is registered
    // by then. A new name in this list also needs an entry in Inputs.
    bench::RegisterPerInput("LZWEncode",
                            {"webcube-photo", "harvesters.gif", "hibiscus.regular.gif",
                             "bricks-dither.gif", "bricks-nodither.gif", "hat.gif"},
                            {"ours", BM_LZWEncode_Ours}, {"giflib", BM_LZWEncode_Giflib},
                            BM_LZWEncode_SideBySide);
    return bench::RunRegisteredBenchmarks(argc, argv);
}
