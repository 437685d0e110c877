// Test helpers that read image data back: the sub-block framing and the codes with the widths
// a standard decoder reads them at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace imagedata {

using Bytes = std::vector<std::uint8_t>;

/// The data bytes of the sub-blocks, checking their framing on the way.
inline Bytes Unblock(const Bytes& imageData) {
    Bytes data;
    std::size_t i = 1;
    for (;;) {
        if (i >= imageData.size()) {
            ADD_FAILURE() << "no block terminator";
            return data;
        }
        const std::size_t length = imageData[i++];
        if (length == 0) break;
        data.insert(data.end(), imageData.begin() + static_cast<std::ptrdiff_t>(i),
                    imageData.begin() + static_cast<std::ptrdiff_t>(i + length));
        i += length;
    }
    EXPECT_EQ(i, imageData.size()) << "bytes after the terminator";
    return data;
}

struct Code {
    int value;
    int width;
    bool operator==(const Code&) const = default;
};

inline void PrintTo(const Code& c, std::ostream* out) { *out << c.value << "@" << c.width; }

/// Reads the codes back with a decoder's width rule (an entry is added for every code but the
/// first after a clear; the width grows when the next entry would not fit).
inline std::vector<Code> ParseCodes(const Bytes& imageData) {
    const int minSize = imageData.at(0);
    const Bytes data = Unblock(imageData);
    const int clear = 1 << minSize;
    std::vector<Code> codes;
    int width = minSize + 1;
    int next = clear + 2;
    bool first = true;
    std::size_t bitPos = 0;
    while (bitPos + static_cast<std::size_t>(width) <= data.size() * 8) {
        int value = 0;
        for (int b = 0; b < width; ++b, ++bitPos)
            value |= ((data[bitPos / 8] >> (bitPos % 8)) & 1) << b;
        codes.push_back({value, width});
        if (value == clear + 1) break;
        if (value == clear) {
            width = minSize + 1;
            next = clear + 2;
            first = true;
            continue;
        }
        if (!first && next < 4096) ++next;
        first = false;
        if (next >= (1 << width) && width < 12) ++width;
    }
    return codes;
}

}  // namespace imagedata
