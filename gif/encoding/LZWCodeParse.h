// TLZWCodeParse: the LZW encoder's parse of a frame's indices kept as codes, packed later
// through a one-to-one renumbering of the indices.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/encoding/HashTable.h"
#include "platform/core/Object.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/Stream.h"

/// The codes TLZWEncoder would write for a plain (not interlaced) walk of a frame's indices,
/// found while the indices are still provisional: renumbering the indices one to one changes
/// none of the encoder's choices, only the root codes. The choices do depend on the code size,
/// so the parse takes 7 bits while the rows hold at most 128 distinct indices and starts over
/// at 8 bits when a row brings more. Rows are parsed in order, on one thread; WriteIfSame then
/// writes the image data of a frame whose indices are such a renumbering of the parsed ones,
/// and refuses any other frame.
class TLZWCodeParse : public TObject {
  public:
    /// A parse of rows (top to bottom, width indices each; not owned, they must stay until
    /// Finish). It gives up (Failed) when the codes would need more than one 16-bit entry per
    /// pixel, or their memory cannot be had.
    TLZWCodeParse(std::vector<const std::uint8_t*> rows, std::int32_t width);
    ~TLZWCodeParse() override;

    /// Parses row r; rows come in order from 0, each once it holds its final indices.
    void ParseRow(std::size_t r);
    /// Ends the walk after the last row: the last string's code and the end code.
    void Finish();
    /// Keeps the parsed indices (a shared copy of the 8-bit bitmap holding them, rows top to
    /// bottom) for the check of WriteIfSame.
    void KeepSource(const TBitmap& source);

    [[nodiscard]] bool Failed() const noexcept { return FFailed; }
    /// The code size parsed for: 7 or 8 bits.
    [[nodiscard]] std::uint8_t CodeSize() const noexcept { return FCodeSize; }

    /// Writes the frame's image data exactly as TLZWEncoder::EncodeFrame with bitsPerPixel
    /// writes indices (width × height, not interlaced, rows top to bottom), when bitsPerPixel
    /// is the parse's code size, indices equal the parsed ones renumbered one to one and
    /// every index lies below colorLimit; returns false, having written nothing, otherwise
    /// (or when the parse is not finished or gave up).
    bool WriteIfSame(TStream& target, const std::uint8_t* indices, std::int32_t width,
                     std::int32_t height, std::int32_t bitsPerPixel, std::int32_t colorLimit) const;

    [[nodiscard]] std::string ClassName() const override { return "TLZWCodeParse"; }

  private:
    /// Starts the walk over at codeSize bits.
    void Start(std::uint8_t codeSize);
    /// Parses count pixels; false when they bring more distinct indices than the code size
    /// has root codes.
    bool Feed(const std::uint8_t* pixels, std::int64_t count);
    /// The renumbering of the kept indices onto indices, or false when there is none.
    bool FindRenumbering(const std::uint8_t* indices, std::int32_t width, std::int32_t height,
                         std::array<std::uint16_t, 256>& map) const;

    std::vector<const std::uint8_t*> FRows;
    std::int32_t FWidth;
    std::int64_t FPixelCount;
    std::size_t FRowsParsed = 0;
    /// FEntryCount entries of FEntryCapacity, each a code in the low 12 bits and its width in
    /// the high 4 (the pages are touched as written).
    std::unique_ptr<std::uint16_t[]> FEntries;
    std::int64_t FEntryCapacity = 0;
    std::int64_t FEntryCount = 0;
    std::unique_ptr<THashTable> FCodeTable;
    bool FFinished = false;
    bool FFailed = false;
    std::uint8_t FCodeSize = 7;
    /// The root code of each index, numbered as the indices first turn up; kUnseen before.
    std::array<std::uint16_t, 256> FRootOf{};
    /// The index of each root code.
    std::array<std::uint8_t, 256> FIndexOfRoot{};
    std::uint32_t FRootCount = 0;
    // The encoder's state between two rows.
    bool FFirstPixel = true;
    std::uint32_t FPrefix = 0;  // scrambled
    std::uint32_t FNextFree = 0;
    std::uint32_t FScrambledNext = 0;
    std::uint32_t FLargest = 0;
    std::uint32_t FCodeWidth = 0;
    TBitmap FSource;
    bool FHasSource = false;
};
