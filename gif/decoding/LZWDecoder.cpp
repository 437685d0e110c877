// The LZW decoder: sub-block bit buffer, string table and output stack, and the frame loop
// that decodes straight into a frame's pixel buffer.
#include "gif/decoding/LZWDecoder.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>

#include "gif/decoding/DecodingMessages.h"
#include "gif/decoding/StreamReading.h"
#include "gif/model/GIFException.h"
#include "gif/model/InterlacePass.h"
#include "platform/io/LittleEndian.h"
#include "platform/io/Stream.h"

namespace {

constexpr std::size_t kChunk = 8;
// The length the fast loop's table gives the clear and end codes: more than any string that
// fits (see roomEnd), so one test sends them, and strings too close to the end of the pixels,
// to the step that handles all the rare cases.
constexpr std::uint32_t kControlLength = 0xFFFFFFFF;
// A position plus that length must not wrap for the test to hold.
static_assert(sizeof(std::size_t) > sizeof(kControlLength));

// The string of every root code r: the single index r (its low 8 bits), with room for a chunk.
constexpr auto kRootBytes = [] {
    std::array<std::uint8_t, TLZWDecoder::kTableSize + kChunk> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i & 0xFF);
    return bytes;
}();

// Copies length bytes from src to dst in 8-byte chunks, writing up to 7 bytes past the end.
// src lies at least length bytes before dst, so every byte of the string is read before any
// store can reach it; bytes read beyond the string are never used.
inline void CopyChunks(std::uint8_t* dst, const std::uint8_t* src, std::size_t length) noexcept {
    const std::uint8_t* const end = dst + length;
    do {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, src, kChunk);
        std::memcpy(dst, &chunk, kChunk);
        src += kChunk;
        dst += kChunk;
    } while (dst < end);
}

// CopyChunks for the common short string: one chunk, and a loop only for longer strings.
inline void CopyString(std::uint8_t* dst, const std::uint8_t* src, std::size_t length) noexcept {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, src, kChunk);
    std::memcpy(dst, &chunk, kChunk);
    if (length > kChunk) [[unlikely]]
        CopyChunks(dst + kChunk, src + kChunk, length - kChunk);
}

// Interlaced frames store the rows pass by pass (kInterlacePasses: rows 0, 8, 16, ..., then 4,
// 12, ..., then 2, 6, ..., then 1, 3, ...). Gives the decode-order row that belongs at a row of
// the frame; its steps are powers of two, so that needs no division per row.
class TInterlacedRows {
  public:
    explicit TInterlacedRows(std::size_t height) noexcept {
        std::size_t earlierRows = 0;
        for (std::size_t pass = 0; pass < FFirst.size(); ++pass) {
            FFirst[pass] = earlierRows;
            const auto start = static_cast<std::size_t>(detail::kInterlacePasses[pass].Start);
            const auto step = static_cast<std::size_t>(detail::kInterlacePasses[pass].Step);
            earlierRows += (height + step - 1 - start) / step;
        }
    }
    [[nodiscard]] std::size_t SourceOf(std::size_t row) const noexcept {
        static_assert(
            detail::kInterlacePasses[0].Start == 0 && detail::kInterlacePasses[0].Step == 8 &&
            detail::kInterlacePasses[1].Start == 4 && detail::kInterlacePasses[1].Step == 8 &&
            detail::kInterlacePasses[2].Start == 2 && detail::kInterlacePasses[2].Step == 4 &&
            detail::kInterlacePasses[3].Start == 1 && detail::kInterlacePasses[3].Step == 2);
        if ((row & 7) == 0) return FFirst[0] + (row >> 3);
        if ((row & 7) == 4) return FFirst[1] + (row >> 3);
        if ((row & 3) == 2) return FFirst[2] + (row >> 2);
        return FFirst[3] + (row >> 1);
    }

  private:
    std::array<std::size_t, detail::kInterlacePasses.size()> FFirst{};
};

