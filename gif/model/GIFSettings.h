// The document's settings: reduction, dithering, compression, render options and their defaults.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

/// How a true-colour bitmap is reduced to at most 256 colours.
enum class TReductionMethod : std::uint8_t {
    KeepColors = 0,
    StockColors20 = 1,
    Halftone256 = 2,
    StockGrays4 = 3,
    BlackAndWhite = 4,
    GrayRamp256 = 5,
    WebCube216 = 6,
    OctreeAdaptive = 7,
    OctreeWithStock = 8,
    CallerPalette = 9,
};

/// Which ditherer spreads the reduction error.
enum class TDitherKind : std::uint8_t {
    NearestColor = 0,
    FloydSteinberg = 1,
    Stucki = 2,
    Sierra = 3,
    JarvisJudiceNinke = 4,
    StevensonArce = 5,
    Burkes = 6,
};

/// The image data encoder; any value other than RleCompression selects LZW. BestLzwCompression
/// (the size-first optimization level) codes each frame at the smallest minimum code size its
/// indices allow and clears the string table where that pays.
enum class TCompressionKind : std::uint8_t {
    LzwCompression = 0,
    RleCompression = 1,
    BestLzwCompression = 2,
};

/// The drawing options, a 16-bit set of the bits below.
using TRenderOptions = std::uint16_t;
namespace RenderOption {
inline constexpr TRenderOptions PaintInBackground = 0x0001;
inline constexpr TRenderOptions PaintTransparent = 0x0002;
inline constexpr TRenderOptions PaintAnimated = 0x0004;
inline constexpr TRenderOptions PaintLoop = 0x0008;
inline constexpr TRenderOptions PaintLoopForever = 0x0010;
inline constexpr TRenderOptions PaintCheckCanvas = 0x0020;
inline constexpr TRenderOptions PaintDirect = 0x0040;
inline constexpr TRenderOptions PaintClearFirst = 0x0080;
inline constexpr TRenderOptions PaintTiled = 0x0100;
inline constexpr TRenderOptions PaintWebPalette = 0x0200;
inline constexpr TRenderOptions PaintWebPaletteIfPaletted = 0x0400;
}  // namespace RenderOption

/// Options of OptimizeDocument, a set of the bits below.
using TOptimizeOptions = std::uint8_t;
namespace OptimizeOption {
inline constexpr TOptimizeOptions OptCrop = 0x01;
inline constexpr TOptimizeOptions OptMerge = 0x02;
inline constexpr TOptimizeOptions OptCleanup = 0x04;
inline constexpr TOptimizeOptions OptCompactTables = 0x08;
inline constexpr TOptimizeOptions OptReduceColors = 0x10;
}  // namespace OptimizeOption

/// The pixel budget of a document, in the manner of a decoder's image limits: a file of a
/// few bytes can announce frames of 65535 x 65535 pixels, and every frame's buffer is
/// allocated before its image data is read. One frame may hold 256 Mi pixels (16384 x 16384,
/// 256 MiB of indices), all frames of a document together 512 Mi.
inline constexpr std::int64_t kDefaultMaxFramePixels = std::int64_t{1} << 28;
inline constexpr std::int64_t kDefaultMaxDocumentPixels = std::int64_t{1} << 29;

/// The unit-wide table every new document takes its settings from.
struct TGIFDefaults {
    TRenderOptions RenderOptions = 0x060F;
    TReductionMethod ReductionMethod = TReductionMethod::WebCube216;
    std::int32_t PaletteBits = 8;
    TDitherKind DitherKind = TDitherKind::NearestColor;
    TCompressionKind CompressionKind = TCompressionKind::LzwCompression;
    std::uint8_t PainterPriority = 3;
    std::int32_t AnimationSpeed = 100;
    std::int64_t MaxFramePixels = kDefaultMaxFramePixels;
    std::int64_t MaxDocumentPixels = kDefaultMaxDocumentPixels;
};

/// The defaults table (one per program). Changing it affects documents created afterwards.
[[nodiscard]] TGIFDefaults& GIFDefaults();
/// Restores the built-in defaults (tests).
void ResetGIFDefaults();

/// True when the screen shows at most 256 colours; set once at the codec's start-up.
[[nodiscard]] bool PaletteDisplay();
void SetPaletteDisplay(bool value);

/// When set, WriteData runs OptimizeDocument with every option first; starts off.
[[nodiscard]] bool OptimizeOnStore();
void SetOptimizeOnStore(bool value);
