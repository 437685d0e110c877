// The size-first LZW coder: the same greedy string matching and code widths as TLZWEncoder,
// with a choice of what happens when the string table is full, and a few parses that may take
// a shorter string than the longest one (see FlexibleParse).
//
// A full table need not be cleared (GIF89a leaves the clear code to the encoder): the decoder
// then stops adding strings too and reads 12-bit codes until the next clear. Going on with a
// full table pays while the picture keeps repeating what the table learnt; a fresh table pays
// once the picture changes. Which is smaller differs from frame to frame, so the coder measures
// the policies and keeps the best.
#include "gif/encoding/BestLZWEncoder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <thread>

#include "gif/conversion/ParallelFor.h"
#include "gif/encoding/EncodingMessages.h"
#include "gif/model/GIFException.h"
#include "platform/io/Stream.h"

namespace {

constexpr int kMaxCodeWidth = 12;
// The last code the coder assigns; like TLZWEncoder it never stores 4095, so that no decoder
// has to agree with it on whether the very last code exists.
constexpr std::uint32_t kLastStoredCode = 4094;
constexpr std::size_t kSubBlockData = 255;
// Pixels per stretch over which a full table's cost is measured.
constexpr std::int64_t kStretchPixels = 2048;

// How far apart a full table is probed, and how many pixels ahead each probe codes.
constexpr std::size_t kProbeStep = 4096;
constexpr std::size_t kProbeLength = 16384;

// The clear plan: clears may fall every kPlanStep pixels, a stretch between two of them holds
// at most kPlanHorizon steps, and frames below kPlanMinPixels are not planned.
constexpr std::size_t kPlanStep = 2048;
constexpr std::size_t kPlanHorizon = 256;
constexpr std::size_t kPlanMinPixels = 16 * kPlanStep;
// The plan's bits take about a byte per pixel (kPlanHorizon 8-byte counts per kPlanStep pixels);
// frames beyond this many pixels are not planned, so that the plan never costs more memory
// than this.
constexpr std::size_t kPlanMaxPixels = std::size_t{1} << 26;
constexpr double kGiveUp = 1.5;
constexpr std::size_t kPatience = 4;

constexpr std::array<TClearPolicy, 5> kPolicies = {{
    {false, 0.0, false, false, false},  // clear when full
    {true, 0.0, true, false, false},    // never clear
    {true, 0.4, false, false, false},
    {true, 0.0, false, true, false},
    {true, 0.0, false, true, true},
}};

// With a plan: the table kept when full, cleared only where planned.
constexpr TClearPolicy kPlanPolicy = {true, 0.0, true, false, false};

// The flexible parses tried beside the longest-string one: each came out smallest on some
// frames of the benchmark's animations, and together they nearly always hold the smallest
// stream of the parses measured (thresholds 2 to 5, 1 to 16 shorter strings).
constexpr std::array<TFlexibleParse, 3> kFlexibleParses = {{{3, 3}, {4, 4}, {2, 2}}};
// Frames below this many pixels weigh the flexible parses on one thread. A flexible parse
// walks the table several times per code (about as many times as it weighs strings), so frames
// beyond kFlexibleMaxPixels are left to the longest-string parses, which bounds the time.
constexpr std::size_t kFlexibleParallelPixels = 65536;
constexpr std::size_t kFlexibleMaxPixels = std::size_t{1} << 26;

// The string table: (prefix code, pixel) keys of 20 bits. Each slot holds its key tagged with
// the table's generation, so a clear costs one increment instead of a fill.
class TStringTable {
  public:
    TStringTable() : FSlots(kSlotCount, 0), FCodes(kSlotCount, 0) {}

    void Clear() {
        if (++FGeneration == kGenerations) {
            std::fill(FSlots.begin(), FSlots.end(), 0);
            FGeneration = 1;
        }
    }
    // The code of key, or -1.
    [[nodiscard]] int Find(std::uint32_t key) const {
        const std::uint32_t tagged = (FGeneration << kKeyBits) | key;
        for (std::uint32_t h = Home(key);; h = (h + 1) & kSlotMask) {
            const std::uint32_t slot = FSlots[h];
            if (slot == tagged) return FCodes[h];
            if ((slot >> kKeyBits) != FGeneration) return -1;
        }
    }
    void Store(std::uint32_t key, std::uint32_t code) {
        std::uint32_t h = Home(key);
        while ((FSlots[h] >> kKeyBits) == FGeneration) h = (h + 1) & kSlotMask;
        FSlots[h] = (FGeneration << kKeyBits) | key;
        FCodes[h] = static_cast<std::uint16_t>(code);
    }

