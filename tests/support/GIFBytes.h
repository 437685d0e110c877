// Builds small GIF files block by block for reader tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/LZWCodes.h"

namespace gifbytes {

using Bytes = std::vector<std::uint8_t>;

class Builder {
  public:
    /// Raw bytes, as given.
    Builder& Raw(const Bytes& bytes) {
        FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Builder& Text(const std::string& text) {
        FBytes.insert(FBytes.end(), text.begin(), text.end());
        return *this;
    }
    Builder& U16(int value) {
        return Raw({static_cast<std::uint8_t>(value & 0xFF),
                    static_cast<std::uint8_t>((value >> 8) & 0xFF)});
    }
    /// Signature and version.
    Builder& Header(const std::string& signature = "GIF89a") { return Text(signature); }
    /// Logical screen descriptor; with a global table of 2 << (flags & 7) grey entries when
    /// flags has 0x80.
    Builder& Screen(int width, int height, std::uint8_t flags = 0, std::uint8_t background = 0,
                    std::uint8_t aspect = 0) {
        U16(width).U16(height).Raw({flags, background, aspect});
        if (flags & 0x80) Table(2 << (flags & 7));
        return *this;
    }
    /// n entries (i, i + 1, i + 2).
    Builder& Table(int n) {
        for (int i = 0; i < n; ++i)
            Raw({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 1),
                 static_cast<std::uint8_t>(i + 2)});
        return *this;
    }
    /// Graphic control extension: 21 F9 04 flags delay(u16) transparent 00.
    Builder& Control(std::uint8_t flags, int delay = 0, std::uint8_t transparent = 0) {
        return Raw({0x21, 0xF9, 0x04, flags}).U16(delay).Raw({transparent, 0x00});
    }
    /// Comment extension with one sub-block per piece.
    Builder& Comment(const std::vector<std::string>& pieces) {
        Raw({0x21, 0xFE});
        for (const std::string& piece : pieces)
            Raw({static_cast<std::uint8_t>(piece.size())}).Text(piece);
        return Raw({0x00});
    }
    /// Application extension: 21 FF 0B identity, then the given payload bytes as they are.
    Builder& Application(const std::string& identity, const Bytes& payload) {
        Raw({0x21, 0xFF, static_cast<std::uint8_t>(identity.size())}).Text(identity);
        return Raw(payload);
    }
    /// NETSCAPE2.0 looping extension with the loop count.
    Builder& Loop(int count) {
        return Application("NETSCAPE2.0", {0x03, 0x01, static_cast<std::uint8_t>(count & 0xFF),
                                           static_cast<std::uint8_t>(count >> 8), 0x00});
    }
    /// Image descriptor and data (LZW-coded pixels in decode order).
    Builder& Image(int left, int top, int width, int height, std::uint8_t flags,
                   const Bytes& pixels, int minCodeSize = 2) {
        Raw({0x2C}).U16(left).U16(top).U16(width).U16(height).Raw({flags});
        if (flags & 0x80) Table(2 << (flags & 7));
        return Raw(ImageData(pixels, minCodeSize));
    }
    static Bytes ImageData(const Bytes& pixels, int minCodeSize = 2) {
        return lzwtest::FrameData(
            minCodeSize,
            lzwtest::PackCodes(minCodeSize, lzwtest::EncodeCodes(pixels, minCodeSize)));
    }
    Builder& Trailer() { return Raw({0x3B}); }

    [[nodiscard]] const Bytes& Bytes_() const { return FBytes; }
    operator const Bytes&() const { return FBytes; }  // NOLINT: a builder reads as its bytes

  private:
    Bytes FBytes;
};

}  // namespace gifbytes
