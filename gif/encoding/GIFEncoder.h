// TGIFEncoder: the code packing and pixel walk shared by the GIF image data encoders.
#pragma once

#include <cstdint>
#include <memory>

#include "gif/encoding/GIFWriter.h"
#include "platform/core/Object.h"
#include "platform/io/Stream.h"

/// Base of the image data encoders. EncodeFrame writes the LZW minimum code size, the codes
/// packed least significant bit first into data sub-blocks, and the block terminator.
class TGIFEncoder : public TObject {
  public:
    TGIFEncoder() = default;
    ~TGIFEncoder() override;

    /// Writes the complete image data of one frame to target. pixels holds width × height
    /// indices, rows top to bottom (not owned; may be null when there are none). A bit count
    /// below 2 is raised to 2. A pixel at or above colorLimit raises GIFException
    /// "Color not in color table"; the partial sub-block is then still written, the terminator
    /// not. A short write raises EWriteError.
    void EncodeFrame(TStream& target, std::uint8_t bitsPerPixel, std::int32_t width,
                     std::int32_t height, bool interlaced, const std::uint8_t* pixels,
                     std::int32_t colorLimit);

    /// Appends one code at the current width to the bit stream.
    virtual void EmitCode(std::uint16_t code);
    /// Emits the clear code and returns the width to the start width after it.
    virtual void EmitReset();
    /// The encoder's pixel loop.
    virtual void EncodePixels() = 0;

    /// (2^bits) − 1 in 16 bits.
    [[nodiscard]] static std::uint16_t CodeMaskFor(std::int32_t bits) noexcept {
        return static_cast<std::uint16_t>((1u << bits) - 1u);
    }

    [[nodiscard]] std::string ClassName() const override { return "TGIFEncoder"; }

  protected:
    /// Steps the walk to the next pixel, in interlaced row order when asked; false after the last.
    /// The caller moves CurrentPixel along within a stretch; AdvanceStretch sets it at a new row.
    bool AdvancePixel();
    /// Steps the walk to its next stretch of consecutive pixels. A plain frame is one stretch;
    /// an interlaced one has a stretch per row, in the order of the four passes. Sets
    /// CurrentPixel, StretchEnd and RowRemaining to the new row; false after the last.
    bool AdvanceStretch();
    /// The base packing step, callable without virtual dispatch from the pixel loops.
    void PackCode(std::uint16_t code) {
        FBitBucket |= static_cast<std::uint32_t>(code) << FBucketBits;
        FBucketBits += FCodeWidth;
        while (FBucketBits >= 8) {
            FBlockWriter->PutByte(static_cast<std::uint8_t>(FBitBucket));
            FBitBucket >>= 8;
            FBucketBits -= 8;
        }
        if (code == FStopCode && FBucketBits > 0) {
            // The unused high bits of the last byte are zero.
            FBlockWriter->PutByte(static_cast<std::uint8_t>(FBitBucket));
            FBitBucket = 0;
            FBucketBits = 0;
        }
    }
    /// Raises "Color not in color table".
    [[noreturn]] static void RaiseColorNotInTable();

    std::int32_t FColorLimit = 0;
    std::uint8_t FPixelBits = 2;
    TStream* FTargetStream = nullptr;
    std::int32_t FRowLength = 0;
    std::int32_t FRowCount = 0;
    bool FInterlacedOrder = false;
    const std::uint8_t* FSourcePixels = nullptr;
    std::unique_ptr<TGIFWriter> FBlockWriter;
    /// Pending code bits, oldest in the least significant bits; never more than 19 are held.
    std::uint32_t FBitBucket = 0;
    std::int32_t FBucketBits = 0;
    bool FResetPending = false;
    std::int32_t FCodeWidth = 3;
    std::int32_t FStartWidth = 3;
    /// Largest code of the current width; 4096 once the width is 12 (it never grows further).
    std::uint16_t FLargestCode = 7;
    std::uint16_t FResetCode = 4;
    std::uint16_t FStopCode = 5;
    std::uint16_t FFirstFreeCode = 6;
    const std::uint8_t* FCurrentPixel = nullptr;
    /// One past the last pixel of the current stretch (the whole frame, or one row interlaced).
    const std::uint8_t* FStretchEnd = nullptr;
    /// Pixels left before the walk changes row (the whole frame when not interlaced).
    std::int64_t FRowRemaining = 0;
    std::int32_t FCurrentRow = 0;
    /// Interlace pass, 0 to 3.
    std::int32_t FPassNumber = 0;
};