  private:
    static constexpr int kKeyBits = 20;
    static constexpr std::uint32_t kGenerations = 1u << (32 - kKeyBits);
    // 4 times the most strings between two clears: short probes.
    static constexpr std::uint32_t kSlotCount = 1u << 14;
    static constexpr std::uint32_t kSlotMask = kSlotCount - 1;
    static std::uint32_t Home(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - 14); }

    std::vector<std::uint32_t> FSlots;
    std::vector<std::uint16_t> FCodes;
    std::uint32_t FGeneration = 1;
};

// The string table as a dense array of children, for small code sizes (at most 64 roots): one
// load per lookup where the hashed table probes. Clearing empties the rows in use only.
class TDenseStringTable {
  public:
    explicit TDenseStringTable(int minCodeSize)
        : FBits(minCodeSize), FChildren(std::size_t{4096} << minCodeSize, 0) {}

    void Clear() {
        std::fill(FChildren.begin(),
                  FChildren.begin() + static_cast<std::ptrdiff_t>(std::size_t{FRows} << FBits), 0);
        FRows = 0;
    }
    // The code of key ((prefix << 8) | pixel), or -1.
    [[nodiscard]] int Find(std::uint32_t key) const {
        const std::uint16_t code = FChildren[Slot(key)];
        return code == 0 ? -1 : code;
    }
    void Store(std::uint32_t key, std::uint32_t code) {
        FChildren[Slot(key)] = static_cast<std::uint16_t>(code);
        FRows = std::max(FRows, (key >> 8) + 1);
    }

  private:
    [[nodiscard]] std::size_t Slot(std::uint32_t key) const {
        return (static_cast<std::size_t>(key >> 8) << FBits) | (key & 0xFF);
    }
    int FBits;
    std::vector<std::uint16_t> FChildren;  // 0: no child (no string has code 0 as its child)
    std::uint32_t FRows = 0;               // rows that may hold a child
};
constexpr int kDenseTableMaxCodeSize = 6;

// Least significant bit first, as GIF packs its codes.
class TBitSink {
  public:
    explicit TBitSink(std::vector<std::uint8_t>* out) : FOut(out) {}
    void Put(std::uint32_t code, int width) {
        FBits += width;
        if (FOut == nullptr) return;
        FBucket |= static_cast<std::uint64_t>(code) << FBucketBits;
        FBucketBits += width;
        while (FBucketBits >= 8) {
            FOut->push_back(static_cast<std::uint8_t>(FBucket & 0xFF));
            FBucket >>= 8;
            FBucketBits -= 8;
        }
    }
    void Flush() {
        if (FOut != nullptr && FBucketBits > 0) FOut->push_back(static_cast<std::uint8_t>(FBucket));
        FBucket = 0;
        FBucketBits = 0;
    }
    [[nodiscard]] std::int64_t Bits() const noexcept { return FBits; }

  private:
    std::vector<std::uint8_t>* FOut;
    std::uint64_t FBucket = 0;
    int FBucketBits = 0;
    std::int64_t FBits = 0;
};

// A stream of codes with the width rule of TLZWEncoder: one bit wider right after the code
// whose emission finds the next free code beyond the current width; back to the start width
// right after a clear code, which is written at the width reached.
class TCodeStream {
  public:
    TCodeStream(std::vector<std::uint8_t>* out, int minCodeSize)
        : FSink(out), FStartWidth(minCodeSize + 1), FWidth(FStartWidth) {}

    // code, with nextCode the string table's next free code.
    void Put(std::uint32_t code, std::uint32_t nextCode) {
        FSink.Put(code, FWidth);
        if (nextCode > FLargest) {
            ++FWidth;
            FLargest = FWidth == kMaxCodeWidth ? 4096 : (1u << FWidth) - 1;
        }
    }
    void PutClear(std::uint32_t clearCode) {
        FSink.Put(clearCode, FWidth);
        FWidth = FStartWidth;
        FLargest = (1u << FWidth) - 1;
    }
    // The end code, then the last byte's padding; returns the bits of the stream.
    std::int64_t Finish(std::uint32_t endCode) {
        FSink.Put(endCode, FWidth);
        FSink.Flush();
        return FSink.Bits();
    }
    [[nodiscard]] int Width() const noexcept { return FWidth; }
    [[nodiscard]] std::int64_t Bits() const noexcept { return FSink.Bits(); }

