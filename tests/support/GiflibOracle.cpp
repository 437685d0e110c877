// giflib in memory: an output function collecting bytes and an input function reading them.
#include "tests/support/GiflibOracle.h"

#include <gif_lib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace oracle {

namespace {

// Runs giflib on memory buffers, so that tests can produce image data and read files with an
// implementation of their own choosing. For encoding, giflib calls WriteToSink, which appends to a
// Sink, and GiflibEncodeImageData cuts the image data out of the finished file; WrapImageData
// builds a file around such data by hand. For decoding, giflib pulls bytes from a Source through
// ReadFromSource, and GiflibDecode copies the result into plain structures that own their data
// before giflib's file is closed. Failures of giflib end in Fail, which throws.
struct Sink {
    std::vector<std::uint8_t> bytes;
};

// giflib hands back the pointer given to EGifOpen as UserData. It compares the returned count with
// length, so returning the full length reports success.
int WriteToSink(GifFileType* file, const GifByteType* data, int length) {
    auto* sink = static_cast<Sink*>(file->UserData);
    sink->bytes.insert(sink->bytes.end(), data, data + length);
    return length;
}

// Only points at the bytes, so the vector must outlive the giflib file that reads from it.
struct Source {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position = 0;
};

// Near the end it returns fewer bytes than asked for, and 0 once all are read; giflib takes a
// short count as a read error, which is how a truncated file is noticed.
int ReadFromSource(GifFileType* file, GifByteType* data, int length) {
    auto* source = static_cast<Source*>(file->UserData);
    const std::size_t left = source->bytes->size() - source->position;
    const std::size_t take = std::min(left, static_cast<std::size_t>(length));
    std::memcpy(data, source->bytes->data() + source->position, take);
    source->position += take;
    return static_cast<int>(take);
}

// GifErrorString returns null for a code it does not know, and a null pointer must not be appended
// to a string.
[[noreturn]] void Fail(const char* what, int error) {
    const char* text = GifErrorString(error);
    throw std::runtime_error(std::string(what) + ": " + (text ? text : "unknown giflib error"));
}

// Interlaced rows come in four passes. For height 10 the order is 0, 8, then 4, then 2, 6, then 1,
// 3, 5, 7, 9; a pass that starts beyond the height adds nothing.
std::vector<int> StoredRowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    const int start[4] = {0, 4, 2, 1};
    const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    return rows;
}

// A missing table gives an empty list, and ComposeFrames relies on an empty local list to fall
// back to the global table.
std::vector<std::array<std::uint8_t, 3>> Colors(const ColorMapObject* map) {
    std::vector<std::array<std::uint8_t, 3>> colors;
    if (map == nullptr) return colors;
    for (int i = 0; i < map->ColorCount; ++i)
        colors.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    return colors;
}

// The count of a "NETSCAPE2.0" application extension: its first sub-block 1, count (u16).
int LoopCountOf(const ExtensionBlock* blocks, int count) {
    // Looks at neighbouring pairs, because giflib stores the sub-block after the identifier as a
    // separate continuation block. Data bytes 1, 0, 1 give 0 + 256 = 256. A count of 0 is returned
    // as 0, so it stays different from -1 for no extension.
    for (int i = 0; i + 1 < count; ++i) {
        const ExtensionBlock& id = blocks[i];
        const ExtensionBlock& data = blocks[i + 1];
        if (id.Function != APPLICATION_EXT_FUNC_CODE || id.ByteCount != 11 ||
            std::memcmp(id.Bytes, "NETSCAPE2.0", 11) != 0)
            continue;
        if (data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount >= 3 && data.Bytes[0] == 1)
            return data.Bytes[1] | (data.Bytes[2] << 8);
    }
    return -1;
}

}  // namespace

std::vector<std::uint8_t> GiflibEncodeImageData(const std::uint8_t* pixels, int width, int height,
                                                int bits, bool interlaced) {
    Sink sink;
    int error = 0;
    GifFileType* file = EGifOpen(&sink, WriteToSink, &error);
    if (file == nullptr) Fail("EGifOpen", error);
    const int entries = 1 << bits;
    ColorMapObject* map = GifMakeMapObject(entries, nullptr);
    // Spreads the greys evenly from black to white: 2 bits give 0, 85, 170 and 255.
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<GifByteType>(i * 255 / (entries > 1 ? entries - 1 : 1));
        map->Colors[i] = GifColorType{v, v, v};
    }
    // Errors are kept in ok instead of thrown at once, so that the colour map is freed and the
    // file closed first.
    bool ok = EGifPutScreenDesc(file, width, height, bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(file, 0, 0, width, height, interlaced, nullptr) == GIF_OK;
    for (int row : StoredRowOrder(height, interlaced)) {
        if (!ok) break;
        ok = EGifPutLine(file,
                         const_cast<GifPixelType*>(pixels + static_cast<std::size_t>(row) *
                                                                static_cast<std::size_t>(width)),
                         width) == GIF_OK;
    }
    GifFreeMapObject(map);
    const int closeResult = EGifCloseFile(file, &error);
    if (!ok || closeResult != GIF_OK) Fail("giflib encode", error);
    // Header 6, screen 7, table, image descriptor 10; the trailer is the last byte.
    const std::size_t start = 6 + 7 + 3 * static_cast<std::size_t>(entries) + 10;
    // With 2 bits the table takes 12 bytes and the image data starts at 6 + 7 + 12 + 10 = 35. The
    // sum holds only while no extension is written before the image.
    return {sink.bytes.begin() + static_cast<std::ptrdiff_t>(start), sink.bytes.end() - 1};
}

