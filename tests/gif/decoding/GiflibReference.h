// A GIF decoded by giflib, the independent reference the reader is compared with (tests and
// benchmarks only).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace giflibref {

struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<std::array<std::uint8_t, 3>> localColors;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, de-interlaced
};

struct Document {
    int width = 0, height = 0;
    int backgroundIndex = 0;
    std::vector<std::array<std::uint8_t, 3>> globalColors;
    std::vector<Frame> frames;
};

/// Decodes a whole file from memory with giflib; false (with error set) when giflib fails.
bool Decode(const std::vector<std::uint8_t>& bytes, Document& document, std::string& error);

}  // namespace giflibref
