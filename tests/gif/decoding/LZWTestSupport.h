// Test helpers for decoding LZW data: the interlaced row order and a one-index-at-a-time
// reference decode (the helpers that make LZW data are in tests/support/LZWCodes.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gif/decoding/LZWDecoder.h"
#include "platform/io/Stream.h"
#include "tests/support/LZWCodes.h"

namespace lzwtest {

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
