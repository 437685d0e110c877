// The LZW encoder: greedy longest-match strings over the frame's pixel walk.
#include "gif/encoding/LZWEncoder.h"

#include <array>
#include <cstring>

namespace {

// Codes run from the clear code + 2 up to 4094; the miss that would assign 4095 clears instead.
constexpr std::uint32_t kTableFullCode = 4095;
constexpr std::int32_t kMaxCodeWidth = 12;
constexpr std::uint16_t kLargestTwelveBitCode = 4096;

// Pixels encoded between two hand-overs of the staged bytes to the sub-block writer; a pixel
// adds at most two 12-bit codes (its prefix and a clear code), so 3 bytes.
constexpr std::size_t kBlockPixels = 2048;
constexpr std::size_t kStageBytes = kBlockPixels * 3;

// The scrambled numbers of the root codes (one per pixel value): after a miss the next prefix
// comes from this small table rather than from a multiply on the path to the next probe.
constexpr std::array<std::uint16_t, 256> kScrambledRoots = [] {
    std::array<std::uint16_t, 256> roots{};
    for (std::uint32_t c = 0; c < 256; ++c)
        roots[c] = static_cast<std::uint16_t>(THashTable::ScrambleCode(c));
    return roots;
}();

}  // namespace

TLZWEncoder::~TLZWEncoder() = default;

void TLZWEncoder::EmitCode(std::uint16_t code) {
    PackCode(code);
    if (FNextFreeCode > FLargestCode || FResetPending) {
        if (FResetPending) {
            FCodeWidth = FStartWidth;
            FLargestCode = CodeMaskFor(FStartWidth);
            FResetPending = false;
        } else {
            ++FCodeWidth;
            FLargestCode =
                FCodeWidth == kMaxCodeWidth ? kLargestTwelveBitCode : CodeMaskFor(FCodeWidth);
        }
    }
}

void TLZWEncoder::EmitReset() {
    TGIFEncoder::EmitReset();
    FCodeTable->EmptyAll();
    FNextFreeCode = static_cast<std::uint16_t>(FResetCode + 2);
}

void TLZWEncoder::EncodePixels() {
    FCodeTable = std::make_unique<THashTable>();
    struct TableRelease {
        std::unique_ptr<THashTable>& table;
        ~TableRelease() { table.reset(); }
    } release{FCodeTable};

    FNextFreeCode = FFirstFreeCode;
    EmitReset();
    const std::uint8_t first = *FCurrentPixel++;
    if (first >= FColorLimit) RaiseColorNotInTable();
    FCurrentPrefix = first;
    EncodeRuns();
    EmitCode(FCurrentPrefix);
}

void TLZWEncoder::EncodeRuns() {
    // Every byte is a valid index of a table of 256 colours, so the check is left out then.
    if (FColorLimit >= 256)
        EncodeRunsWithLimit<false>();
    else
        EncodeRunsWithLimit<true>();
}

