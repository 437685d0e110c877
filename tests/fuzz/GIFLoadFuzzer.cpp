// libFuzzer target: arbitrary bytes through TGIFImage::LoadFromStream, under a memory budget
// that also checks a loaded document holds no more than its frames call for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"

namespace {

// Live bytes allocated through operator new during one input, and their peak. Beyond the
// budget an allocation fails with std::bad_alloc, which the codec must pass on cleanly.
constexpr std::size_t kBudgetBytes = std::size_t{256} << 20;
constexpr std::size_t kHeader = 16;  // keeps the size in front of every block, aligned
std::size_t gLiveBytes = 0;
std::size_t gPeakBytes = 0;
std::size_t gInputBase = 0;  // live bytes when the input started (the fuzzer's own)
bool gInInput = false;

void* Allocate(std::size_t size) {
    if (gInInput && (size > kBudgetBytes || gLiveBytes - gInputBase + size > kBudgetBytes))
        throw std::bad_alloc();
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    gLiveBytes += size;
    if (gLiveBytes > gPeakBytes) gPeakBytes = gLiveBytes;
    return static_cast<unsigned char*>(block) + kHeader;
}

void Release(void* pointer) noexcept {
    if (pointer == nullptr) return;
    void* block = static_cast<unsigned char*>(pointer) - kHeader;
    gLiveBytes -= *static_cast<std::size_t*>(block);
    std::free(block);
}

// What a document may hold: its pixels, plus a bounded cost per input byte for the objects
// (frames, extensions, sub-blocks, lines) the bytes describe.
std::size_t Allowance(TGIFImage& image, std::size_t inputSize) {
    std::size_t pixels = 0;
    for (std::int32_t i = 0; i < image.Frames().ItemCount(); ++i)
        pixels += static_cast<std::size_t>(image.Frames().FrameAt(i)->PixelBytes());
    return pixels + 512 * inputSize + (std::size_t{1} << 20);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }

// The unit-wide registries are built on first use; build them before the first input so that
// the per-input balance of live bytes holds.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)ExtensionList();
    (void)AppExtensionList();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t baseline = gLiveBytes;
    gPeakBytes = gLiveBytes;
    gInputBase = baseline;
    gInInput = true;
    {
        TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
        TGIFImage image;
        std::size_t warnings = 0;
        image.SetWarningHandler([&](TObject*, int, const std::string&) { ++warnings; });
        bool loaded = false;
        try {
            image.LoadFromStream(stream);
            loaded = true;
        } catch (const GIFException&) {
            if (stream.Position() != 0) std::abort();  // a failed load restores the stream
        } catch (const EOutOfMemory&) {
            // A frame larger than a pixel count can hold.
        } catch (const std::bad_alloc&) {
            // Over the budget.
        }
        if (loaded) {
            if (gPeakBytes - baseline > Allowance(image, size)) {
                std::fprintf(stderr, "peak %zu bytes for %zu input bytes\n", gPeakBytes - baseline,
                             size);
                std::abort();
            }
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
    gInInput = false;
    if (gLiveBytes != baseline) std::abort();  // nothing leaks past the document
    return 0;
}