  private:
    TBitSink FSink;
    int FStartWidth;
    int FWidth;
    std::uint32_t FLargest = (1u << FWidth) - 1;
};

std::int64_t ImageDataBytes(std::int64_t codeBits) {
    const std::int64_t data = (codeBits + 7) / 8;
    const auto block = static_cast<std::int64_t>(kSubBlockData);
    const std::int64_t blocks = (data + block - 1) / block;
    return 1 + data + blocks + 1;
}

// Bits of the pixels [start, end) coded greedily on table, which grows from nextCode at codes of
// width bits, the last code included.
std::int64_t CodedBits(TStringTable& table, const std::vector<std::uint8_t>& pixels,
                       std::size_t start, std::size_t end, std::uint32_t nextCode, int width) {
    std::int64_t bits = 0;
    std::uint32_t prefix = pixels[start];
    for (std::size_t i = start + 1; i < end; ++i) {
        const std::uint32_t key = (prefix << 8) | pixels[i];
        const int found = table.Find(key);
        if (found >= 0) {
            prefix = static_cast<std::uint32_t>(found);
            continue;
        }
        bits += width;
        if (nextCode > (1u << width) - 1 && width < kMaxCodeWidth) ++width;
        prefix = pixels[i];
        if (nextCode <= kLastStoredCode) table.Store(key, nextCode++);
    }
    return bits + width;
}

}  // namespace

TBestLZWEncoder::TBestLZWEncoder(std::span<const std::uint8_t> pixels, std::int32_t width,
                                 std::int32_t height, bool interlaced, int minCodeSize)
    : FMinCodeSize(std::clamp(minCodeSize, 2, 8)) {
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    const auto h = static_cast<std::size_t>(std::max(height, 0));
    if (pixels.size() < w * h) throw GIFException(EncodingMessages::kColorNotInColorTable);
    FOrdered.reserve(w * h);
    auto appendRow = [&](std::size_t row) {
        const auto begin = pixels.begin() + static_cast<std::ptrdiff_t>(row * w);
        FOrdered.insert(FOrdered.end(), begin, begin + static_cast<std::ptrdiff_t>(w));
    };
    if (interlaced) {
        // Passes of GIF interlacing: rows 0, 8, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
        constexpr std::array<std::size_t, 4> kFirst = {0, 4, 2, 1};
        constexpr std::array<std::size_t, 4> kStep = {8, 8, 4, 2};
        for (std::size_t pass = 0; pass < 4; ++pass)
            for (std::size_t row = kFirst[pass]; row < h; row += kStep[pass]) appendRow(row);
    } else {
        for (std::size_t row = 0; row < h; ++row) appendRow(row);
    }
    const std::uint8_t largest =
        FOrdered.empty() ? 0 : *std::max_element(FOrdered.begin(), FOrdered.end());
    if (largest >= (1u << FMinCodeSize))
        throw GIFException(EncodingMessages::kColorNotInColorTable);
}

std::vector<std::uint8_t> TBestLZWEncoder::ChooseFlexible(std::span<const std::uint8_t> first,
                                                          std::span<const std::int16_t> second,
                                                          std::int32_t width, std::int32_t height,
                                                          bool interlaced, int minCodeSize) {
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    const auto h = static_cast<std::size_t>(std::max(height, 0));
    std::vector<std::uint8_t> chosen(first.begin(), first.end());
    if (w * h == 0 || first.size() < w * h || second.size() < w * h) return chosen;
    // The rows in coding order.
    std::vector<std::size_t> rows;
    rows.reserve(h);
    if (interlaced) {
        constexpr std::array<std::size_t, 4> kFirst = {0, 4, 2, 1};
        constexpr std::array<std::size_t, 4> kStep = {8, 8, 4, 2};
        for (std::size_t pass = 0; pass < 4; ++pass)
            for (std::size_t row = kFirst[pass]; row < h; row += kStep[pass]) rows.push_back(row);
    } else {
        for (std::size_t row = 0; row < h; ++row) rows.push_back(row);
    }
    // The greedy matching of Run with the clear-when-full policy, free to pick the second
    // index where only it continues the string.
    const std::uint32_t clearCode = 1u << std::clamp(minCodeSize, 2, 8);
    std::uint32_t nextCode = clearCode + 2;
    TStringTable table;
    bool started = false;
    std::uint32_t prefix = 0;
    for (const std::size_t row : rows) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = row * w + x;
            if (!started) {
                prefix = chosen[i];
                started = true;
                continue;
            }
            const std::uint32_t c = chosen[i];
            int found = table.Find((prefix << 8) | c);
            if (found < 0 && second[i] != kNoSecond) {
                const auto alternative = static_cast<std::uint32_t>(second[i]);
                const int other = table.Find((prefix << 8) | alternative);
                if (other >= 0) {
                    chosen[i] = static_cast<std::uint8_t>(alternative);
                    found = other;
                }
            }
            if (found >= 0) {
                prefix = static_cast<std::uint32_t>(found);
                continue;
            }
            const std::uint32_t key = (prefix << 8) | c;
            prefix = c;
            if (nextCode <= kLastStoredCode) {
                table.Store(key, nextCode++);
            } else {
                table.Clear();
                nextCode = clearCode + 2;
            }
        }
    }
    return chosen;
}

