// ImageList: the command pictures by index, drawn in code.
#pragma once

#include <QIcon>

/// The largest image index the list holds.
inline constexpr int kImageListCount = 28;

/// The picture of an image-list index (16 x 16); a null icon for -1 or an unused index.
[[nodiscard]] QIcon CommandImage(int index);