// The frame was decoded in pass order into consecutive rows; this moves every row to its place,
// following the permutation's cycles column slice by column slice with a fixed buffer.
void ReorderInterlacedRows(std::uint8_t* pixels, std::size_t width, std::size_t height) {
    if (height < 2 || width == 0) return;
    constexpr std::size_t kSliceBytes = 4096;
    constexpr std::size_t kMaxRows = 65536;
    // Both written before they are read, and only as far as the frame needs: clearing all of
    // them cost a small frame more than moving its rows.
    std::array<std::uint8_t, kSliceBytes> saved;
    std::array<std::uint64_t, kMaxRows / 64> done;
    const std::size_t rows = std::min(height, kMaxRows);
    const std::size_t doneWords = (rows + 63) / 64;
    const TInterlacedRows order(rows);
    for (std::size_t left = 0; left < width; left += kSliceBytes) {
        const std::size_t slice = std::min(kSliceBytes, width - left);
        std::fill_n(done.begin(), doneWords, std::uint64_t{0});
        for (std::size_t start = 0; start < rows; ++start) {
            if ((done[start / 64] >> (start % 64)) & 1) continue;
            std::memcpy(saved.data(), pixels + start * width + left, slice);
            std::size_t row = start;
            for (;;) {
                done[row / 64] |= std::uint64_t{1} << (row % 64);
                const std::size_t source = order.SourceOf(row);
                std::uint8_t* target = pixels + row * width + left;
                if (source == start) {
                    std::memcpy(target, saved.data(), slice);
                    break;
                }
                std::memcpy(target, pixels + source * width + left, slice);
                row = source;
            }
        }
    }
}

// The fast loop copies strings in chunks that may run up to 7 bytes past the last pixel written;
// pixels the data never reaches must keep the fill value.
void RestoreFill(std::uint8_t* out, std::size_t from, std::size_t count, std::uint8_t fill) {
    const std::size_t end = std::min(count, from + kChunk);
    for (std::size_t i = from; i < end; ++i) out[i] = fill;
}

}  // namespace

// Constant-initialised: the pointers lead into kRootBytes.
const std::array<TLZWDecoder::TFastEntry, TLZWDecoder::kTableSize / 2> TLZWDecoder::kRootEntries =
    [] {
        std::array<TFastEntry, kTableSize / 2> entries{};
        for (std::size_t root = 0; root < entries.size(); ++root)
            entries[root] = {kRootBytes.data() + root, 1, 0};
        return entries;
    }();

TLZWDecoder::TLZWDecoder(TStream& stream, const TWarningSink& warning)
    : FStream(stream), FWarning(warning) {
    FStreamPos = stream.Position();
    FStreamSize = stream.Size();
}

void TLZWDecoder::Start(int minCodeSize) {
    if (minCodeSize < 0 || minCodeSize > kMaxMinCodeSize)
        throw GIFException(DecodingMessages::kInvalidCodeSize);
    FMinCodeSize = minCodeSize;
    FResetCode = 1 << minCodeSize;
    FStopCode = FResetCode + 1;
    FCodeWidth = minCodeSize + 1;
    FWidthLimit = 2 * FResetCode;
    FNextFreeCode = FResetCode + 2;
    FBitPos = 0;
    FBitEnd = 0;
    FBufferBytes = 2;
    FTerminatorSeen = false;
    FClearPending = true;
    FStackTop = 0;
    FEnded = 0;
}

int TLZWDecoder::ReadByte() {
    std::uint8_t byte = 0;
    if (FStream.Read(&byte, 1) != 1) return -1;
    ++FStreamPos;
    return byte;
}

void TLZWDecoder::Warn(const char* message) const {
    if (FWarning) FWarning(message);
}

bool TLZWDecoder::RefillBitBuffer() {
    // The last two bytes stay in front: a code may start in them and go on in the new block.
    FBitBuffer[0] = FBitBuffer[static_cast<std::size_t>(FBufferBytes - 2)];
    FBitBuffer[1] = FBitBuffer[static_cast<std::size_t>(FBufferBytes - 1)];
    int length = ReadByte();
    if (length < 0) return false;
    if (length == 0) {
        FTerminatorSeen = true;
    } else {
        const std::int64_t remaining = std::max<std::int64_t>(0, FStreamSize - FStreamPos);
        if (remaining < length) {
            // A cut-off file: use what is there; the next refill finds no length byte.
            Warn(GIFMessages::kPrematureEnd);
            length = static_cast<int>(remaining);
        }
        if (length > 0) {
            ReadExact(FStream, std::span<std::uint8_t>(FBitBuffer.data() + 2,
                                                       static_cast<std::size_t>(length)));
            FStreamPos += length;
        }
    }
    FBufferBytes = length + 2;
    FBitPos = FBitPos - FBitEnd + 16;
    FBitEnd = FBufferBytes * 8;
    // A code can need bits beyond a sub-block shorter than two bytes: they read as zero.
    std::fill_n(FBitBuffer.begin() + FBufferBytes, 4, std::uint8_t{0});
    return true;
}