std::span<const TClearPolicy> TBestLZWEncoder::Policies() noexcept { return kPolicies; }

int TBestLZWEncoder::MinCodeSizeFor(int largestIndex) noexcept {
    int bits = 2;
    while (bits < 8 && largestIndex >= (1 << bits)) ++bits;
    return bits;
}

template <bool kPack>
std::int64_t TBestLZWEncoder::Run(const TClearPolicy& policy, std::vector<std::uint8_t>* out,
                                  const std::vector<std::size_t>* plan, TRunStats* stats) const {
    TCodeStream sink(kPack ? out : nullptr, FMinCodeSize);
    const std::uint32_t clearCode = 1u << FMinCodeSize;
    const std::uint32_t endCode = clearCode + 1;
    std::uint32_t nextCode = clearCode + 2;
    TStringTable table;
    auto emit = [&](std::uint32_t code) { sink.Put(code, nextCode); };
    auto reset = [&] {
        sink.PutClear(clearCode);
        table.Clear();
        nextCode = clearCode + 2;
    };

    // A decoder starts every frame with an empty table, so the stream needs no clear code
    // before its first code; only an empty frame keeps one, for decoders that look for it.
    if (FOrdered.empty()) {
        reset();
        return sink.Finish(endCode);
    }
    bool full = false;
    bool clearWanted = false;
    double bestStretch = std::numeric_limits<double>::max();
    std::int64_t stretchStartBits = 0;
    std::int64_t stretchPixels = 0;

    std::uint32_t prefix = FOrdered[0];
    const std::size_t n = FOrdered.size();
    std::size_t sinceProbe = 0;
    const std::uint32_t kHalfFull = (clearCode + 2 + kLastStoredCode) / 2;
    std::size_t planned = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint32_t c = FOrdered[i];
        if (plan != nullptr && planned < plan->size() && (*plan)[planned] == i) {
            // A planned clear ends the string where it stands.
            ++planned;
            emit(prefix);
            reset();
            full = false;
            prefix = c;
            continue;
        }
        const std::uint32_t key = (prefix << 8) | c;
        const int found = table.Find(key);
        if (found >= 0) {
            prefix = static_cast<std::uint32_t>(found);
        } else {
            emit(prefix);
            prefix = c;
            if (clearWanted) {
                reset();
                full = false;
                clearWanted = false;
            } else if (nextCode <= kLastStoredCode) {
                table.Store(key, nextCode++);
                if (stats != nullptr && nextCode >= kHalfFull) stats->ReachedHalf = true;
            } else if (!policy.Defer) {
                if (stats != nullptr) ++stats->Fills;
                reset();
            } else if (!full) {
                full = true;
                bestStretch = std::numeric_limits<double>::max();
                stretchStartBits = sink.Bits();
                stretchPixels = 0;
                // The first probe right where the table fills: a clear at once often pays.
                if (policy.Probe &&
                    FreshBits(i, kProbeLength) < FrozenBits(&table, i, kProbeLength))
                    reset();
                full = !policy.Probe || nextCode > kLastStoredCode;
            }
        }
        // Before the table fills, a clear can already pay where the picture changes: from half
        // full on, the coder compares going on with the table against starting afresh.
        if (!full && policy.EarlyProbe && !clearWanted && nextCode >= kHalfFull &&
            ++sinceProbe == kProbeStep) {
            sinceProbe = 0;
            if (i + 1 < n && FreshBits(i + 1, kProbeLength) <
                                 ContinuedBits(&table, nextCode, sink.Width(), i + 1, kProbeLength))
                clearWanted = true;
        }
        if (full && policy.Probe) {
            if (++stretchPixels == static_cast<std::int64_t>(kProbeStep)) {
                stretchPixels = 0;
                if (i + 1 < n &&
                    FreshBits(i + 1, kProbeLength) < FrozenBits(&table, i + 1, kProbeLength))
                    clearWanted = true;
            }
        } else if (full && !policy.Never && ++stretchPixels == kStretchPixels) {
            const double cost = static_cast<double>(sink.Bits() - stretchStartBits);
            bestStretch = std::min(bestStretch, cost);
            if (cost > bestStretch * (1.0 + policy.Slack)) clearWanted = true;
            stretchStartBits = sink.Bits();
            stretchPixels = 0;
        }
    }
    emit(prefix);
    return sink.Finish(endCode);
}

