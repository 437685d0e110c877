// metafile-reference: draws metafiles with the system's player (PlayEnhMetaFile; a WMF
// through SetWinMetaFileBits) onto 24-bit DIBs filled with a colour, and writes them as BMP
// files. The tests compare our own player's drawings with these.
//
// Reads one job a line from standard input, fields separated by tabs:
//   INPUT  WIDTH  HEIGHT  RRGGBB  OUTPUT.bmp
// WIDTH and HEIGHT are the natural size the caller's reader found. Prints "ok OUTPUT" or
// "failed INPUT" for each line.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Plays metafiles into 24-bit pictures in memory and saves them as BMP files, one job for each
// input line. main splits a line into its fields and checks the size; Draw reads the file, has
// Load make an enhanced metafile of either format, plays it onto a filled DIB section and puts the
// BMP together byte by byte. A job whose Draw returns false is reported and counted, and the loop
// goes on to the next. A file that cannot be opened reads as empty.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first, as BMP requires, whatever the layout of the machine: 0x1234 is stored as 34 12.
// Higher bits are dropped.
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

HENHMETAFILE Load(const std::vector<std::uint8_t>& bytes, int width, int height) {
    // An enhanced metafile opens with a header record of 32-bit type 1. All four bytes are
    // compared because a WMF may also start with the 16-bit word 1, followed by 9.
    if (bytes.size() >= 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0)
        return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    // The 22-byte placeable header is not part of what SetWinMetaFileBits accepts, so it is
    // skipped. The length test also keeps the subtraction below from wrapping.
    std::size_t offset = 0;
    if (bytes.size() >= 22 && bytes[0] == 0xD7 && bytes[1] == 0xCD && bytes[2] == 0xC6 &&
        bytes[3] == 0x9A)
        offset = 22;
    METAFILEPICT picture{};
    picture.mm = MM_ANISOTROPIC;
    // Extents are in hundredths of a millimetre, 2540 to the inch, at 96 pixels an inch: 96 pixels
    // give 2540, and 200 give 5292 after rounding.
    picture.xExt = MulDiv(width, 2540, 96);
    picture.yExt = MulDiv(height, 2540, 96);
    return SetWinMetaFileBits(static_cast<UINT>(bytes.size() - offset), bytes.data() + offset,
                              nullptr, &picture);
}

bool Draw(const std::string& input, int width, int height, COLORREF fill,
          const std::string& output) {
    const std::vector<std::uint8_t> bytes = ReadFile(input);
    HENHMETAFILE metafile = Load(bytes, width, height);
    if (metafile == nullptr) return false;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the section top-down, so row 0 in memory is the top row.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The section owns the memory behind bits; the pixels must be copied before it is deleted.
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr) {
        DeleteDC(dc);
        DeleteEnhMetaFile(metafile);
        return false;
    }
    HGDIOBJ previous = SelectObject(dc, section);
    RECT frame{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &frame, brush);
    DeleteObject(brush);
    PlayEnhMetaFile(dc, metafile, &frame);
    // GDI may batch its calls, so they are flushed before the pixels are read directly.
    GdiFlush();
    // A bottom-up BMP file: the rows of the top-down section in reverse.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    // Rows are padded to four bytes: a width of 5 takes 15 bytes, stored as 16. With a height of 2
    // that is 32 image bytes and a file of 86.
    const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(height);
    std::vector<std::uint8_t> file;
    file.push_back('B');
    file.push_back('M');
    PutU32(file, 54 + imageBytes);
    PutU32(file, 0);
    // The pixels start after the 14-byte file header and the 40-byte info header.
    PutU32(file, 54);
    PutU32(file, 40);
    PutU32(file, static_cast<std::uint32_t>(width));
    PutU32(file, static_cast<std::uint32_t>(height));
    PutU16(file, 1);
    PutU16(file, 24);
    PutU32(file, 0);
    PutU32(file, imageBytes);
    PutU32(file, 0);
    PutU32(file, 0);
    PutU32(file, 0);
    PutU32(file, 0);
    const auto* pixels = static_cast<const std::uint8_t*>(bits);
    // y is signed so that the loop can end by passing below 0.
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        file.insert(file.end(), row, row + stride);
    }
    // A bitmap must not be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, previous);
    DeleteObject(section);
    DeleteDC(dc);
    DeleteEnhMetaFile(metafile);
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main() {
    std::string line;
    int failures = 0;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        std::string input, widthText, heightText, colorText, output;
        if (!std::getline(fields, input, '\t') || !std::getline(fields, widthText, '\t') ||
            !std::getline(fields, heightText, '\t') || !std::getline(fields, colorText, '\t') ||
            !std::getline(fields, output, '\t'))
            continue;
        const int width = std::stoi(widthText);
        const int height = std::stoi(heightText);
        const unsigned long rgb = std::stoul(colorText, nullptr, 16);
        // RGB puts red in the lowest byte, unlike the text: FF8000 becomes 0x000080FF.
        const COLORREF fill = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        // Draw relies on positive sizes, since it casts them to unsigned for the file size.
        if (width > 0 && height > 0 && Draw(input, width, height, fill, output)) {
            std::cout << "ok " << output << "\n";
        } else {
            std::cout << "failed " << input << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
