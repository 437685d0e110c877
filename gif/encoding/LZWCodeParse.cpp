// The LZW parse kept as codes: the encoder's loop with its codes stored instead of packed,
// and the packing of the stored codes through a renumbering of the root codes.
#include "gif/encoding/LZWCodeParse.h"

#include <algorithm>
#include <new>

#include "gif/conversion/ParallelFor.h"
#include "gif/encoding/GIFWriter.h"

namespace {

// As in TLZWEncoder.
constexpr std::uint32_t kTableFullCode = 4095;
constexpr std::uint32_t kMaxCodeWidth = 12;
constexpr std::uint32_t kLargestTwelveBitCode = 4096;
constexpr std::uint16_t kUnseen = 0xFFFF;
constexpr std::uint8_t kBlockTerminator = 0x00;
constexpr std::int64_t kSpareEntries = 16;
// The renumbering's check takes bands of at least this many pixels, on at most so many threads.
constexpr std::int64_t kBandPixels = std::int64_t{1} << 21;
constexpr std::size_t kMaxBandThreads = 4;

constexpr std::uint32_t MaskFor(std::uint32_t bits) { return (1u << bits) - 1u; }

constexpr std::uint16_t Entry(std::uint32_t code, std::uint32_t width) {
    return static_cast<std::uint16_t>(code | (width << 12));
}

}  // namespace

TLZWCodeParse::TLZWCodeParse(std::vector<const std::uint8_t*> rows, std::int32_t width)
    : FRows(std::move(rows)),
      FWidth(width),
      FPixelCount(std::int64_t{width} * static_cast<std::int64_t>(FRows.size())) {
    if (FPixelCount <= 0) {
        FFailed = true;
        return;
    }
    try {
        // One entry per pixel and the few codes around them: the codes of anything the
        // encoder compresses at all fit.
        FEntryCapacity = FPixelCount + kSpareEntries;
        FEntries = std::make_unique_for_overwrite<std::uint16_t[]>(
            static_cast<std::size_t>(FEntryCapacity));
        FCodeTable = std::make_unique<THashTable>();
    } catch (const std::bad_alloc&) {
        FEntries.reset();
        FFailed = true;
        return;
    }
    Start(7);
}

TLZWCodeParse::~TLZWCodeParse() = default;

void TLZWCodeParse::Start(std::uint8_t codeSize) {
    FCodeSize = codeSize;
    FRootOf.fill(kUnseen);
    FRootCount = 0;
    FEntryCount = 0;
    FFirstPixel = true;
    FCodeTable->EmptyAll();
}

void TLZWCodeParse::ParseRow(std::size_t r) {
    if (FFailed || FFinished || r != FRowsParsed || r >= FRows.size()) {
        FFailed = true;
        FEntries.reset();
        return;
    }
    ++FRowsParsed;
    if (Feed(FRows[r], FWidth)) return;
    if (FFailed || FCodeSize == 8) {
        FFailed = true;
        FEntries.reset();
        return;
    }
    // More than 128 distinct indices: the walk so far starts over at 8 bits.
    Start(8);
    for (std::size_t k = 0; k <= r; ++k) {
        if (!Feed(FRows[k], FWidth)) {
            FFailed = true;
            FEntries.reset();
            return;
        }
    }
}

