// The size a picture file claims, read from its header alone: what a batch plans its memory
// by before anything is decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/io/Stream.h"

/// What a picture file's first header says about the picture.
struct TPictureHeader {
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    /// Bits of one decoded pixel as the file stores it (a bitmap's depth; 24 for JPEG and PNG,
    /// 8 for GIF).
    std::int32_t BitsPerPixel = 24;
    /// A progressive JPEG, whose decoder holds the coefficients of the whole picture.
    bool Progressive = false;
};

/// The header of the picture in stream, told by its first bytes (not its name): a Windows
/// bitmap (its size and depth), a GIF file (its logical screen), a PNG file (IHDR) or a JPEG
/// file (its frame header, found by walking the segments before it). Reads from the stream's
/// start and leaves its position anywhere. Nothing when the bytes are none of these or end
/// before the size; never throws for the file's contents.
[[nodiscard]] std::optional<TPictureHeader> ReadPictureHeader(TStream& stream);

/// ReadPictureHeader on the named file; nothing when it cannot be opened as well.
[[nodiscard]] std::optional<TPictureHeader> ReadPictureHeader(const std::string& fileName);
