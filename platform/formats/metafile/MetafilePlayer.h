// The record player: draws a checked metafile into a bitmap. One implementation per system
// (MetafilePlayerCairo.cpp, MetafilePlayerWindows.cpp).
#pragma once

#include <cstdint>
#include <span>

#include "platform/core/Types.h"
#include "platform/formats/metafile/MetafileReader.h"

class TBitmap;

/// Plays the metafile's records onto target: the picture frame is stretched into rect (in
/// target pixels, which may reach outside the bitmap), and only the pixels inside clip (a part
/// of the bitmap) change. The caller has checked clip against the drawing budget. Damaged
/// records are skipped; throws EOutOfMemory when the drawing surface cannot be had.
void PlayMetafile(std::span<const std::uint8_t> bytes, const TMetafileHeader& header,
                  TBitmap& target, const TRect& rect, const TRect& clip);