// The walk of AdvancePixel taken a stretch at a time (AdvanceStretch: the whole frame, or one
// row when interlaced) and within a run a block at a time, with the string table, bit bucket and
// code state held in locals so that the byte stores of the packing do not force them back to
// memory.
template <bool kCheckLimit>
void TLZWEncoder::EncodeRunsWithLimit() {
    std::uint16_t* const slots = FCodeTable->Slots();
    std::uint32_t* const keys = FCodeTable->Keys();
    const std::uint32_t colorLimit = static_cast<std::uint32_t>(FColorLimit);
    const std::uint32_t resetCode = FResetCode;
    const std::uint32_t firstFree = FFirstFreeCode;
    const std::int32_t startWidth = FStartWidth;
    // The loop keeps the prefix in the table's scrambled numbering (see THashTable) and turns
    // it back into a code only when it is written.
    std::uint32_t prefix = THashTable::ScrambleCode(FCurrentPrefix);
    std::uint32_t nextFree = FNextFreeCode;
    std::uint32_t scrambledNext = THashTable::ScrambleCode(nextFree);
    std::uint32_t largest = FLargestCode;
    std::int32_t width = FCodeWidth;
    std::uint64_t bucket = FBitBucket;
    std::int32_t bucketBits = FBucketBits;

    std::uint8_t stage[kStageBytes + 16];
    std::size_t staged = 0;

    // Whole bytes go to the writer; fewer than 8 bits stay in the members' bucket.
    auto syncBack = [&] {
        while (bucketBits >= 8) {
            stage[staged++] = static_cast<std::uint8_t>(bucket);
            bucket >>= 8;
            bucketBits -= 8;
        }
        if (staged > 0) FBlockWriter->Write(stage, static_cast<std::int64_t>(staged));
        staged = 0;
        FBitBucket = static_cast<std::uint32_t>(bucket);
        FBucketBits = bucketBits;
        FCurrentPrefix = static_cast<std::uint16_t>(THashTable::UnscrambleCode(prefix));
        FNextFreeCode = static_cast<std::uint16_t>(nextFree);
        FLargestCode = static_cast<std::uint16_t>(largest);
        FCodeWidth = width;
    };
    // Appends whole 32-bit groups of the bucket to the stage; the stage is handed on in bulk.
    auto drainWords = [&] {
        const std::uint32_t full = bucketBits >= 32 ? 1u : 0u;
        stage[staged] = static_cast<std::uint8_t>(bucket);
        stage[staged + 1] = static_cast<std::uint8_t>(bucket >> 8);
        stage[staged + 2] = static_cast<std::uint8_t>(bucket >> 16);
        stage[staged + 3] = static_cast<std::uint8_t>(bucket >> 24);
        staged += 4 * full;
        bucket >>= 32 * full;
        bucketBits -= static_cast<std::int32_t>(32 * full);
    };
    auto flushStage = [&] {
        if (staged > 0) FBlockWriter->Write(stage, static_cast<std::int64_t>(staged));
        staged = 0;
    };

    const std::uint8_t* p = FCurrentPixel;
    const std::uint8_t* end = FStretchEnd;

    for (;;) {
        while (p != end) {
            // Nothing is called inside a block, so the state stays in registers.
            const std::uint8_t* const blockEnd =
                end - p > static_cast<std::ptrdiff_t>(kBlockPixels) ? p + kBlockPixels : end;
            while (p != blockEnd) {
                const std::uint32_t c = *p++;
                if (kCheckLimit && c >= colorLimit) {
                    syncBack();
                    RaiseColorNotInTable();
                }
                const std::uint32_t key = (prefix << 8) | c;
                // HomeSlot(key): the pixel's share does not depend on the string matched so far,
                // so only one XOR lies between a match and this probe.
                std::uint32_t h = prefix ^ THashTable::PixelShare(c);
                std::uint32_t slot = slots[h];
                // A hit extends the string; a miss writes its prefix and stores the new string.
                if (slot != THashTable::kEmptySlot) {
                    if (keys[slot] == key) {
                        prefix = slot;
                        continue;
                    }
                    // A collision: probe on until the key or an empty slot turns up.
                    bool found = false;
                    for (;;) {
                        h = THashTable::NextSlot(h);
                        slot = slots[h];
                        if (slot == THashTable::kEmptySlot) break;
                        if (keys[slot] == key) {
                            found = true;
                            break;
                        }
                    }
                    if (found) {
                        prefix = slot;
                        continue;
                    }
                }
                const std::uint32_t missCode = nextFree;
                bucket |= static_cast<std::uint64_t>(THashTable::UnscrambleCode(prefix))
                          << bucketBits;
                bucketBits += width;
                drainWords();
                prefix = kScrambledRoots[c];
                if (missCode > largest) {
                    ++width;
                    largest = width == kMaxCodeWidth ? kLargestTwelveBitCode : CodeMaskFor(width);
                }
                if (missCode >= kTableFullCode) {
                    // The table is full: a clear code instead of a new string.
                    bucket |= static_cast<std::uint64_t>(resetCode) << bucketBits;
                    bucketBits += width;
                    drainWords();
                    width = startWidth;
                    largest = CodeMaskFor(startWidth);
                    FCodeTable->EmptyAll();
                    nextFree = firstFree;
                    scrambledNext = THashTable::ScrambleCode(firstFree);
                    continue;
                }
                slots[h] = static_cast<std::uint16_t>(scrambledNext);
                keys[scrambledNext] = key;
                ++nextFree;
                // ScrambleCode(nextFree), kept up by its step rather than recomputed.
                scrambledNext = (scrambledNext + THashTable::kScrambleFactor) & 0xFFFu;
            }
            flushStage();
        }
        FCurrentPixel = p;
        if (!AdvanceStretch()) break;
        p = FCurrentPixel;
        end = FStretchEnd;
    }
    FCurrentPixel = p;
    FRowRemaining = 0;
    syncBack();
}
