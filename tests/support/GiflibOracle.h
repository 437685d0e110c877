// giflib as an independent oracle for tests and benchmarks: encode indices, decode files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace oracle {

/// The image data (minimum code size, sub-blocks, terminator) giflib writes for the indices.
/// Rows are handed over in the order a GIF file stores them (interlaced order when asked).
[[nodiscard]] std::vector<std::uint8_t> GiflibEncodeImageData(const std::uint8_t* pixels, int width,
                                                              int height, int bits,
                                                              bool interlaced);

/// A minimal file around image data: header "GIF87a", screen, a global table of 2^bits grey
/// entries, one image descriptor at (0, 0), the image data and the trailer.
[[nodiscard]] std::vector<std::uint8_t> WrapImageData(const std::vector<std::uint8_t>& imageData,
                                                      int width, int height, int bits,
                                                      bool interlaced);

struct DecodedFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Interlaced = false;
    std::vector<std::array<std::uint8_t, 3>> LocalColors;
    bool LocalSorted = false;
    std::vector<std::uint8_t> Indices;  // rows top to bottom, de-interlaced
    int TransparentIndex = -1;
    // From the graphic control extension (0, 0 and false without one).
    int Disposal = 0;
    int DelayHundredths = 0;
    bool UserInput = false;
};

struct DecodedGif {
    std::string Version;  // "87a" or "89a"
    int Width = 0, Height = 0;
    int ColorResolution = 0;
    int BackgroundIndex = 0;
    std::vector<std::array<std::uint8_t, 3>> GlobalColors;
    bool GlobalSorted = false;
    std::vector<DecodedFrame> Frames;
    int LoopCount = -1;  // the first looping application extension's count; -1 without one
};

/// Decodes a whole file with giflib; throws std::runtime_error with giflib's message on failure.
[[nodiscard]] DecodedGif GiflibDecode(const std::vector<std::uint8_t>& file);

/// Just the frames' indices, for benchmarks' set-up.
[[nodiscard]] DecodedGif GiflibDecodeFile(const std::string& path);

}  // namespace oracle