int TLZWDecoder::TakeCode(int width) noexcept {
    const std::uint32_t raw = LoadU32LE(FBitBuffer.data() + (FBitPos >> 3));
    const int code = static_cast<int>((raw >> (FBitPos & 7)) & ((1u << width) - 1));
    // Zero bits supplied past a short sub-block are not taken from the next one.
    FBitPos = std::min(FBitPos + width, FBitEnd);
    return code;
}

int TLZWDecoder::FetchCode(int width) {
    if (FClearPending) {
        FClearPending = false;
        return FResetCode;
    }
    if (FBitPos + width >= FBitEnd) {
        if (FTerminatorSeen) {
            if (FBitPos >= FBitEnd) Warn(DecodingMessages::kBitBufferUnderRun);
            return kInputEnded;
        }
        // At most one refill per code; the code is then taken without a second check.
        if (!RefillBitBuffer()) return kInputEnded;
    }
    return TakeCode(width);
}

void TLZWDecoder::ResetTable() noexcept {
    // Entries at and above ResetCode read as (0, 0) from here on (see PrefixOf).
    FCodeWidth = FMinCodeSize + 1;
    FWidthLimit = 2 * FResetCode;
    FNextFreeCode = FResetCode + 2;
    FStackTop = 0;
}

int TLZWDecoder::PrefixOf(int code) const noexcept {
    if (code < FResetCode + 2 || code >= FNextFreeCode) return 0;
    return FPrefix[static_cast<std::size_t>(code)];
}

int TLZWDecoder::SuffixOf(int code) const noexcept {
    if (code < FResetCode) return code;
    if (code < FResetCode + 2 || code >= FNextFreeCode) return 0;
    return FSuffix[static_cast<std::size_t>(code)];
}

void TLZWDecoder::Push(int index) {
    // No string of a sound table is longer than 4095 indices: a full stack means a cycle of
    // prefixes, which would otherwise run on forever.
    if (FStackTop >= kStackSize) throw GIFException(DecodingMessages::kCircularEntry);
    FStack[static_cast<std::size_t>(FStackTop++)] = static_cast<std::uint8_t>(index);
}

void TLZWDecoder::SkipRemainingData() {
    if (FTerminatorSeen) return;
    for (;;) {
        const int length = ReadByte();
        if (length <= 0) break;
        // Never past the end: a later read there would fail anyway.
        const std::int64_t skip =
            std::min<std::int64_t>(length, std::max<std::int64_t>(0, FStreamSize - FStreamPos));
        FStream.Seek(skip, TSeekOrigin::soCurrent);
        FStreamPos += skip;
    }
    FTerminatorSeen = true;
}

int TLZWDecoder::ExpandCode() {
    const int code = FetchCode(FCodeWidth);
    if (code < 0) return code;
    return ProcessCode(code);
}

