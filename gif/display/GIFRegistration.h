// The codec's start-up and shutdown: TGIFImage as the picture format "GIF" and the clipboard
// format "GIF Image".
#pragma once

#include "platform/graphics/Graphic.h"
#include "platform/graphics/Picture.h"

/// The picture class of TGIFImage for the picture-format registry.
[[nodiscard]] const TGraphicClass& GIFImageClass();

/// Registers TGIFImage for the extension "GIF" ("GIF Image") and the clipboard format
/// "GIF Image", and decides PaletteDisplay from the screen's depth. Calls nest: only the
/// first acts. Main thread, before other use of the codec's display side.
void GIFCodecStartup();
/// Undoes the matching start-up; only the last of nested calls acts: frees the extension
/// registries and unregisters TGIFImage.
void GIFCodecShutdown();
/// The clipboard format number of "GIF Image" (0 before the start-up).
[[nodiscard]] TClipboardFormat GifClipboardFormat();

/// Start-up for a scope: a program's or a test's lifetime.
class TGIFCodecScope {
  public:
    TGIFCodecScope() { GIFCodecStartup(); }
    ~TGIFCodecScope() { GIFCodecShutdown(); }
    TGIFCodecScope(const TGIFCodecScope&) = delete;
    TGIFCodecScope& operator=(const TGIFCodecScope&) = delete;
};
