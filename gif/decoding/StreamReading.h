// ReadExact and ReadTextBlocks: the exact-read routine every GIF byte comes through, and the
// text sub-block reader of comment and plain text extensions.
#pragma once

#include <cstdint>
#include <span>

#include "gif/model/GIFTextExtension.h"

class TStream;

/// Reads exactly buffer.size() bytes or throws GIFException "Premature end of data".
void ReadExact(TStream& stream, std::span<std::uint8_t> buffer);
/// Reads one byte; false (and nothing changed) at the end of the stream.
[[nodiscard]] bool ReadOptionalByte(TStream& stream, std::uint8_t& value);
/// Empties lines, then reads sub-blocks until a length byte of 0 or until no length byte can
/// be read; each sub-block (read with ReadExact) becomes one line, cut at its first zero byte.
void ReadTextBlocks(TStream& stream, TGIFTextLines& lines);
