// The run-length encoder beside our LZW encoder on the same frames: megapixels per second and
// the bytes of image data each writes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/EncodeBenchMain.h"
#include "gif/encoding/LZWEncoder.h"
#include "gif/encoding/RLEEncoder.h"
#include "platform/io/Stream.h"
#include "tests/support/GiflibOracle.h"

namespace {

// Palette indices row by row, width * height of them. bits is the depth given to the encoders, and
// every index must be below 1 << bits.
struct Frame {
    std::vector<std::uint8_t> indices;
    int width = 0;
    int height = 0;
    int bits = 8;
};

std::string SharedGif(const std::string& name) {
    return std::string(PARCELLON_TESTDATA_DIR) + "/gif/" + name;
}

// Copies the first frame of a shared file; at(0) throws if there is none. The depth is set to 8
// whatever the size of the file's palette.
Frame SharedFrame(const std::string& name) {
    const oracle::DecodedGif gif = oracle::GiflibDecodeFile(SharedGif(name));
    const oracle::DecodedFrame& f = gif.Frames.at(0);
    return Frame{f.Indices, f.Width, f.Height, 8};
}

// A 1920 x 1080 screen: flat windows with borders, lines of glyph-like marks, a title bar
// gradient; 5 bits of colour.
Frame Screenshot() {
    // Five bits allow indices 0 to 31; the highest one drawn below is 30, at the right end of a
    // title bar.
    Frame frame{{}, 1920, 1080, 5};
    frame.indices.assign(1920u * 1080u, 1);
    // A fixed seed gives the same picture on every run, so sizes can be compared between runs.
    // Adding or reordering draws changes everything drawn after them.
    std::mt19937 random(7);
    // Does no bounds check. left and top are never negative, and the loops clip at the right and
    // bottom: a window can start at column 1199 and be 899 wide, past the 1920 columns.
    auto at = [&](int x, int y) -> std::uint8_t& {
        return frame.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                             static_cast<std::size_t>(x)];
    };
    for (int window = 0; window < 6; ++window) {
        const int left = static_cast<int>(random() % 1200), top = static_cast<int>(random() % 600);
        const int w = 300 + static_cast<int>(random() % 600),
                  h = 200 + static_cast<int>(random() % 400);
        // The top 24 rows hold the title gradient: for w = 300 the last column gets 16 + 299 * 15
        // / 300 = 30. Below it the left column and the bottom row are 4 and the rest is 0. Later
        // windows cover earlier ones.
        for (int y = top; y < std::min(top + h, frame.height); ++y)
            for (int x = left; x < std::min(left + w, frame.width); ++x)
                at(x, y) = static_cast<std::uint8_t>(y < top + 24
                                                         ? 16 + (x - left) * 15 / w
                                                         : (x == left || y == top + h - 1 ? 4 : 0));
        // Text rows are 14 apart, and about one column in three gets a single mark, 0 to 8 rows
        // below y. The y + 9 test keeps those marks within the window and the screen.
        for (int y = top + 34; y + 9 < std::min(top + h, frame.height); y += 14)
            for (int x = left + 10; x < std::min(left + w - 10, frame.width); ++x)
                if (random() % 3 == 0) at(x, y + static_cast<int>(random() % 9)) = 6;
    }
    return frame;
}

Frame Random8() {
    Frame frame{std::vector<std::uint8_t>(2000 * 2000), 2000, 2000, 8};
    std::mt19937 random(11);
    // Keeps the low 8 bits of each draw, which leaves next to no runs or repeats for either
    // encoder to use.
    for (auto& p : frame.indices) p = static_cast<std::uint8_t>(random());
    return frame;
}

// The opposite extreme: 12 million equal indices, a single run.
Frame Flat() { return Frame{std::vector<std::uint8_t>(4000 * 3000, 3), 4000, 3000, 8}; }

// The keys must match the names main registers, because the benchmarks look them up with at(),
// which throws on an unknown name. All five frames are built on the first call, ahead of the timed
// loop.
const std::map<std::string, Frame>& Inputs() {
    static const std::map<std::string, Frame> inputs = [] {
        std::map<std::string, Frame> m;
        m["harvesters.gif"] = SharedFrame("harvesters.gif");
        m["hibiscus.regular.gif"] = SharedFrame("hibiscus.regular.gif");
        m["screenshot-1920x1080"] = Screenshot();
        m["random-2000x2000"] = Random8();
        m["flat-4000x3000"] = Flat();
        return m;
    }();
    return inputs;
}

// Makes a new stream and encoder on each call, so their set-up and the growth of the output count
// towards the time. The last argument is the number of colours: 32 for 5 bits, 256 for 8.
template <typename Encoder>
std::int64_t Encode(const Frame& frame) {
    TMemoryStream stream;
    Encoder encoder;
    encoder.EncodeFrame(stream, static_cast<std::uint8_t>(frame.bits), frame.width, frame.height,
                        false, frame.indices.data(), 1 << frame.bits);
    benchmark::DoNotOptimize(stream.Bytes().data());
    return stream.Size();
}

template <typename Encoder>
void BM_Encode(benchmark::State& state, const std::string& input) {
    const Frame& frame = Inputs().at(input);
    std::int64_t bytes = 0;
    for (auto _ : state) bytes = Encode<Encoder>(frame);
    const double pixels = static_cast<double>(frame.indices.size());
    state.counters["MP/s"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(bytes);
    // 1,500,000 bytes for the 12 million pixels of the flat frame would be 1 bit per pixel.
    state.counters["bits/pixel"] = static_cast<double>(bytes) * 8 / pixels;
}

// Both encoders alternately on the same frame, the fastest run of each kept (the steadiest
// figure on a shared machine); rle_speedup is LZW's best time over RLE's.
void BM_SideBySide(benchmark::State& state, const std::string& input) {
    const Frame& frame = Inputs().at(input);
    using Clock = std::chrono::steady_clock;
    // Seconds, far above any real run, so the first iteration sets both.
    double lzw = 1e9, rle = 1e9;
    std::int64_t lzwBytes = 0, rleBytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        lzwBytes = Encode<TLZWEncoder>(frame);
        const auto t1 = Clock::now();
        rleBytes = Encode<TRLEEncoder>(frame);
        const auto t2 = Clock::now();
        lzw = std::min(lzw, std::chrono::duration<double>(t1 - t0).count());
        rle = std::min(rle, std::chrono::duration<double>(t2 - t1).count());
    }
    const double mp = static_cast<double>(frame.indices.size()) / 1e6;
    state.counters["lzw_MP/s"] = mp / lzw;
    state.counters["rle_MP/s"] = mp / rle;
    state.counters["rle_speedup"] = lzw / rle;
    state.counters["lzw_bytes"] = static_cast<double>(lzwBytes);
    state.counters["rle_bytes"] = static_cast<double>(rleBytes);
    // Below 1 when the run-length data is the smaller.
    state.counters["rle/lzw_bytes"] = static_cast<double>(rleBytes) / static_cast<double>(lzwBytes);
}

}  // namespace

int main(int argc, char** argv) {
    bench::RegisterPerInput("Encode",
                            {"harvesters.gif", "hibiscus.regular.gif", "screenshot-1920x1080",
                             "random-2000x2000", "flat-4000x3000"},
                            {"lzw", BM_Encode<TLZWEncoder>}, {"rle", BM_Encode<TRLEEncoder>},
                            BM_SideBySide);
    return bench::RunRegisteredBenchmarks(argc, argv);
}
