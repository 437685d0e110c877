// Test helpers that build small GIF documents frame by frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/model/GIFCommentExtension.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/io/Stream.h"

namespace testdoc {

using Bytes = std::vector<std::uint8_t>;

/// n distinct colours (i, 255 - i, i * 7 mod 256), or the given triples.
inline std::vector<TGIFColor> Colors(int n) {
    std::vector<TGIFColor> colors;
    for (int i = 0; i < n; ++i)
        colors.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>(i * 7)});
    return colors;
}

inline void SetTable(TGIFColorMap& table, const std::vector<TGIFColor>& colors, bool sorted) {
    table.LoadFromTriples(colors.data(), static_cast<std::int32_t>(colors.size()));
    table.SetSortedByUse(sorted);
}

/// Appends a frame with the given pixels (width x height of them, or none when empty).
inline TGIFSubImage& AddFrame(TGIFImage& image, int left, int top, int width, int height,
                              const Bytes& pixels) {
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->SetFrameRect(left, top, width, height);
    if (!pixels.empty() && frame->PixelIndices() != nullptr)
        std::copy_n(pixels.begin(),
                    std::min<std::size_t>(pixels.size(), static_cast<std::size_t>(width * height)),
                    frame->PixelIndices());
    TGIFSubImage& ref = *frame;
    image.AddFrame(std::move(frame));
    return ref;
}

/// Adds a graphic control extension marking index transparent.
inline TGIFGraphicControlExtension& AddTransparency(TGIFSubImage& frame, std::uint8_t index) {
    auto ext = std::make_unique<TGIFGraphicControlExtension>(&frame);
    TGIFGraphicControlExtension& ref = *ext;
    frame.ExtensionItems().AppendItem(std::move(ext));
    ref.SetTransparentFlag(true);
    ref.SetTransparentIndex(index);
    return ref;
}

inline Bytes Save(TGIFImage& image) {
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Bytes();
}

}  // namespace testdoc