// The flexible parse. A decoder adds one string per code, the string just read and the first
// pixel of the next; so a parse that takes a shorter string than the longest known also makes
// the decoder add a string the table already holds. The coder counts that code like any other
// but stores nothing for it, and goes on matching through the older code. That wasted code is
// why a shorter string must win the next string a clear lead (the threshold) to be taken.
namespace {

template <class TTable>
std::int64_t FlexibleParse(const std::vector<std::uint8_t>& pixels, int minCodeSize,
                           const TFlexibleParse& parse, const std::vector<std::size_t>& plan,
                           bool clearWhenFull, TTable& table, std::vector<std::uint8_t>* out) {
    TCodeStream sink(out, minCodeSize);
    const std::uint32_t clearCode = 1u << minCodeSize;
    const std::uint32_t endCode = clearCode + 1;
    std::uint32_t nextCode = clearCode + 2;
    auto reset = [&] {
        sink.PutClear(clearCode);
        table.Clear();
        nextCode = clearCode + 2;
    };
    const std::size_t n = pixels.size();
    if (n == 0) {
        reset();
        return sink.Finish(endCode);
    }
    // codes[k]: the code of the k + 1 pixels from the position being matched.
    std::vector<std::uint32_t> codes;
    // The length of the longest known string at at that ends before limit; with keep, its
    // prefixes' codes go to codes.
    auto longest = [&](std::size_t at, std::size_t limit, bool keep) {
        std::uint32_t code = pixels[at];
        if (keep) {
            codes.clear();
            codes.push_back(code);
        }
        std::size_t length = 1;
        while (at + length < limit) {
            const int found = table.Find((code << 8) | pixels[at + length]);
            if (found < 0) break;
            code = static_cast<std::uint32_t>(found);
            if (keep) codes.push_back(code);
            ++length;
        }
        return length;
    };
    std::size_t planned = 0;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t limit = planned < plan.size() ? std::min(plan[planned], n) : n;
        if (i >= limit) {
            reset();
            ++planned;
            continue;
        }
        const std::size_t full = longest(i, limit, true);
        std::size_t taken = full;
        if (parse.Lookahead > 0 && full > 1 && i + full < limit) {
            std::size_t reach = full + longest(i + full, limit, false);
            const std::size_t shortest = full > parse.Lookahead ? full - parse.Lookahead : 1;
            for (std::size_t length = full - 1; length >= shortest; --length) {
                const std::size_t r = length + longest(i + length, limit, false);
                const std::size_t lead =
                    taken == full ? static_cast<std::size_t>(parse.Threshold) : 1;
                if (r >= reach + lead) {
                    reach = r;
                    taken = length;
                }
            }
        }
        const std::uint32_t code = codes[taken - 1];
        sink.Put(code, nextCode);
        i += taken;
        if (i < limit) {
            if (nextCode <= kLastStoredCode) {
                const std::uint32_t key = (code << 8) | pixels[i];
                if (table.Find(key) < 0) table.Store(key, nextCode);
                ++nextCode;
            } else if (clearWhenFull) {
                reset();
            }
        }
    }
    return sink.Finish(endCode);
}

}  // namespace

template <bool kPack>
std::int64_t TBestLZWEncoder::RunFlexible(const TFlexibleParse& parse,
                                          const std::vector<std::size_t>& plan, bool clearWhenFull,
                                          std::vector<std::uint8_t>* out) const {
    if (FMinCodeSize <= kDenseTableMaxCodeSize) {
        TDenseStringTable table(FMinCodeSize);
        return FlexibleParse(FOrdered, FMinCodeSize, parse, plan, clearWhenFull, table,
                             kPack ? out : nullptr);
    }
    TStringTable table;
    return FlexibleParse(FOrdered, FMinCodeSize, parse, plan, clearWhenFull, table,
                         kPack ? out : nullptr);
}

