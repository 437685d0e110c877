// libFuzzer target: arbitrary bytes through TGIFImage::LoadFromStream, with an accounting of
// every heap byte an input costs: its peak must stay within the document's pixel budget plus
// a bounded amount per input byte, loaded or refused, and nothing may be left over.
#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/core/Exceptions.h"
#include "platform/io/Stream.h"

namespace {

// Smaller than the defaults, so that the fuzzer reaches both limits often and cheaply.
constexpr std::int64_t kFramePixels = std::int64_t{16} << 20;
constexpr std::int64_t kDocumentPixels = std::int64_t{64} << 20;
// What the objects an input byte can describe (frames, extensions, sub-blocks, lines) may
// cost, and a fixed amount for the document itself.
constexpr std::int64_t kBytesPerInputByte = 512;
constexpr std::int64_t kFixedBytes = std::int64_t{1} << 20;

// Live heap bytes of the input's thread since the input started, and their peak. The
// sanitizer's allocator calls the hooks for operator new, malloc and calloc alike, so the
// pixel buffers (calloc'd) are counted with everything else.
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

std::int64_t PixelsOfFrames(TGIFImage& image) {
    std::int64_t pixels = 0;
    for (std::int32_t i = 0; i < image.Frames().ItemCount(); ++i)
        pixels += image.Frames().FrameAt(i)->PixelBytes();
    return pixels;
}

[[noreturn]] void Fail(const char* what, std::int64_t a, std::int64_t b) {
    std::fprintf(stderr, "%s: %lld against %lld\n", what, static_cast<long long>(a),
                 static_cast<long long>(b));
    std::abort();
}

}  // namespace

// The unit-wide registries are built on first use; build them before the first input so that
// the per-input balance of live bytes holds.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)ExtensionList();
    (void)AppExtensionList();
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
    {
        TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
        TGIFImage image;
        image.SetMaxFramePixels(kFramePixels);
        image.SetMaxDocumentPixels(kDocumentPixels);
        std::size_t warnings = 0;
        image.SetWarningHandler([&](TObject*, int, const std::string&) { ++warnings; });
        bool loaded = false;
        try {
            image.LoadFromStream(stream);
            loaded = true;
        } catch (const GIFException&) {
            if (stream.Position() != 0) std::abort();  // a failed load restores the stream
        } catch (const EOutOfMemory&) {
            // The system had no memory for a buffer within the budget.
        } catch (const std::bad_alloc&) {
            // Likewise, from an allocation outside the frames' buffers.
        }
        // The document's count of held pixels is the frames' buffers, loaded or not.
        if (image.HeldPixels() != PixelsOfFrames(image))
            Fail("held pixels", image.HeldPixels(), PixelsOfFrames(image));
        if (loaded) {
            // Every frame's buffer must be exactly as large as its descriptor says.
            for (std::int32_t i = 0; i < image.Frames().ItemCount(); ++i) {
                TGIFSubImage* frame = image.Frames().FrameAt(i);
                const std::int64_t expected =
                    frame->PixelIndices() == nullptr
                        ? 0
                        : std::int64_t{frame->FrameWidth()} * frame->FrameHeight();
                if (frame->PixelBytes() != expected) std::abort();
                volatile std::uint8_t sink = 0;
                if (frame->PixelBytes() > 0)
                    sink = static_cast<std::uint8_t>(
                        frame->PixelIndices()[0] + frame->PixelIndices()[frame->PixelBytes() - 1]);
                (void)sink;
            }
        }
    }
    tInInput = false;
    const std::int64_t ceiling =
        kDocumentPixels + kBytesPerInputByte * static_cast<std::int64_t>(size) + kFixedBytes;
    if (gPeakBytes > ceiling) Fail("peak heap bytes", gPeakBytes, ceiling);
    if (gLiveBytes != 0) Fail("bytes left over", gLiveBytes, 0);  // nothing leaks
    return 0;
}
