// The run-length encoder: pixel codes, run ladders, and an exact count of the decoder's table.
#include "gif/encoding/RLEEncoder.h"

#include "gif/encoding/ByteRuns.h"

namespace {

// The decoder's table holds codes up to 4095.
constexpr std::int32_t kLastTableCode = 4095;
// Up to 3 bits per pixel ResetCode − 2 would clear after a handful of codes; 9 lets the width
// grow a little instead.
constexpr std::int32_t kSmallPixelClearAt = 9;
constexpr std::uint8_t kSmallPixelBits = 3;
// LadderCodeCount(n) + 1 ≥ n for every n up to this.
constexpr std::int64_t kLongestPlainRun = 4;

}  // namespace

TRLEEncoder::~TRLEEncoder() = default;

void TRLEEncoder::EmitReset() {
    FWidenAt = FFirstWidenAt;
    FClearAt = FNormalClearAt;
    FCodesSinceClear = 0;
    FLadderTop = 0;
    // As the base EmitReset: the clear code goes out at the width in force; the decoder reads
    // the next code at the start width.
    FResetPending = true;
    PackStaged(FResetCode);
    FCodeWidth = FStartWidth;
}

void TRLEEncoder::HandOverStage() {
    if (FStageFill > 0) FBlockWriter->Write(FStage.data(), static_cast<std::int64_t>(FStageFill));
    FStageFill = 0;
}

void TRLEEncoder::SyncToBase() {
    while (FStagedBitCount >= 8) {
        FStage[FStageFill++] = static_cast<std::uint8_t>(FStagedBits);
        FStagedBits >>= 8;
        FStagedBitCount -= 8;
    }
    HandOverStage();
    FBitBucket = static_cast<std::uint32_t>(FStagedBits);
    FBucketBits = FStagedBitCount;
    FStagedBits = 0;
    FStagedBitCount = 0;
}

void TRLEEncoder::PutPlain(std::uint16_t code) {
    FResetPending = false;
    PackStaged(code);
    ++FCodesSinceClear;
    // After k codes the decoder's next free code is FirstFreeCode + k − 1; it widens when that
    // reaches 2^width.
    if (FCodesSinceClear >= FWidenAt) {
        ++FCodeWidth;
        FWidenAt += std::int32_t{1} << (FCodeWidth - 1);
    }
    if (FCodesSinceClear >= FClearAt) EmitReset();
}

void TRLEEncoder::RaiseClearLimit() { FClearAt = FCodeBudget; }

void TRLEEncoder::RestoreClearLimit() {
    FClearAt = FNormalClearAt;
    if (FCodesSinceClear >= FNormalClearAt) EmitReset();
}

void TRLEEncoder::EmitRun(std::int64_t n) {
    const auto pixel = static_cast<std::uint16_t>(FRunPixel);
    if (n == 1) {
        PutPlain(pixel);
    } else if (FResetPending) {
        BuildLadder(n);
    } else if (FLadderTop >= 2 && FLadderPixel == FRunPixel) {
        UseLadder(n);
    } else {
        RepeatOrRebuild(n);
    }
}

void TRLEEncoder::BuildLadder(std::int64_t n) {
    RaiseClearLimit();
    FLadderPixel = FRunPixel;
    const auto pixel = static_cast<std::uint16_t>(FRunPixel);
    std::int64_t k = 1;
    while (n > 0) {
        if (k == 1) {
            FLadderTop = 1;
            PutPlain(pixel);
            n -= 1;
        } else if (k <= n) {
            FLadderTop = static_cast<std::int32_t>(k);
            PutPlain(RunCode(k));
            n -= k;
        } else {
            // The rest is shorter than the next rung; its code still adds that rung.
            FLadderTop += 1;
            PutPlain(n == 1 ? pixel : RunCode(n));
            break;
        }
        // A clear code inside PutPlain (the table was full) starts a new ladder.
        k = FCodesSinceClear == 0 ? 1 : k + 1;
    }
    RestoreClearLimit();
}

void TRLEEncoder::RepeatOrRebuild(std::int64_t n) {
    // Up to 4 pixels a clear code and a ladder never take fewer codes (the short runs of
    // photographs skip the count).
    if (n > kLongestPlainRun && LadderCodeCount(n, FCodeBudget) + 1 < n) {
        EmitReset();
        BuildLadder(n);
        return;
    }
    const auto pixel = static_cast<std::uint16_t>(FRunPixel);
    for (std::int64_t i = 0; i < n; ++i) PutPlain(pixel);
}

