// giflib's decode of a GIF held in memory.
#include "tests/gif/decoding/GiflibReference.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace giflibref {

namespace {

// Decodes a GIF from a byte vector by letting giflib pull its input through a read callback.
// Decode keeps a cursor on its stack, ReadMemory advances it on each call, and once the whole file
// is parsed the results are copied out before giflib's handle is closed.
struct MemorySource {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position;
};

int ReadMemory(GifFileType* file, GifByteType* buffer, int count) {
    auto* source = static_cast<MemorySource*>(file->UserData);
    // Cannot wrap below zero: position grows only by n, which is capped at what is left. With 10
    // bytes, position 8 and count 5, n is 2; at the end it is 0.
    const std::size_t left = source->bytes->size() - source->position;
    const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(count, 0)));
    if (n > 0) std::memcpy(buffer, source->bytes->data() + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

// A null map, meaning no color table, gives an empty vector.
std::vector<std::array<std::uint8_t, 3>> Colors(const ColorMapObject* map) {
    std::vector<std::array<std::uint8_t, 3>> colors;
    if (map == nullptr) return colors;
    for (int i = 0; i < map->ColorCount; ++i)
        colors.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    return colors;
}

}  // namespace

// On failure document stays untouched. On success frames are appended to those already there, so
// pass a fresh Document.
bool Decode(const std::vector<std::uint8_t>& bytes, Document& document, std::string& error) {
    MemorySource source{&bytes, 0};
    int status = 0;
    GifFileType* file = DGifOpen(&source, &ReadMemory, &status);
    if (file == nullptr) {
        error = GifErrorString(status);
        return false;
    }
    const bool ok = DGifSlurp(file) == GIF_OK;
    // Read the error before DGifCloseFile, which frees file.
    if (!ok) error = GifErrorString(file->Error);
    if (ok) {
        document.width = file->SWidth;
        document.height = file->SHeight;
        document.backgroundIndex = file->SBackGroundColor;
        document.globalColors = Colors(file->SColorMap);
        for (int i = 0; i < file->ImageCount; ++i) {
            const SavedImage& image = file->SavedImages[i];
            Frame frame;
            frame.left = image.ImageDesc.Left;
            frame.top = image.ImageDesc.Top;
            frame.width = image.ImageDesc.Width;
            frame.height = image.ImageDesc.Height;
            frame.interlaced = image.ImageDesc.Interlace;
            frame.localColors = Colors(image.ImageDesc.ColorMap);
            // Widened before multiplying, so the product is not computed in int.
            const std::size_t count =
                static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
            frame.pixels.assign(image.RasterBits, image.RasterBits + count);
            document.frames.push_back(std::move(frame));
        }
    }
    int closeError = 0;
    DGifCloseFile(file, &closeError);
    return ok;
}

}  // namespace giflibref
