// WriteTextBlocks: text lines as GIF data sub-blocks (comment and plain text extensions).
#pragma once

#include "gif/model/GIFTextExtension.h"

class TStream;

/// Writes each line cut into sub-blocks of at most 255 bytes (nothing for an empty line, no
/// line breaks between lines), then one 0x00 terminator. A short write raises EWriteError.
void WriteTextBlocks(TStream& stream, const TGIFTextLines& lines);
