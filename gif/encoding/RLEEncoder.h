// TRLEEncoder: GIF image data of single-pixel codes and run codes, without a string table.
#pragma once

#include <array>
#include <cstdint>

#include "gif/encoding/GIFEncoder.h"

/// Writes image data that every GIF decoder reads as ordinary LZW data, but never searches a
/// string table: it writes pixel codes, and runs of one pixel through a "run ladder" whose
/// codes the decoder itself creates. Right after a clear code, pixel p followed by the codes
/// FirstFreeCode, FirstFreeCode + 1, ... makes code FirstFreeCode + n − 2 stand for n pixels p.
/// The encoder counts the codes since the last clear, so its code widths and clear codes fall
/// exactly where the decoder's table says. No table, no allocation.
class TRLEEncoder final : public TGIFEncoder {
  public:
    TRLEEncoder() = default;
    ~TRLEEncoder() override;

    /// The clear code, then the model of the decoder's table starts again.
    void EmitReset() override;
    void EncodePixels() override;

    /// Writes one code at the current width and follows the decoder's table: the width grows
    /// when the decoder's next free code reaches 2^width, and a clear code follows at ClearAt.
    void PutPlain(std::uint16_t code);
    /// Writes a run of n pixels RunPixel (n ≥ 1).
    void EmitRun(std::int64_t n);
    /// Right after a clear code: writes the run as rungs 1, 2, 3, ... of a new ladder.
    void BuildLadder(std::int64_t n);
    /// Writes the run with the ladder of RunPixel that is in the decoder's table.
    void UseLadder(std::int64_t n);
    /// A clear code and a new ladder when that takes fewer codes than n pixel codes.
    void RepeatOrRebuild(std::int64_t n);
    /// The codes a run of n pixels takes when written by ladders of at most m rungs.
    [[nodiscard]] static std::int64_t LadderCodeCount(std::int64_t n, std::int64_t m);
    /// The largest r with r × r ≤ x.
    [[nodiscard]] static std::int64_t FloorSqrt(std::int64_t x);
    /// Lets the codes since the clear run up to CodeBudget (while a ladder is built or used).
    void RaiseClearLimit();
    /// Back to NormalClearAt, with a clear code at once when that is already reached.
    void RestoreClearLimit();

    [[nodiscard]] std::string ClassName() const override { return "TRLEEncoder"; }

  private:
    /// The packing of the base EmitCode (least significant bit first, at the current width),
    /// collecting whole bytes here and handing them to the block writer in bulk, so that the
    /// code state stays in registers between codes.
    void PackStaged(std::uint16_t code) {
        FStagedBits |= std::uint64_t{code} << FStagedBitCount;
        FStagedBitCount += FCodeWidth;
        if (FStagedBitCount >= 32) {
            for (std::size_t k = 0; k < 4; ++k)
                FStage[FStageFill + k] = static_cast<std::uint8_t>(FStagedBits >> (8 * k));
            FStageFill += 4;
            FStagedBits >>= 32;
            FStagedBitCount -= 32;
            if (FStageFill >= kStageBytes) HandOverStage();
        }
    }
    void HandOverStage();
    /// Whole bytes to the block writer, the rest (under 8 bits) back to the base's bit bucket.
    void SyncToBase();
    /// The code that stands for a run of n pixels (n ≥ 2) of the current ladder.
    [[nodiscard]] std::uint16_t RunCode(std::int64_t n) const noexcept {
        return static_cast<std::uint16_t>(FFirstFreeCode + n - 2);
    }
    /// The runs of one stretch of the walk (the whole frame, or one row when interlaced), given
    /// the length of the run of RunPixel still open; returns the run still open at its end.
    template <bool kCheckLimit>
    std::int64_t EncodeStretch(const std::uint8_t* pixel, const std::uint8_t* end,
                               std::int64_t run);

    /// 4095 − FirstFreeCode: the codes the decoder's table takes after a clear.
    std::int32_t FCodeBudget = 0;
    /// ResetCode − 1: the codes after a clear at which the width first grows.
    std::int32_t FFirstWidenAt = 0;
    /// 9 for up to 3 bits per pixel, else ResetCode − 2 (so that plain codes stay at the start
    /// width).
    std::int32_t FNormalClearAt = 0;
    /// The colour index of the run being collected; −1 before the first pixel.
    std::int32_t FRunPixel = -1;
    /// The longest run of LadderPixel with a code in the decoder's table; 0 after a clear.
    std::int32_t FLadderTop = 0;
    std::int32_t FLadderPixel = 0;
    std::int32_t FCodesSinceClear = 0;
    std::int32_t FClearAt = 0;
    std::int32_t FWidenAt = 0;

    static constexpr std::size_t kStageBytes = 1024;
    std::uint64_t FStagedBits = 0;
    std::int32_t FStagedBitCount = 0;
    std::size_t FStageFill = 0;
    std::array<std::uint8_t, kStageBytes> FStage{};
};