int TLZWDecoder::ProcessCode(int code) {
    if (code == FResetCode) {
        ResetTable();
        do {
            code = FetchCode(FCodeWidth);
        } while (code == FResetCode);
        if (code < 0) return code;
        // Handed out unchecked, whatever it is (even the end code).
        FFirstIndex = code;
        FPreviousCode = code;
        return code;
    }
    if (code == FStopCode) {
        SkipRemainingData();
        return kEndCodeMet;
    }
    MaterializeTables();
    const int incoming = code;
    if (code >= FNextFreeCode) {
        // Not in the table yet: the previous string plus its own first index.
        Push(FFirstIndex);
        code = FPreviousCode;
    }
    while (code >= FResetCode) {
        const int prefix = PrefixOf(code);
        Push(SuffixOf(code));
        if (prefix == code) throw GIFException(DecodingMessages::kCircularEntry);
        code = prefix;
    }
    FFirstIndex = code;
    Push(code);
    if (FNextFreeCode <= kMaxCode) {
        const auto slot = static_cast<std::size_t>(FNextFreeCode);
        FPrefix[slot] = static_cast<std::uint16_t>(FPreviousCode);
        FSuffix[slot] = static_cast<std::uint8_t>(FFirstIndex);
        ++FNextFreeCode;
        if (FNextFreeCode >= FWidthLimit && FWidthLimit <= kMaxCode) {
            FWidthLimit *= 2;
            ++FCodeWidth;
        }
    }
    FPreviousCode = incoming;
    return FStack[static_cast<std::size_t>(--FStackTop)];
}

int TLZWDecoder::NextIndex() {
    if (FStackTop > 0) return FStack[static_cast<std::size_t>(--FStackTop)];
    // An ended decode stays ended: reading on would take bytes that follow the image data.
    if (FEnded < 0) return FEnded;
    const int index = ExpandCode();
    if (index < 0) FEnded = index;
    return index;
}

void TLZWDecoder::MaterializeTables() noexcept {
    if (!FTablesInEntries) return;
    FTablesInEntries = false;
    for (int code = FResetCode + 2; code < FNextFreeCode; ++code) {
        const TFastEntry& entry = FEntries[static_cast<std::size_t>(code)];
        FPrefix[static_cast<std::size_t>(code)] = static_cast<std::uint16_t>(entry.Prefix);
        // The last index of the string is its suffix.
        FSuffix[static_cast<std::size_t>(code)] = entry.Source[entry.Length - 1];
    }
}

