// The encoders' shared part: frame set-up, LSB-first code packing, plain and interlaced walk.
#include "gif/encoding/GIFEncoder.h"

#include "gif/encoding/EncodingMessages.h"
#include "gif/model/GIFException.h"
#include "gif/model/InterlacePass.h"

namespace {

// EncodeFrame produces one frame's image data: a minimum code size byte, the packed codes in
// sub-blocks, then a zero terminator. It sets the shared code and position state before calling
// EncodePixels, and adds the stop code afterwards. AdvancePixel and AdvanceStretch count through
// the source in stretches, the whole image when plain or one row when interlaced.
constexpr std::uint8_t kBlockTerminator = 0x00;
constexpr std::int32_t kLastPass = static_cast<std::int32_t>(detail::kInterlacePasses.size()) - 1;

}  // namespace

TGIFEncoder::~TGIFEncoder() = default;

void TGIFEncoder::RaiseColorNotInTable() {
    throw GIFException(EncodingMessages::kColorNotInColorTable);
}

void TGIFEncoder::EncodeFrame(TStream& target, std::uint8_t bitsPerPixel, std::int32_t width,
                              std::int32_t height, bool interlaced, const std::uint8_t* pixels,
                              std::int32_t colorLimit) {
    FTargetStream = &target;
    // The LZW minimum code size is at least 2 even for two-colour frames.
    FPixelBits = bitsPerPixel < 2 ? std::uint8_t{2} : bitsPerPixel;
    FRowLength = width;
    FRowCount = height;
    FInterlacedOrder = interlaced;
    FSourcePixels = pixels;
    FColorLimit = colorLimit;

    // One bit wider than a pixel, to make room for the reset and stop codes above the colours: 8
    // bits give width 9, reset 256, stop 257 and first free code 258.
    FStartWidth = FPixelBits + 1;
    const std::uint8_t minimumCodeSize = FPixelBits;
    target.WriteBuffer(&minimumCodeSize, 1);

    FCodeWidth = FStartWidth;
    FLargestCode = CodeMaskFor(FCodeWidth);
    FResetCode = static_cast<std::uint16_t>(1u << (FStartWidth - 1));
    FStopCode = static_cast<std::uint16_t>(FResetCode + 1);
    FFirstFreeCode = static_cast<std::uint16_t>(FResetCode + 2);
    FBitBucket = 0;
    FBucketBits = 0;
    FResetPending = false;

    const bool hasPixels = pixels != nullptr && height > 0 && width > 0;
    // Widened before multiplying, so a large frame cannot overflow 32 bits.
    FRowRemaining = interlaced ? width : static_cast<std::int64_t>(width) * height;
    FCurrentRow = 0;
    FPassNumber = 0;
    FCurrentPixel = pixels;
    FStretchEnd = hasPixels ? pixels + FRowRemaining : pixels;

    FBlockWriter = std::make_unique<TGIFWriter>(target);
    try {
        if (hasPixels) EncodePixels();
        // Sent for a frame without pixels too, so the code stream is still ended.
        EmitCode(FStopCode);
    } catch (...) {
        // The partial sub-block still goes out; the terminator does not.
        FBlockWriter.reset();
        throw;
    }
    // Flushed here rather than in the destructor so that a failed write reaches the caller.
    if (FBlockWriter->PendingData()) FBlockWriter->FlushBlock();
    FBlockWriter.reset();
    target.WriteBuffer(&kBlockTerminator, 1);
}

void TGIFEncoder::EmitCode(std::uint16_t code) { PackCode(code); }

void TGIFEncoder::EmitReset() {
    // Set before the code is emitted, so the flag is already up while PackCode runs.
    FResetPending = true;
    EmitCode(FResetCode);
}

bool TGIFEncoder::AdvancePixel() {
    // Only the count changes here; FCurrentPixel moves only when AdvanceStretch opens a new row.
    if (--FRowRemaining >= 1) return true;
    return AdvanceStretch();
}

bool TGIFEncoder::AdvanceStretch() {
    if (!FInterlacedOrder) return false;
    FCurrentRow += detail::kInterlacePasses[static_cast<std::size_t>(FPassNumber)].Step;
    // Loops because short images skip whole passes: with 3 rows, row 0 steps to 8, pass 1 starts
    // at 4, and pass 2 finally gives row 2.
    while (FCurrentRow >= FRowCount && FPassNumber < kLastPass) {
        ++FPassNumber;
        FCurrentRow = detail::kInterlacePasses[static_cast<std::size_t>(FPassNumber)].Start;
    }
    if (FCurrentRow >= FRowCount) return false;
    FCurrentPixel = FSourcePixels + static_cast<std::int64_t>(FCurrentRow) * FRowLength;
    FRowRemaining = FRowLength;
    FStretchEnd = FCurrentPixel + FRowLength;
    return true;
}