bool TLZWCodeParse::Feed(const std::uint8_t* pixels, std::int64_t count) {
    // Every entry of this call is checked against the room left once, up front: a pixel adds
    // at most two (its string's code and a clear code), the first clear code and Finish three.
    if (FEntryCapacity - FEntryCount < 2 * count + 3) {
        FFailed = true;
        return false;
    }
    const std::uint32_t resetCode = 1u << FCodeSize;
    const std::uint32_t firstFree = resetCode + 2;
    const std::uint32_t startWidth = FCodeSize + 1u;
    const std::uint32_t roots = resetCode;
    const std::uint8_t* p = pixels;
    const std::uint8_t* const end = pixels + count;
    std::uint16_t* out = FEntries.get() + FEntryCount;
    // The root code of an index, numbered as it first turns up; false past the last root.
    const auto rootOf = [&](std::uint8_t index, std::uint32_t& root) {
        root = FRootOf[index];
        if (root != kUnseen) return true;
        if (FRootCount == roots) return false;
        root = FRootCount++;
        FRootOf[index] = static_cast<std::uint16_t>(root);
        FIndexOfRoot[root] = index;
        return true;
    };
    if (FFirstPixel) {
        FFirstPixel = false;
        *out++ = Entry(resetCode, startWidth);
        FNextFree = firstFree;
        FScrambledNext = THashTable::ScrambleCode(firstFree);
        FCodeWidth = startWidth;
        FLargest = MaskFor(startWidth);
        std::uint32_t root = 0;
        if (!rootOf(*p++, root)) return false;
        FPrefix = THashTable::ScrambleCode(root);
    }
    std::uint16_t* const slots = FCodeTable->Slots();
    std::uint32_t* const keys = FCodeTable->Keys();
    std::uint32_t prefix = FPrefix;
    std::uint32_t nextFree = FNextFree;
    std::uint32_t scrambledNext = FScrambledNext;
    std::uint32_t largest = FLargest;
    std::uint32_t width = FCodeWidth;
    bool fits = true;
    // The same choices as TLZWEncoder::EncodeRunsWithLimit, step for step.
    while (p != end) {
        std::uint32_t c = FRootOf[*p];
        if (c == kUnseen && !rootOf(*p, c)) {
            fits = false;
            break;
        }
        ++p;
        const std::uint32_t key = (prefix << 8) | c;
        std::uint32_t h = prefix ^ THashTable::PixelShare(c);
        const std::uint32_t slot = THashTable::FindCode(slots, keys, key, h);
        if (slot != THashTable::kEmptySlot) {
            prefix = slot;
            continue;
        }
        const std::uint32_t missCode = nextFree;
        *out++ = Entry(THashTable::UnscrambleCode(prefix), width);
        prefix = THashTable::ScrambleCode(c);
        if (missCode > largest) {
            ++width;
            largest = width == kMaxCodeWidth ? kLargestTwelveBitCode : MaskFor(width);
        }
        if (missCode >= kTableFullCode) {
            *out++ = Entry(resetCode, width);
            width = startWidth;
            largest = MaskFor(startWidth);
            FCodeTable->EmptyAll();
            nextFree = firstFree;
            scrambledNext = THashTable::ScrambleCode(firstFree);
            continue;
        }
        slots[h] = static_cast<std::uint16_t>(scrambledNext);
        keys[scrambledNext] = key;
        ++nextFree;
        scrambledNext = (scrambledNext + THashTable::kScrambleFactor) & 0xFFFu;
    }
    FEntryCount = out - FEntries.get();
    FPrefix = prefix;
    FNextFree = nextFree;
    FScrambledNext = scrambledNext;
    FLargest = largest;
    FCodeWidth = width;
    return fits;
}

void TLZWCodeParse::Finish() {
    if (FFailed || FFinished) return;
    if (FRowsParsed != FRows.size()) {
        FFailed = true;
        FEntries.reset();
        return;
    }
    // TLZWEncoder::EmitCode for the last string, then for the end code: the width may grow
    // between the two.
    FEntries[static_cast<std::size_t>(FEntryCount++)] =
        Entry(THashTable::UnscrambleCode(FPrefix), FCodeWidth);
    if (FNextFree > FLargest) ++FCodeWidth;
    FEntries[static_cast<std::size_t>(FEntryCount++)] = Entry((1u << FCodeSize) + 1, FCodeWidth);
    FFinished = true;
    FCodeTable.reset();
}

void TLZWCodeParse::KeepSource(const TBitmap& source) {
    FSource.Assign(&source);
    FHasSource = true;
}

bool TLZWCodeParse::FindRenumbering(const std::uint8_t* indices, std::int32_t width,
                                    std::int32_t height,
                                    std::array<std::uint16_t, 256>& map) const {
    // Two passes over bands of rows on a few threads, neither with a branch per pixel: each
    // band stores every pixel's index under its parsed index (the last one stays), then the
    // bands' findings merged into one map, every pixel is checked against it.
    const std::size_t rows = static_cast<std::size_t>(height);
    const std::size_t bands = std::min<std::size_t>(
        rows, std::clamp<std::size_t>(static_cast<std::size_t>(FPixelCount / kBandPixels), 1,
                                      kMaxBandThreads));
    // Each row of the band, as parsed and as the frame holds it now.
    const auto forEachRow = [&](std::size_t band, auto visit) {
        const auto first = static_cast<std::int32_t>(rows * band / bands);
        const auto last = static_cast<std::int32_t>(rows * (band + 1) / bands);
        for (std::int32_t r = first; r < last; ++r)
            visit(FSource.ScanLine(r), indices + static_cast<std::ptrdiff_t>(r) * width);
    };
    std::vector<std::array<std::uint16_t, 256>> found(bands);
    detail::ParallelFor(bands, bands, [&](std::size_t band, std::size_t) {
        std::array<std::uint16_t, 256> seen;
        seen.fill(kUnseen);
        forEachRow(band, [&](const std::uint8_t* parsed, const std::uint8_t* now) {
            for (std::int32_t x = 0; x < width; ++x) seen[parsed[x]] = now[x];
        });
        found[band] = seen;
    });
    map.fill(kUnseen);
    for (const auto& seen : found)
        for (std::size_t v = 0; v < 256; ++v)
            if (seen[v] != kUnseen) map[v] = seen[v];
    std::vector<std::uint32_t> mismatch(bands, 0);
    detail::ParallelFor(bands, bands, [&](std::size_t band, std::size_t) {
        const std::array<std::uint16_t, 256> to = map;
        std::uint32_t differs = 0;
        forEachRow(band, [&](const std::uint8_t* parsed, const std::uint8_t* now) {
            for (std::int32_t x = 0; x < width; ++x)
                differs |= static_cast<std::uint32_t>(to[parsed[x]] ^ now[x]);
        });
        mismatch[band] = differs;
    });
    for (const std::uint32_t differs : mismatch)
        if (differs != 0) return false;
    // One to one: no two parsed indices may have become the same index.
    std::array<bool, 256> taken{};
    for (const std::uint16_t to : map) {
        if (to == kUnseen) continue;
        if (taken[to]) return false;
        taken[to] = true;
    }
    return true;
}