std::size_t TLZWDecoder::DecodeFastPath(std::uint8_t* out, std::size_t count) {
    std::size_t pos = 0;
    if (count == 0 || FEnded < 0 || FStackTop > 0 || !FClearPending) return 0;
    FClearPending = false;  // taken here: the loop starts with the pending clear
    FTablesInEntries = true;

    const int resetCode = FResetCode;
    const int stopCode = FStopCode;
    TFastEntry* const entries = FEntries.data();
    std::memcpy(entries, kRootEntries.data(),
                static_cast<std::size_t>(resetCode) * sizeof(TFastEntry));
    // The clear and end codes look longer than any room left, so the inner loop leaves them to
    // the step below without a check of its own.
    entries[resetCode] = {kRootBytes.data(), kControlLength, 0};
    entries[stopCode] = {kRootBytes.data(), kControlLength, 0};

    // The hot state lives in locals: pixel stores may alias any member, locals they cannot.
    int codeWidth = FCodeWidth;
    int widthLimit = FWidthLimit;
    int nextFree = FNextFreeCode;
    int entryLimit = widthLimit;  // where the width grows, or the table is full
    std::uint32_t codeMask = (1u << codeWidth) - 1;
    int previousCode = FPreviousCode;
    std::size_t prevStart = 0;
    std::size_t prevLength = 0;
    int bitPos = FBitPos;
    int bitEnd = FBitEnd;
    int fetchEnd = bitEnd - codeWidth;  // a code starting before this lies inside the buffer
    const std::uint8_t* const bits = FBitBuffer.data();
    // Strings that end at or before this leave room for a whole chunk behind them. It stays
    // below the control codes' length, so that they never pass for strings that fit.
    const std::size_t roomEnd =
        std::min<std::size_t>(count > kChunk ? count - kChunk : 0, kControlLength - 1);

    const auto store = [&] {
        FCodeWidth = codeWidth;
        FWidthLimit = widthLimit;
        FNextFreeCode = std::min(nextFree, kTableSize);
        FPreviousCode = previousCode;
        FFirstIndex = pos > 0 ? out[prevStart] : 0;
        FBitPos = bitPos;
        FBitEnd = bitEnd;
        FOutPos = pos;
    };
    const auto setWidth = [&](int width) {
        codeWidth = width;
        codeMask = (1u << width) - 1;
        fetchEnd = bitEnd - width;
    };
    // The next code: straight from the buffer while it holds the bits, else through FetchCode
    // (a refill, or the end of the data).
    const auto fetch = [&]() -> int {
        if (bitPos < fetchEnd) {
            const std::uint32_t raw = LoadU32LE(bits + (bitPos >> 3));
            const auto code = static_cast<int>((raw >> (bitPos & 7)) & codeMask);
            bitPos += codeWidth;
            return code;
        }
        store();
        const int code = FetchCode(codeWidth);
        bitPos = FBitPos;
        bitEnd = FBitEnd;
        fetchEnd = bitEnd - codeWidth;
        return code;
    };
    // At the width limit: one bit more per code, or at 4096 entries a full table, which takes
    // no more entries; they go to spare slots nothing reads, so the loops need no test for it.
    const auto grow = [&] {
        if (widthLimit <= kMaxCode) {
            widthLimit <<= 1;
            setWidth(codeWidth + 1);
            entryLimit = widthLimit;
        } else {
            nextFree = kTableSize;
            entryLimit = kTableSize + kSpareEntries;
        }
    };
    // The entry after the previous string: that string plus the first index of the one that
    // follows it.
    const auto addEntry = [&] {
        entries[nextFree] = {out + prevStart, static_cast<std::uint32_t>(prevLength + 1),
                             static_cast<std::uint32_t>(previousCode)};
        if (++nextFree >= entryLimit) grow();
    };

    int code = resetCode;
    for (;;) {
        if (code == resetCode) {
            nextFree = resetCode + 2;
            widthLimit = 2 * resetCode;
            entryLimit = widthLimit;
            setWidth(FMinCodeSize + 1);
            do {
                code = fetch();
            } while (code == resetCode);
            if (code < 0) {
                FEnded = code;
                break;
            }
            // The first code after a clear is handed out as it is.
            out[pos] = static_cast<std::uint8_t>(code);
            previousCode = code;
            prevStart = pos;
            prevLength = 1;
            ++pos;
            if (code >= resetCode) {
                // Not a colour index: its "string" is no string of the output, so the table
                // built on it has to be followed entry by entry from here on.
                store();
                return pos;
            }
        } else if (code == stopCode) {
            store();
            SkipRemainingData();
            FEnded = kEndCodeMet;
            return pos;
        } else {
            const std::uint8_t* source = nullptr;
            std::size_t length = 0;
            std::size_t written = 0;
            if (code < nextFree) {
                const TFastEntry& entry = entries[code];
                source = entry.Source;
                length = entry.Length;
                if (pos + length <= roomEnd) {
                    CopyChunks(out + pos, source, length);
                    written = length;
                }
            } else if (code == nextFree) {
                source = out + prevStart;
                length = prevLength + 1;
                if (pos + length <= roomEnd) {
                    CopyChunks(out + pos, source, prevLength);
                    out[pos + prevLength] = out[prevStart];
                    written = length;
                }
            } else {
                // Beyond the next free code: corrupt data, decoded entry by entry from here on.
                store();
                const int index = ProcessCode(code);
                out[pos++] = static_cast<std::uint8_t>(index);
                FOutPos = pos;
                return pos;
            }
            if (written == 0) {
                // Near the end of the buffer: byte by byte, and what does not fit waits on the
                // stack as it would after a partial hand-out.
                written = std::min(length, count - pos);
                for (std::size_t j = 0; j < written; ++j) out[pos + j] = source[j];
                for (std::size_t j = length; j > written; --j)
                    FStack[static_cast<std::size_t>(FStackTop++)] = source[j - 1];
            }
            addEntry();
            previousCode = code;
            prevStart = pos;
            prevLength = length;
            pos += written;
        }
        if (pos >= count) break;
        // Every string that is in the table or is the previous one extended, with room for a
        // whole chunk behind it, in a loop of its own. Anything else leaves the code unread
        // for the step below.
        // Right after a clear with minimum code size 0 or 1 the next entry may already stand at
        // the width limit; the step below adds it and grows the width first.
        while (bitPos < fetchEnd && nextFree < entryLimit) {
            std::size_t start = prevStart;
            std::size_t prevLen = prevLength;
            auto prevCode = static_cast<std::uint32_t>(previousCode);
            auto bp = static_cast<std::size_t>(bitPos);
            const auto width = static_cast<std::size_t>(codeWidth);
            const std::uint32_t mask = codeMask;
            TFastEntry* const table = FEntries.data();
            TFastEntry* slot = table + nextFree;
            TFastEntry* const lastSlot = table + entryLimit;
            // One count for both ends: the codes whose bits lie inside the buffer, and the
            // entries up to the next width step.
            const std::size_t bitCodes =
                (static_cast<std::size_t>(fetchEnd) - bp + width - 1) / width;
            std::size_t codes = std::min(static_cast<std::size_t>(lastSlot - slot), bitCodes);
            do {
                const std::uint32_t raw = LoadU32LE(FBitBuffer.data() + (bp >> 3));
                const TFastEntry* const entry = table + ((raw >> (bp & 7)) & mask);
                std::size_t length = 0;
                std::size_t stop = 0;
                if (entry < slot) [[likely]] {
                    length = entry->Length;
                    stop = pos + length;
                    if (stop > roomEnd) break;
                    CopyString(out + pos, entry->Source, length);
                } else {
                    if (entry != slot) break;
                    // Not in the table yet: the previous string plus its own first index.
                    length = prevLen + 1;
                    stop = pos + length;
                    if (stop > roomEnd) break;
                    CopyString(out + pos, out + start, prevLen);
                    out[pos + prevLen] = out[start];
                }
                bp += width;
                *slot = {out + start, static_cast<std::uint32_t>(prevLen + 1), prevCode};
                prevCode = static_cast<std::uint32_t>(entry - table);
                ++slot;
                start = pos;
                prevLen = length;
                pos = stop;
            } while (--codes != 0);
            prevStart = start;
            prevLength = prevLen;
            previousCode = static_cast<int>(prevCode);
            bitPos = static_cast<int>(bp);
            nextFree = static_cast<int>(slot - table);
            if (slot != lastSlot) break;
            grow();
        }
        code = fetch();
        if (code < 0) {
            FEnded = code;
            break;
        }
    }
    store();
    return pos;
}

