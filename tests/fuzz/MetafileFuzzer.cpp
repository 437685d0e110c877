// libFuzzer target: arbitrary bytes through TMetafile::LoadFromStream and, when they load,
// through the record player, with an accounting of every heap byte an input costs: its peak
// must stay within the drawing surface, the bitmaps one record may carry and a bounded amount
// per input byte.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/formats/metafile/Metafile.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/io/Stream.h"

namespace {

// The canvas a loaded picture is drawn on: its natural size up to this many pixels, else
// stretched onto a small one (the surface covers only what is on the canvas).
constexpr std::int64_t kDrawPixels = std::int64_t{1} << 20;
constexpr std::int32_t kSmallEdge = 256;
// One record's bitmap: the player's limit (16 Mi pixels) as the DIB copy, the decoded bitmap
// (24 bits) and the cairo surface (32 bits), plus the source bytes copied with it.
constexpr std::int64_t kRecordBitmapBytes = (std::int64_t{16} << 20) * (3 + 4 + 4);
// The canvas (24 bits) and the drawing surface (32 bits).
constexpr std::int64_t kSurfaceBytes = kDrawPixels * (3 + 4);
// What an input byte may cost (the kept file, points of a record, region rectangles, saved
// states, object slots) and a fixed amount for the player, its tables and the font machinery.
constexpr std::int64_t kBytesPerInputByte = 512;
constexpr std::int64_t kFixedBytes = std::int64_t{16} << 20;

thread_local bool tInInput = false;
std::int64_t gLiveBytes = 0;
std::int64_t gPeakBytes = 0;

void CountAllocation(const volatile void*, std::size_t size) {
    if (!tInInput) return;
    gLiveBytes += static_cast<std::int64_t>(size);
    if (gLiveBytes > gPeakBytes) gPeakBytes = gLiveBytes;
}

void CountRelease(const volatile void* pointer) {
    if (!tInInput || pointer == nullptr) return;
    gLiveBytes -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer));
}

void DrawLoaded(TMetafile& metafile) {
    metafile.SetMaxDrawPixels(kDrawPixels);
    const std::int64_t natural = std::int64_t{metafile.Width()} * metafile.Height();
    if (natural <= kDrawPixels) {
        TBitmap canvas(metafile.Width(), metafile.Height(), TPixelFormat::pf24bit);
        canvas.Canvas().Draw(0, 0, metafile);
    } else {
        TBitmap canvas(kSmallEdge, kSmallEdge, TPixelFormat::pf24bit);
        canvas.Canvas().StretchDraw(Rect(0, 0, kSmallEdge, kSmallEdge), metafile);
    }
}

void Run(const std::uint8_t* data, std::size_t size) {
    TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    TMetafile metafile;
    try {
        metafile.LoadFromStream(stream);
    } catch (const EInvalidGraphic&) {
        return;
    } catch (const EOutOfResources&) {
        return;
    }
    try {
        DrawLoaded(metafile);
    } catch (const EOutOfMemory&) {
        // The system had no memory for a surface within the budget.
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace

// fontconfig and cairo build their caches on first use; build them before the first input so
// that an input is charged only for its own work.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const std::uint8_t kWarmUp[] = {
        // A placeable WMF, box 0,0,16,16 at 96 units an inch, with TEXTOUT "x" at 0,0.
        0xD7, 0xCD, 0xC6, 0x9A, 0,    0,    0, 0, 0,   0, 16, 0, 16, 0, 96, 0, 0, 0, 0, 0,
        0,    0,    1,    0,    9,    0,    0, 3, 16,  0, 0,  0, 1,  0, 5,  0, 0, 0, 0, 0,
        5,    0,    0,    0,    0x21, 0x05, 1, 0, 'x', 0, 0,  0, 0,  0, 3,  0, 0, 0, 0, 0};
    Run(kWarmUp, sizeof kWarmUp);
    if (__sanitizer_install_malloc_and_free_hooks(CountAllocation, CountRelease) == 0) {
        std::fprintf(stderr, "no allocation hooks: the accounting cannot run\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gLiveBytes = 0;
    gPeakBytes = 0;
    tInInput = true;
    Run(data, size);
    tInInput = false;
    const std::int64_t ceiling = kSurfaceBytes + kRecordBitmapBytes +
                                 kBytesPerInputByte * static_cast<std::int64_t>(size) + kFixedBytes;
    if (gPeakBytes > ceiling) {
        std::fprintf(stderr, "peak heap bytes: %lld against %lld\n",
                     static_cast<long long>(gPeakBytes), static_cast<long long>(ceiling));
        std::abort();
    }
    return 0;
}
