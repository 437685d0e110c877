// Test helpers that make LZW data: codes packed with the decoder's width rule, sub-block
// framing and a plain greedy encoder (for the reader's, the decoder's and the tools' tests).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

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

}  // namespace lzwtest