std::span<const TFlexibleParse> TBestLZWEncoder::FlexibleParses() noexcept {
    return kFlexibleParses;
}

std::int64_t TBestLZWEncoder::FlexibleBits(const TFlexibleParse& parse,
                                           const std::vector<std::size_t>& plan,
                                           bool clearWhenFull) const {
    return RunFlexible<false>(parse, plan, clearWhenFull, nullptr);
}

std::vector<std::uint8_t> TBestLZWEncoder::FlexibleCodes(const TFlexibleParse& parse,
                                                         const std::vector<std::size_t>& plan,
                                                         bool clearWhenFull) const {
    std::vector<std::uint8_t> packed;
    RunFlexible<true>(parse, plan, clearWhenFull, &packed);
    return packed;
}

// Bits of count pixels from start coded with a fresh table (clear code included), greedy, the
// table never cleared.
std::int64_t TBestLZWEncoder::FreshBits(std::size_t start, std::size_t count) const {
    static thread_local TStringTable probe;
    probe.Clear();
    const std::size_t end = std::min(FOrdered.size(), start + count);
    const std::uint32_t clearCode = 1u << FMinCodeSize;
    const int width = FMinCodeSize + 1;
    // The clear code, then the pixels on the emptied table.
    return width + CodedBits(probe, FOrdered, start, end, clearCode + 2, width);
}

// Bits of count pixels from start coded on with a table that still grows (copied), never
// cleared.
std::int64_t TBestLZWEncoder::ContinuedBits(const void* table, std::uint32_t nextCode, int width,
                                            std::size_t start, std::size_t count) const {
    static thread_local TStringTable copy;
    copy = *static_cast<const TStringTable*>(table);
    const std::size_t end = std::min(FOrdered.size(), start + count);
    return CodedBits(copy, FOrdered, start, end, nextCode, width);
}

// Bits of count pixels from start coded with the full table as it is (12-bit codes).
std::int64_t TBestLZWEncoder::FrozenBits(const void* table, std::size_t start,
                                         std::size_t count) const {
    const auto& full = *static_cast<const TStringTable*>(table);
    const std::size_t end = std::min(FOrdered.size(), start + count);
    std::int64_t codes = 1;
    std::uint32_t prefix = FOrdered[start];
    for (std::size_t i = start + 1; i < end; ++i) {
        const int found = full.Find((prefix << 8) | FOrdered[i]);
        if (found >= 0) {
            prefix = static_cast<std::uint32_t>(found);
        } else {
            ++codes;
            prefix = FOrdered[i];
        }
    }
    return codes * kMaxCodeWidth;
}