bool TLZWCodeParse::WriteIfSame(TStream& target, const std::uint8_t* indices, std::int32_t width,
                                std::int32_t height, std::int32_t bitsPerPixel,
                                std::int32_t colorLimit) const {
    if (!FFinished || FFailed || !FHasSource || bitsPerPixel != FCodeSize || indices == nullptr ||
        width <= 0 || height <= 0 || std::int64_t{width} * height != FPixelCount ||
        FSource.Width() != width || FSource.Height() != height ||
        FSource.PixelFormat() != TPixelFormat::pf8bit)
        return false;
    std::array<std::uint16_t, 256> map{};
    if (!FindRenumbering(indices, width, height, map)) return false;
    // A used index at or beyond the limit: the encoder's own error is left to the encoder.
    for (const std::uint16_t to : map)
        if (to != kUnseen && to >= colorLimit) return false;
    // The non-root codes stay; a root code stands for a parsed index and takes its new number.
    std::array<std::uint16_t, 4096> codes{};
    for (std::uint32_t c = 0; c < codes.size(); ++c) codes[c] = static_cast<std::uint16_t>(c);
    for (std::uint32_t root = 0; root < FRootCount; ++root) {
        const std::uint16_t to = map[FIndexOfRoot[root]];
        // A root no pixel of the frame holds any more cannot be: every parsed index was seen.
        if (to == kUnseen) return false;
        codes[root] = to;
    }

    target.WriteBuffer(&FCodeSize, 1);
    TGIFWriter blocks(target);
    // TGIFEncoder::PackCode: least significant bit first, the last byte's unused bits zero.
    // Whole 32-bit groups leave the bucket without a branch, as in the encoder's loop.
    constexpr std::size_t kStageBytes = 4096;
    std::uint8_t stage[kStageBytes + 8];
    std::size_t staged = 0;
    std::uint64_t bucket = 0;
    std::uint32_t bucketBits = 0;
    const std::uint16_t* const entries = FEntries.get();
    for (std::int64_t i = 0; i < FEntryCount; ++i) {
        const std::uint16_t entry = entries[i];
        bucket |= static_cast<std::uint64_t>(codes[entry & 0xFFFu]) << bucketBits;
        bucketBits += entry >> 12;
        const std::uint32_t full = bucketBits >= 32 ? 1u : 0u;
        stage[staged] = static_cast<std::uint8_t>(bucket);
        stage[staged + 1] = static_cast<std::uint8_t>(bucket >> 8);
        stage[staged + 2] = static_cast<std::uint8_t>(bucket >> 16);
        stage[staged + 3] = static_cast<std::uint8_t>(bucket >> 24);
        staged += 4 * full;
        bucket >>= 32 * full;
        bucketBits -= 32 * full;
        if (staged >= kStageBytes) {
            blocks.Write(stage, static_cast<std::int64_t>(staged));
            staged = 0;
        }
    }
    while (bucketBits >= 8) {
        stage[staged++] = static_cast<std::uint8_t>(bucket);
        bucket >>= 8;
        bucketBits -= 8;
    }
    if (bucketBits > 0) stage[staged++] = static_cast<std::uint8_t>(bucket);
    if (staged > 0) blocks.Write(stage, static_cast<std::int64_t>(staged));
    if (blocks.PendingData()) blocks.FlushBlock();
    target.WriteBuffer(&kBlockTerminator, 1);
    return true;
}