std::vector<std::uint8_t> WrapImageData(const std::vector<std::uint8_t>& imageData, int width,
                                        int height, int bits, bool interlaced) {
    std::vector<std::uint8_t> file = {'G', 'I', 'F', '8', '7', 'a'};
    auto put16 = [&](int v) {
        file.push_back(static_cast<std::uint8_t>(v & 0xFF));
        file.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    put16(width);
    put16(height);
    // Global table present, colour resolution and table size, both stored as bits - 1: 2 bits give
    // 0x91, 8 bits give 0xF7. So bits must be 1 to 8.
    file.push_back(static_cast<std::uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));
    file.push_back(0);
    file.push_back(0);
    const int entries = 1 << bits;
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 255 / (entries > 1 ? entries - 1 : 1));
        file.insert(file.end(), {v, v, v});
    }
    file.push_back(0x2C);
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    file.push_back(interlaced ? 0x40 : 0x00);
    // Goes in unchanged, since it already starts with the minimum code size and ends with the
    // block terminator.
    file.insert(file.end(), imageData.begin(), imageData.end());
    file.push_back(0x3B);
    return file;
}

DecodedGif GiflibDecode(const std::vector<std::uint8_t>& bytes) {
    Source source{&bytes};
    int error = 0;
    GifFileType* file = DGifOpen(&source, ReadFromSource, &error);
    if (file == nullptr) Fail("DGifOpen", error);
    // Closes the file on every way out, including the exception thrown when DGifSlurp fails.
    struct Closer {
        GifFileType* f;
        ~Closer() {
            int e = 0;
            DGifCloseFile(f, &e);
        }
    } closer{file};
    if (DGifSlurp(file) != GIF_OK) Fail("DGifSlurp", file->Error);

    DecodedGif result;
    // DGifOpen has succeeded, so the six signature bytes are there.
    result.Version = std::string(reinterpret_cast<const char*>(bytes.data()) + 3, 3);
    result.Width = file->SWidth;
    result.Height = file->SHeight;
    result.ColorResolution = file->SColorResolution;
    result.BackgroundIndex = file->SBackGroundColor;
    result.GlobalColors = Colors(file->SColorMap);
    result.GlobalSorted = file->SColorMap != nullptr && file->SColorMap->SortFlag;
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage& image = file->SavedImages[i];
        DecodedFrame frame;
        frame.Left = image.ImageDesc.Left;
        frame.Top = image.ImageDesc.Top;
        frame.Width = image.ImageDesc.Width;
        frame.Height = image.ImageDesc.Height;
        frame.Interlaced = image.ImageDesc.Interlace;
        frame.LocalColors = Colors(image.ImageDesc.ColorMap);
        frame.LocalSorted =
            image.ImageDesc.ColorMap != nullptr && image.ImageDesc.ColorMap->SortFlag;
        const std::size_t count =
            static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height);
        frame.Indices.assign(image.RasterBits, image.RasterBits + count);
        GraphicsControlBlock gcb;
        // Fails for a frame without a graphic control extension, which then keeps the defaults of
        // DecodedFrame.
        if (DGifSavedExtensionToGCB(file, i, &gcb) == GIF_OK) {
            frame.TransparentIndex = gcb.TransparentColor;
            frame.Disposal = gcb.DisposalMode;
            frame.DelayHundredths = gcb.DelayTime;
            frame.UserInput = gcb.UserInputFlag;
        }
        if (result.LoopCount < 0)
            result.LoopCount = LoopCountOf(image.ExtensionBlocks, image.ExtensionBlockCount);
        result.Frames.push_back(std::move(frame));
    }
    // Extensions that follow the last image are attached to the file and not to an image, so they
    // are searched last.
    if (result.LoopCount < 0)
        result.LoopCount = LoopCountOf(file->ExtensionBlocks, file->ExtensionBlockCount);
    return result;
}

DecodedGif GiflibDecodeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    return GiflibDecode(bytes);
}

}  // namespace oracle