// Every stretch from one possible clear to a later one is coded once, from a fresh table that
// is kept when it fills, and its bits read off at each later possible clear; the cheapest chain
// of stretches is the plan. The stretches from different starts are independent and are coded
// on several threads; the chain is the same whatever their number.
std::vector<std::size_t> TBestLZWEncoder::PlannedClears() const {
    const std::size_t n = FOrdered.size();
    if (n < kPlanMinPixels || n > kPlanMaxPixels) return {};
    const std::size_t points = (n + kPlanStep - 1) / kPlanStep;  // starts 0, step, 2 step, ...
    const std::uint32_t clearCode = 1u << FMinCodeSize;
    const int startWidth = FMinCodeSize + 1;
    // cost[a * kPlanHorizon + d]: bits of the stretch from start a to start a + d + 1 (or to the
    // end), ended by a clear (or the end code).
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> cost(points * kPlanHorizon, kNone);
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<TStringTable> tables(detail::ParallelWorkers(points, threads));
    // The stretch from start a over at most marks steps. With fresh (each step's bits from a
    // fresh table), a stretch whose full table has coded patience steps in a row at more than
    // kGiveUp times the fresh cost goes no further: a clear pays there, and the plan need not
    // weigh the rest.
    auto code = [&](std::size_t a, std::size_t worker, std::size_t marks,
                    const std::vector<std::int64_t>* fresh) {
        TStringTable& table = tables[worker];
        table.Clear();
        const std::size_t start = a * kPlanStep;
        const std::size_t end = std::min(n, start + kPlanStep * marks);
        std::uint32_t nextCode = clearCode + 2;
        int width = startWidth;
        std::uint32_t largest = (1u << width) - 1;
        std::int64_t bits = 0;
        std::int64_t markBits = 0;
        std::size_t worse = 0;
        std::uint32_t prefix = FOrdered[start];
        std::size_t mark = start + kPlanStep;
        for (std::size_t i = start + 1; i <= end; ++i) {
            if (i == mark || i == end) {
                // The string so far, then the clear (or end) code, at the width reached.
                int last = width;
                if (nextCode > largest && width < kMaxCodeWidth) ++last;
                const std::size_t d = (i - start - 1) / kPlanStep;
                cost[a * kPlanHorizon + d] = bits + width + last;
                mark += kPlanStep;
                if (i == end) break;
                if (fresh != nullptr && nextCode > kLastStoredCode) {
                    const std::int64_t step = bits - markBits;
                    const std::int64_t alone = (*fresh)[a + d];
                    worse = static_cast<double>(step) > kGiveUp * static_cast<double>(alone)
                                ? worse + 1
                                : 0;
                    if (worse == kPatience) break;
                }
                markBits = bits;
            }
            const std::uint32_t key = (prefix << 8) | FOrdered[i];
            const int found = table.Find(key);
            if (found >= 0) {
                prefix = static_cast<std::uint32_t>(found);
                continue;
            }
            bits += width;
            if (nextCode > largest && width < kMaxCodeWidth) {
                ++width;
                largest = width == kMaxCodeWidth ? 4096 : (1u << width) - 1;
            }
            prefix = FOrdered[i];
            if (nextCode <= kLastStoredCode) table.Store(key, nextCode++);
        }
    };
    std::vector<std::int64_t> fresh(points);
    detail::ParallelFor(points, threads, [&](std::size_t a, std::size_t worker) {
        code(a, worker, 1, nullptr);
        fresh[a] = cost[a * kPlanHorizon];
    });
    detail::ParallelFor(points, threads, [&](std::size_t a, std::size_t worker) {
        code(a, worker, kPlanHorizon, &fresh);
    });
    // best[b]: the cheapest stream up to start b (points: the end).
    std::vector<std::int64_t> best(points + 1, kNone);
    std::vector<std::size_t> from(points + 1, 0);
    best[0] = 0;  // the stream starts without a clear code
    for (std::size_t a = 0; a < points; ++a) {
        if (best[a] == kNone) continue;
        for (std::size_t d = 0; d < kPlanHorizon && a + d + 1 <= points; ++d) {
            const std::int64_t c = cost[a * kPlanHorizon + d];
            if (c == kNone) continue;
            const std::size_t b = a + d + 1;
            if (best[a] + c < best[b]) {
                best[b] = best[a] + c;
                from[b] = a;
            }
        }
    }
    std::vector<std::size_t> plan;
    for (std::size_t b = from[points]; b > 0; b = from[b]) plan.push_back(b * kPlanStep);
    std::reverse(plan.begin(), plan.end());
    return plan;
}

std::int64_t TBestLZWEncoder::PlannedBits(const std::vector<std::size_t>& plan) const {
    return Run<false>(kPlanPolicy, nullptr, &plan);
}

std::vector<std::uint8_t> TBestLZWEncoder::PlannedCodes(const std::vector<std::size_t>& plan) {
    std::vector<std::uint8_t> packed;
    Run<true>(kPlanPolicy, &packed, &plan);
    return packed;
}

void TBestLZWEncoder::ChooseBest() {
    if (FChosen) return;
    FBestPolicy = kPolicies[0];
    TRunStats stats;
    FBestBits = Run<false>(kPolicies[0], nullptr, nullptr, &stats);
    FChosen = true;
    // A frame whose string table never gets half full codes the same under every policy.
    if (stats.ReachedHalf) ChooseClears(stats);
    ChooseParse();
}

void TBestLZWEncoder::ChooseClears(const TRunStats& stats) {
    // A table that fills less than twice under the first policy leaves a plan little to gain
    // (a clear in a table that still grows rarely pays for the codes it must learn again), and
    // the plan is the costliest part of the choice.
    const bool planned = stats.Fills >= 2;
    // The other policies and the plan are weighed on several threads; the earliest smallest
    // stream is kept, so the choice does not depend on their number.
    const std::size_t others = kPolicies.size() - 1;
    std::vector<std::int64_t> bits(others + 1, std::numeric_limits<std::int64_t>::max());
    std::vector<std::size_t> plan;
    detail::ParallelFor(others + (planned ? 1 : 0),
                        std::max(1u, std::thread::hardware_concurrency()),
                        [&](std::size_t task, std::size_t /*worker*/) {
                            if (task < others) {
                                bits[task] = Run<false>(kPolicies[task + 1], nullptr);
                                return;
                            }
                            plan = PlannedClears();
                            if (!plan.empty()) bits[task] = PlannedBits(plan);
                        });
    for (std::size_t task = 0; task < others; ++task)
        if (bits[task] < FBestBits) {
            FBestBits = bits[task];
            FBestPolicy = kPolicies[task + 1];
        }
    if (bits[others] < FBestBits) {
        FBestBits = bits[others];
        FBestPolicy = kPlanPolicy;
        FBestPlan = std::move(plan);
    }
}