std::size_t TLZWDecoder::DecodeRun(std::uint8_t* out, std::size_t count, std::uint8_t fill) {
    FOutPos = 0;
    std::size_t pos = 0;
    try {
        pos = DecodeFastPath(out, count);
        FOutPos = pos;
        while (pos < count) {
            const int index = NextIndex();
            if (index < 0) break;
            out[pos++] = static_cast<std::uint8_t>(index);
            FOutPos = pos;
        }
    } catch (...) {
        RestoreFill(out, FOutPos, count, fill);
        throw;
    }
    RestoreFill(out, pos, count, fill);
    return pos;
}

void TLZWDecoder::DecodeFrame(TStream& stream, std::uint8_t* pixels, int width, int height,
                              bool interlaced, std::uint8_t fill, const TWarningSink& warning) {
    const auto rowBytes = static_cast<std::size_t>(std::max(width, 0));
    const auto rows = static_cast<std::size_t>(std::max(height, 0));
    const std::size_t count = rowBytes * rows;

    TLZWDecoder decoder(stream, warning);
    const int minCodeSize = decoder.ReadByte();
    if (minCodeSize < 0) return;
    decoder.Start(minCodeSize);
    // Interlaced rows are put in place last: the closing read may still look at the strings
    // where they were decoded.
    try {
        (void)decoder.DecodeRun(pixels, count, fill);
    } catch (...) {
        try {
            (void)decoder.NextIndex();
        } catch (const std::exception&) {
            // The first error is the one that is reported.
        }
        if (interlaced) ReorderInterlacedRows(pixels, rowBytes, rows);
        throw;
    }
    // The closing read: in a well-formed stream it meets the end code and skips to the block
    // terminator; with indices still waiting it only takes one of them.
    try {
        (void)decoder.NextIndex();
    } catch (...) {
        if (interlaced) ReorderInterlacedRows(pixels, rowBytes, rows);
        throw;
    }
    if (interlaced) ReorderInterlacedRows(pixels, rowBytes, rows);
}