void TRLEEncoder::UseLadder(std::int64_t n) {
    const std::int64_t top = FLadderTop;
    std::int64_t repeats = n / top;
    std::int64_t rest = n % top;
    std::int64_t restCodes = rest > 0 ? 1 : 0;
    if (FCodesSinceClear + repeats + restCodes > FCodeBudget) {
        // Only so many codes fit before the table is full; the rest follows a clear code.
        repeats = FCodeBudget - FCodesSinceClear;
        rest = n - repeats * top;
        restCodes = LadderCodeCount(rest, FCodeBudget) + 1;
    }
    if (LadderCodeCount(n, FCodeBudget) + 1 < repeats + restCodes) {
        EmitReset();
        BuildLadder(n);
        return;
    }
    RaiseClearLimit();
    const std::uint16_t topCode = RunCode(top);
    for (std::int64_t i = 0; i < repeats; ++i) PutPlain(topCode);
    if (rest > 0) {
        if (FResetPending)
            BuildLadder(rest);
        else
            PutPlain(rest == 1 ? static_cast<std::uint16_t>(FRunPixel) : RunCode(rest));
    }
    RestoreClearLimit();
}

std::int64_t TRLEEncoder::LadderCodeCount(std::int64_t n, std::int64_t m) {
    const std::int64_t perLadder = m * (m + 1) / 2;
    std::int64_t total = 0;
    while (perLadder <= n) {
        total += m;
        n -= perLadder;
    }
    if (n > 0) {
        // The smallest j with j × (j + 1) / 2 ≥ n.
        std::int64_t j = FloorSqrt(n);
        while (j * (j + 1) >= 2 * n) --j;
        while (j * (j + 1) < 2 * n) ++j;
        total += j;
    }
    return total;
}

std::int64_t TRLEEncoder::FloorSqrt(std::int64_t x) {
    if (x < 2) return x;
    // A power of two at or above the root, then Newton steps down to it.
    std::int64_t r = 1;
    std::int64_t v = x;
    do {
        v /= 4;
        r *= 2;
    } while (v != 0);
    for (;;) {
        const std::int64_t t = (x / r + r) / 2;
        if (t == r || t == r + 1) return r;
        r = t;
    }
}

void TRLEEncoder::EncodePixels() {
    FStagedBits = FBitBucket;
    FStagedBitCount = FBucketBits;
    FStageFill = 0;
    FFirstWidenAt = FResetCode - 1;
    FNormalClearAt = FPixelBits <= kSmallPixelBits ? kSmallPixelClearAt : FResetCode - 2;
    FCodeBudget = kLastTableCode - FFirstFreeCode;
    EmitReset();
    FCurrentPixel = FSourcePixels;
    FRunPixel = -1;
    std::int64_t run = 0;

    // The walk of AdvancePixel taken a stretch at a time (AdvanceStretch: the whole frame, or
    // one row in interlaced order). A run goes on across the rows.
    const bool checkLimit = FColorLimit < 256;
    do {
        if (checkLimit)
            run = EncodeStretch<true>(FCurrentPixel, FStretchEnd, run);
        else
            run = EncodeStretch<false>(FCurrentPixel, FStretchEnd, run);
    } while (AdvanceStretch());
    FRowRemaining = 0;
    EmitRun(run);
    SyncToBase();
}

template <bool kCheckLimit>
std::int64_t TRLEEncoder::EncodeStretch(const std::uint8_t* pixel, const std::uint8_t* end,
                                        std::int64_t run) {
    while (pixel != end) {
        const std::uint8_t c = *pixel;
        if (run > 0 && c == FRunPixel) {
            const std::uint8_t* next = detail::SkipRun(pixel + 1, end, c);
            run += next - pixel;
            pixel = next;
            continue;
        }
        // The check comes before the previous run is written, as it would pixel by pixel; the
        // rest of a run has the same value and needs none.
        if (kCheckLimit && c >= FColorLimit) {
            FCurrentPixel = pixel + 1;
            SyncToBase();
            RaiseColorNotInTable();
        }
        if (run == 1)
            PutPlain(static_cast<std::uint16_t>(FRunPixel));
        else if (run > 0)
            EmitRun(run);
        FRunPixel = c;
        // Most runs of a photograph are one pixel long.
        const std::uint8_t* next = pixel + 1;
        if (next != end && *next == c) next = detail::SkipRun(next + 1, end, c);
        run = next - pixel;
        pixel = next;
    }
    FCurrentPixel = end;
    return run;
}
