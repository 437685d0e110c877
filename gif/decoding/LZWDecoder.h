// TLZWDecoder: the variable-width LZW decoder of GIF image data (codes up to 12 bits, packed
// least significant bit first in data sub-blocks).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class TStream;

/// The decoder state of one frame. It exists only while a frame's image data is decoded;
/// everything is fixed-size, so decoding allocates nothing. All bytes come from the stream
/// through ReadExact-style exact reads, one sub-block at a time.
class TLZWDecoder {
  public:
    /// Receives the decoder's warnings ("Premature end of data", "Decoder bit buffer under-run").
    using TWarningSink = std::function<void(const std::string& message)>;

    static constexpr int kTableSize = 4096;
    static constexpr int kMaxCode = kTableSize - 1;
    static constexpr int kStackSize = 8192;
    static constexpr int kBitBufferBytes = 258;
    /// Above 11 the codes would be wider than 12 bits and index past the tables.
    static constexpr int kMaxMinCodeSize = 11;
    /// NextIndex results: the input ran out, or the end code was met.
    static constexpr int kInputEnded = -1;
    static constexpr int kEndCodeMet = -2;

    /// Decodes one frame's image data: the minimum code size byte, then the data sub-blocks.
    /// pixels (width x height bytes, may be null when that is 0) must hold fill already;
    /// pixels the data does not reach keep it. Interlaced frames are stored in their four-pass
    /// row order. Afterwards one more index is read and dropped, which in a well-formed stream
    /// consumes the end code and the block terminator. Throws GIFException "Invalid LZW code
    /// size" (minimum code size above 11), "Circular decoder table entry" (corrupt table) and
    /// "Premature end of data" (a stream that delivers fewer bytes than its size promises).
    static void DecodeFrame(TStream& stream, std::uint8_t* pixels, int width, int height,
                            bool interlaced, std::uint8_t fill, const TWarningSink& warning);

    /// A decoder reading from stream, which stands on the minimum code size byte. warning must
    /// outlive the decoder.
    TLZWDecoder(TStream& stream, const TWarningSink& warning);
    TLZWDecoder(const TLZWDecoder&) = delete;
    TLZWDecoder& operator=(const TLZWDecoder&) = delete;

    /// Sets the decoder up for minCodeSize; throws GIFException "Invalid LZW code size" above 11.
    void Start(int minCodeSize);
    /// The next colour index (0 or greater), kInputEnded or kEndCodeMet. Once negative, every
    /// further call returns the same value without reading.
    [[nodiscard]] int NextIndex();
    /// Reads one code, maintains the tables and returns one index, or a negative end value.
    [[nodiscard]] int ExpandCode();
    /// The next code of width bits, or kInputEnded.
    [[nodiscard]] int FetchCode(int width);
    /// Reads one byte of the stream, or -1 at its end.
    [[nodiscard]] int ReadByte();

  private:
    /// Decodes up to count indices into out (in order, out holding fill) and returns how many
    /// were written; stops at the first negative result. The results are those of count calls
    /// of NextIndex.
    std::size_t DecodeRun(std::uint8_t* out, std::size_t count, std::uint8_t fill);
    /// DecodeRun's loop while the table is well-formed: every string is copied from where it
    /// stands in the output already. Leaves corrupt data to NextIndex.
    std::size_t DecodeFastPath(std::uint8_t* out, std::size_t count);
    /// A code fetched already, applied to the tables: ExpandCode after its FetchCode.
    int ProcessCode(int code);
    /// Fills the prefix and suffix tables from the fast loop's entries, once.
    void MaterializeTables() noexcept;
    void ResetTable() noexcept;
    bool RefillBitBuffer();
    int TakeCode(int width) noexcept;
    void SkipRemainingData();
    void Warn(const char* message) const;
    void Push(int index);
    [[nodiscard]] int PrefixOf(int code) const noexcept;
    [[nodiscard]] int SuffixOf(int code) const noexcept;

    TStream& FStream;
    const TWarningSink& FWarning;
    std::int64_t FStreamPos = 0;   // tracked here so that each sub-block costs no position query
    std::int64_t FStreamSize = 0;  // the stream does not grow while it is read

    int FMinCodeSize = 0;       // 0 ..= 11
    int FResetCode = 0;         // 1 ..= 2048
    int FStopCode = 0;          // ResetCode + 1
    int FCodeWidth = 0;         // MinCodeSize + 1 ..= 12
    int FWidthLimit = 0;        // 2 ..= 4096
    int FNextFreeCode = 0;      // ResetCode + 2 ..= 4096
    int FFirstIndex = 0;        // 0 ..= 4095
    int FPreviousCode = 0;      // 0 ..= 4095
    int FEnded = 0;             // 0, or the negative result that ended the decode
    std::size_t FOutPos = 0;    // pixels DecodeRun has written, kept for its error path
    bool FClearPending = true;  // the next FetchCode hands out ResetCode
    bool FTerminatorSeen = false;

    // Entries from ResetCode + 2 below NextFreeCode are valid; every other entry at or above
    // ResetCode reads as (0, 0), which is what a clear code leaves there.
    std::array<std::uint16_t, kTableSize> FPrefix;  // ..= 4095
    std::array<std::uint8_t, kTableSize> FSuffix;   // only the low 8 bits are ever stored
    // The fast loop's form of the same entries: where each code's string can be copied from
    // and its length. Roots copy from a constant table, strings from where they stand in the
    // output already: every new entry is the previous string plus the first index of the next
    // one, which directly follows it. Prefix and suffix
    // tables are filled from these only when entry-by-entry decoding takes over.
    struct TFastEntry {
        const std::uint8_t* Source;
        std::uint32_t Length;  // 1 ..= 4096, or kControlLength for the clear and end codes
        std::uint32_t Prefix;  // ..= 4095
    };
    // The roots' entries, the same in every frame: copied in one go at each frame's start.
    static const std::array<TFastEntry, kTableSize / 2> kRootEntries;
    // A full table writes its would-be entries to the spare slots behind it, which nothing
    // reads; that spares the loop a test per code.
    static constexpr int kSpareEntries = 64;
    // Left uninitialised (65 KiB a frame): entries are written before they are read.
    std::array<TFastEntry, kTableSize + kSpareEntries> FEntries;
    bool FTablesInEntries = false;

    std::array<std::uint8_t, kStackSize> FStack;  // written before read, like the tables
    int FStackTop = 0;                            // 0 ..= kStackSize

    // Bytes 0 and 1: the last two bytes of the previous sub-block; from 2: the current one.
    // Four spare bytes stay zero past the valid ones, so a code reaching past a short
    // sub-block reads zero bits there.
    std::array<std::uint8_t, kBitBufferBytes + 6> FBitBuffer{};
    int FBitPos = 0;       // ..= BitEnd
    int FBitEnd = 0;       // BufferBytes * 8
    int FBufferBytes = 2;  // 2 ..= 257
};