// The flexible parses, with the clears of the best longest-string stream where it was planned
// and cleared where the table fills; only a smaller stream replaces the one chosen, the earliest
// smallest first, so the choice does not depend on the number of threads.
void TBestLZWEncoder::ChooseParse() {
    if (FOrdered.size() > kFlexibleMaxPixels) return;
    struct TTask {
        TFlexibleParse Parse;
        bool ClearWhenFull;
    };
    // Each parse with the plan's clears where the longest strings were planned (the table kept
    // when full), else cleared when the table fills. (On the benchmark's frames, neither a
    // planned frame cleared when full nor a table kept full and never cleared ever came out
    // smallest.)
    std::vector<TTask> tasks;
    for (const TFlexibleParse& parse : kFlexibleParses) tasks.push_back({parse, FBestPlan.empty()});
    std::vector<std::int64_t> bits(tasks.size());
    const std::vector<std::size_t> none;
    const std::size_t threads = FOrdered.size() < kFlexibleParallelPixels
                                    ? 1
                                    : std::max(1u, std::thread::hardware_concurrency());
    detail::ParallelFor(tasks.size(), threads, [&](std::size_t k, std::size_t /*worker*/) {
        const TTask& task = tasks[k];
        bits[k] = RunFlexible<false>(task.Parse, task.ClearWhenFull ? none : FBestPlan,
                                     task.ClearWhenFull, nullptr);
    });
    for (std::size_t k = 0; k < tasks.size(); ++k)
        if (bits[k] < FBestBits) {
            FBestBits = bits[k];
            FBestParse = tasks[k].Parse;
            FBestClearsWhenFull = tasks[k].ClearWhenFull;
        }
    if (FBestParse && FBestClearsWhenFull) FBestPlan.clear();
}

std::int64_t TBestLZWEncoder::SmallestSize() {
    ChooseBest();
    return ImageDataBytes(FBestBits);
}

std::int64_t TBestLZWEncoder::CodeBits(const TClearPolicy& policy) {
    return Run<false>(policy, nullptr);
}

std::vector<std::uint8_t> TBestLZWEncoder::PackedCodes(const TClearPolicy& policy) {
    std::vector<std::uint8_t> packed;
    Run<true>(policy, &packed);
    return packed;
}

std::vector<std::uint8_t> TBestLZWEncoder::ImageData() {
    ChooseBest();
    std::vector<std::uint8_t> packed;
    packed.reserve(static_cast<std::size_t>((FBestBits + 7) / 8));
    if (FBestParse)
        RunFlexible<true>(*FBestParse, FBestPlan, FBestClearsWhenFull, &packed);
    else
        Run<true>(FBestPolicy, &packed, FBestPlan.empty() ? nullptr : &FBestPlan);
    std::vector<std::uint8_t> data;
    data.reserve(packed.size() + packed.size() / kSubBlockData + 3);
    data.push_back(static_cast<std::uint8_t>(FMinCodeSize));
    for (std::size_t at = 0; at < packed.size(); at += kSubBlockData) {
        const std::size_t count = std::min(kSubBlockData, packed.size() - at);
        data.push_back(static_cast<std::uint8_t>(count));
        data.insert(data.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                    packed.begin() + static_cast<std::ptrdiff_t>(at + count));
    }
    data.push_back(0);
    return data;
}

bool TPreparedImageData::Codes(std::span<const std::uint8_t> indices, std::int32_t width,
                               std::int32_t height, bool interlaced) const noexcept {
    return !Data.empty() && width == Width && height == Height && interlaced == Interlaced &&
           std::equal(indices.begin(), indices.end(), Indices.begin(), Indices.end());
}

void TBestLZWEncoder::Write(TStream& stream) {
    const std::vector<std::uint8_t> data = ImageData();
    stream.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
}
