// Test helpers for LZW data: codes packed with the decoder's width rule, sub-block framing, a
// plain greedy encoder, and a one-index-at-a-time reference decode.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gif/decoding/LZWDecoder.h"
#include "platform/io/Stream.h"

namespace lzwtest {

/// Packs codes least significant bit first. The width of each code follows the decoder: it
/// starts at minCodeSize + 1 after a clear and grows with the entries the decoder adds.
inline std::vector<std::uint8_t> PackCodes(int minCodeSize, const std::vector<int>& codes) {
    const int reset = 1 << minCodeSize;
    int width = minCodeSize + 1;
    int limit = 2 * reset;
    int nextFree = reset + 2;
    bool first = true;
    std::vector<std::uint8_t> bytes;
    std::uint64_t acc = 0;
    int accBits = 0;
    for (int code : codes) {
        acc |= static_cast<std::uint64_t>(code & ((1 << width) - 1)) << accBits;
        accBits += width;
        while (accBits >= 8) {
            bytes.push_back(static_cast<std::uint8_t>(acc & 0xFF));
            acc >>= 8;
            accBits -= 8;
        }
        if (code == reset) {
            width = minCodeSize + 1;
            limit = 2 * reset;
            nextFree = reset + 2;
            first = true;
        } else if (first) {
            first = false;
        } else if (code != reset + 1 && nextFree <= 4095) {
            ++nextFree;
            if (nextFree >= limit && limit <= 4095) {
                limit *= 2;
                ++width;
            }
        }
    }
    if (accBits > 0) bytes.push_back(static_cast<std::uint8_t>(acc & 0xFF));
    return bytes;
}

/// The image data of a frame: the minimum code size byte, sub-blocks of at most blockSize
/// bytes, and the terminator (unless withTerminator is false).
inline std::vector<std::uint8_t> FrameData(int minCodeSize, const std::vector<std::uint8_t>& data,
                                           std::size_t blockSize = 255,
                                           bool withTerminator = true) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(minCodeSize)};
    for (std::size_t at = 0; at < data.size(); at += blockSize) {
        const std::size_t n = std::min(blockSize, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    if (withTerminator) out.push_back(0);
    return out;
}

/// Greedy LZW codes for pixels: a clear code first, the end code last. When the table is full
/// it either sends a clear code or goes on with the full table (deferred clear).
inline std::vector<int> EncodeCodes(const std::vector<std::uint8_t>& pixels, int minCodeSize,
                                    bool clearWhenFull = true) {
    const int reset = 1 << minCodeSize;
    std::vector<int> codes{reset};
    if (pixels.empty()) {
        codes.push_back(reset + 1);
        return codes;
    }
    std::map<std::pair<int, int>, int> table;
    int nextCode = reset + 2;
    int current = pixels[0];
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const int c = pixels[i];
        const auto found = table.find({current, c});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        codes.push_back(current);
        if (nextCode <= 4095) {
            table[{current, c}] = nextCode++;
        } else if (clearWhenFull) {
            codes.push_back(reset);
            table.clear();
            nextCode = reset + 2;
        }
        current = c;
    }
    codes.push_back(current);
    codes.push_back(reset + 1);
    return codes;
}

/// What a decode left behind.
struct DecodeResult {
    std::vector<std::uint8_t> pixels;
    std::int64_t position = 0;
    std::vector<std::string> warnings;
    std::string error;  // empty unless a GIFException passed
};

/// The row order of an interlaced frame, stepped pass by pass as the format describes it.
inline std::vector<int> InterlacedRowOrder(int height) {
    std::vector<int> order;
    int row = 0;
    int step = 8;
    int pass = 1;
    for (int i = 0; i < height; ++i) {
        order.push_back(row);
        row += step;
        while (row >= height && i + 1 < height) {
            if (pass > 1) step /= 2;
            ++pass;
            row = step / 2;
        }
    }
    return order;
}

/// The slow decode the fast loop must match: one NextIndex call per pixel, row by row (in
/// interlaced row order when asked), stopping at the first negative result, then one more
/// call to read the end code; an exception is recorded as the result's error.
template <typename Exception>
DecodeResult ReferenceDecode(const std::vector<std::uint8_t>& bytes, int width, int height,
                             bool interlaced, std::uint8_t fill) {
    DecodeResult result;
    TMemoryStream stream(bytes);
    const TLZWDecoder::TWarningSink sink = [&](const std::string& m) {
        result.warnings.push_back(m);
    };
    result.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    TLZWDecoder decoder(stream, sink);
    try {
        const int minCodeSize = decoder.ReadByte();
        if (minCodeSize >= 0) {
            decoder.Start(minCodeSize);
            const std::vector<int> rows =
                interlaced ? InterlacedRowOrder(height) : std::vector<int>{};
            bool stopped = false;
            try {
                for (int r = 0; r < height && !stopped; ++r) {
                    const int row = interlaced ? rows[static_cast<std::size_t>(r)] : r;
                    for (int x = 0; x < width; ++x) {
                        const int index = decoder.NextIndex();
                        if (index < 0) {
                            stopped = true;
                            break;
                        }
                        result.pixels[static_cast<std::size_t>(row) *
                                          static_cast<std::size_t>(width) +
                                      static_cast<std::size_t>(x)] =
                            static_cast<std::uint8_t>(index);
                    }
                }
            } catch (const Exception&) {
                try {
                    (void)decoder.NextIndex();
                } catch (const Exception&) {
                }
                throw;
            }
            (void)decoder.NextIndex();
        }
    } catch (const Exception& e) {
        result.error = e.what();
    }
    result.position = stream.Position();
    return result;
}

/// DecodeFrame over the bytes, with the same bookkeeping as ReferenceDecode.
template <typename Exception>
DecodeResult FrameDecode(const std::vector<std::uint8_t>& bytes, int width, int height,
                         bool interlaced, std::uint8_t fill) {
    DecodeResult result;
    TMemoryStream stream(bytes);
    const TLZWDecoder::TWarningSink sink = [&](const std::string& m) {
        result.warnings.push_back(m);
    };
    result.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    try {
        TLZWDecoder::DecodeFrame(stream, result.pixels.empty() ? nullptr : result.pixels.data(),
                                 width, height, interlaced, fill, sink);
    } catch (const Exception& e) {
        result.error = e.what();
    }
    result.position = stream.Position();
    return result;
}

}  // namespace lzwtest
