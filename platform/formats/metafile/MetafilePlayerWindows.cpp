// The system's own metafile player: the records drawn by GDI onto a DIB section that holds the
// canvas's pixels, then copied back.
#include <cstring>
#include <memory>
#include <type_traits>

#include "platform/core/Exceptions.h"
#include "platform/formats/metafile/MetafilePlayer.h"
#include "platform/graphics/Bitmap.h"

// Last: its colour macros and clipboard constants share names with ours.
#include <windows.h>

namespace {

struct DCDeleter {
    void operator()(HDC dc) const noexcept { DeleteDC(dc); }
};
struct ObjectDeleter {
    void operator()(HGDIOBJ object) const noexcept { DeleteObject(object); }
};
struct MetafileDeleter {
    void operator()(HENHMETAFILE metafile) const noexcept { DeleteEnhMetaFile(metafile); }
};
using TDC = std::unique_ptr<std::remove_pointer_t<HDC>, DCDeleter>;
using TGdiObject = std::unique_ptr<std::remove_pointer_t<HGDIOBJ>, ObjectDeleter>;
using TEnhMetafile = std::unique_ptr<std::remove_pointer_t<HENHMETAFILE>, MetafileDeleter>;

// A WMF becomes an enhanced metafile for the player: its records without the placeable
// header, stretched over the picture's natural size (in 0.01 mm at 96 pixels an inch).
TEnhMetafile ToEnhanced(std::span<const std::uint8_t> bytes, const TMetafileHeader& header) {
    if (header.Kind == TMetafileKind::Enhanced)
        return TEnhMetafile(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
    const std::size_t offset = header.Placeable ? 22 : 0;
    const TPoint size = NaturalSize(header, 96);
    METAFILEPICT picture{};
    picture.mm = MM_ANISOTROPIC;
    picture.xExt = MulDiv(size.X, 2540, 96);
    picture.yExt = MulDiv(size.Y, 2540, 96);
    return TEnhMetafile(SetWinMetaFileBits(static_cast<UINT>(bytes.size() - offset),
                                           bytes.data() + offset, nullptr, &picture));
}

}  // namespace

void PlayMetafile(std::span<const std::uint8_t> bytes, const TMetafileHeader& header,
                  TBitmap& target, const TRect& rect, const TRect& clip) {
    const int width = clip.Width();
    const int height = clip.Height();
    TEnhMetafile metafile = ToEnhanced(bytes, header);
    if (!metafile) return;  // the system refuses what our reader let through: nothing drawn
    TDC dc(CreateCompatibleDC(nullptr));
    if (!dc) throw EOutOfResources(PlatformMessages::kOutOfResources);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first, as our bitmaps keep them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    TGdiObject section(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!section || bits == nullptr) throw EOutOfMemory(PlatformMessages::kOutOfMemory);
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    auto* pixels = static_cast<std::uint8_t*>(bits);
    const bool direct = target.PixelFormat() == TPixelFormat::pf24bit;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        if (direct) {
            std::memcpy(row,
                        target.ScanLine(clip.Top + y) + 3 * static_cast<std::size_t>(clip.Left),
                        static_cast<std::size_t>(width) * 3);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const TColor c = target.GetPixelColor(clip.Left + x, clip.Top + y);
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
    }
    const HGDIOBJ previous = SelectObject(dc.get(), section.get());
    const RECT frame{rect.Left - clip.Left, rect.Top - clip.Top, rect.Right - clip.Left,
                     rect.Bottom - clip.Top};
    // A picture stays within its rectangle.
    IntersectClipRect(dc.get(), frame.left, frame.top, frame.right, frame.bottom);
    PlayEnhMetaFile(dc.get(), metafile.get(), &frame);
    GdiFlush();
    SelectObject(dc.get(), previous);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        if (direct) {
            std::memcpy(target.ScanLine(clip.Top + y) + 3 * static_cast<std::size_t>(clip.Left),
                        row, static_cast<std::size_t>(width) * 3);
            continue;
        }
        for (int x = 0; x < width; ++x)
            target.SetPixelColor(clip.Left + x, clip.Top + y,
                                 RGBColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
    }
}
