// The photograph-like picture of the conversion benchmarks, made the same way every time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Bitmap.h"

namespace bench {

inline constexpr std::int32_t kPhotoWidth = 6000;
inline constexpr std::int32_t kPhotoHeight = 4000;

/// A 24-bit picture of width x height: the shared photograph harvesters.gif, read with the
/// codec's own reader, enlarged with bilinear interpolation and given mild noise (a fixed
/// seed), so that neighbouring pixels differ slightly as in a camera picture.
[[nodiscard]] std::unique_ptr<TBitmap> MakePhoto(std::int32_t width = kPhotoWidth,
                                                 std::int32_t height = kPhotoHeight);

/// The shared test data folder (compile definition PARCELLON_TESTDATA_DIR).
[[nodiscard]] std::string TestDataDir();

}  // namespace bench
