// The tile export: per section a bitmap of the picture's format, written beside the picture.
#include "cutter/TileExport.h"

#include <algorithm>
#include <deque>
#include <future>
#include <thread>
#include <vector>

#include "gif/display/GIFRegistration.h"
#include "gif/model/GIFImage.h"
#include "platform/Canvas.h"
#include "platform/Picture.h"
#include "platform/TextCase.h"

namespace {

// Bitmap file of one section.
void WriteSectionBitmap(TBitmap& sectionBitmap, const TSection& section,
                        const std::string& picturePath, const std::string& extension,
                        const TTileExportHooks& hooks) {
    const std::string fileName = SectionFileName(picturePath, section.Number, extension);
    WriteFileReplacing(
        fileName, [&](TStream& stream) { sectionBitmap.SaveToStream(stream); }, hooks.CreateFile);
    if (hooks.OnFileWritten) hooks.OnFileWritten(fileName);
}

// The GIF bytes of one section when the caller brings no encoder: a fresh document with the
// default settings, the section bitmap assigned to it, its colour tables compacted into one
// sorted global table. It runs on a worker thread, on the worker's own copy of the section bitmap,
// so a conversion that changes that copy's pixel format cannot affect the bitmap file.
std::vector<std::uint8_t> EncodeSectionGif(std::unique_ptr<TBitmap> sectionBitmap) {
    TGIFImage document;
    document.Assign(sectionBitmap.get());
    sectionBitmap.reset();
    document.CompactColorMaps();
    TMemoryStream bytes;
    document.SaveToStream(bytes);
    return bytes.Bytes();
}

// GIF file of one section, right after its bitmap file (photo_a.gif after photo_a.bmp),
// written as the bitmap file is.
void WriteSectionGif(const std::vector<std::uint8_t>& gifBytes, const TSection& section,
                     const std::string& picturePath, const std::string& extension,
                     const TTileExportHooks& hooks) {
    const std::string fileName = SectionFileName(picturePath, section.Number, extension);
    WriteFileReplacing(
        fileName,
        [&](TStream& stream) {
            stream.WriteBuffer(gifBytes.data(), static_cast<std::int64_t>(gifBytes.size()));
        },
        hooks.CreateFile);
    if (hooks.OnFileWritten) hooks.OnFileWritten(fileName);
}

// A section whose bitmap is made and whose GIF is being encoded on a worker.
struct TPreparedSection {
    const TSection* Section;
    std::unique_ptr<TBitmap> Bitmap;
    std::future<std::vector<std::uint8_t>> GifBytes;
};

TPreparedSection PrepareSection(const TBitmap& picture, const TSection& section,
                                const TSectionGifEncoder& encode) {
    TPreparedSection prepared{&section, MakeSectionBitmap(picture, section.Source), {}};
    // The worker gets its own bitmap sharing the pixels; neither side writes to them.
    auto workerCopy = std::make_unique<TBitmap>();
    workerCopy->Assign(prepared.Bitmap.get());
    prepared.GifBytes = std::async(std::launch::async, encode, std::move(workerCopy));
    return prepared;
}

// How many sections are prepared ahead of the one being written: one per core, at most three,
// so that memory stays near one section per core beside the picture.
std::size_t SectionsInFlight(const TTileExportHooks& hooks) {
    if (hooks.SectionsAhead != 0) return hooks.SectionsAhead;
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 1, 3);
}

// The two extensions of the section files, from the picture-format registry (the GIF class is
// there while the codec is started).
std::string BitmapExtension() {
    return LowerCase(TPicture::GraphicExtension(BitmapGraphicClass()));
}

std::string GifExtension() { return LowerCase(TPicture::GraphicExtension(GIFImageClass())); }

}  // namespace

std::vector<std::string> TileFileNames(const std::string& picturePath, std::int32_t sectionCount) {
    const TGIFCodecScope codec;
    const std::string bitmapExtension = BitmapExtension();
    const std::string gifExtension = GifExtension();
    std::vector<std::string> names;
    for (std::int32_t number = 1; number <= sectionCount; ++number) {
        names.push_back(SectionFileName(picturePath, number, bitmapExtension));
        names.push_back(SectionFileName(picturePath, number, gifExtension));
    }
    return names;
}

std::unique_ptr<TBitmap> MakeSectionBitmap(const TBitmap& picture, const TRect& source) {
    // Same format, colour table and file facts as the picture: what a copy of the picture
    // resized to the section would hold, without touching the picture's pixels.
    auto section = std::make_unique<TBitmap>(std::max(source.Width(), 0),
                                             std::max(source.Height(), 0), picture.PixelFormat());
    section->SetColorTable(picture.ColorTable());
    section->SetBitFields(picture.BitFields(), picture.HasExplicitBitFields());
    section->SetFromCoreHeader(picture.FromCoreHeader());
    // The canvas needs a bitmap it may draw on; an assigned copy shares the picture's pixels,
    // and reading through it never unshares them.
    TBitmap shared;
    shared.Assign(&picture);
    section->Canvas().CopyRect(Rect(0, 0, source.Width(), source.Height()), shared.Canvas(),
                               source);
    return section;
}

void ExportTiles(const TBitmap& picture, const TRect& selection, std::int32_t columns,
                 std::int32_t rows, const std::string& picturePath, const TTileExportHooks& hooks) {
    const std::vector<TSection> sections = LayoutSections(selection, columns, rows);
    // The GIF class is in the registry from the codec's start-up; a program that has not
    // started the codec gets it for this export.
    const TGIFCodecScope codec;
    const std::string bitmapExtension = BitmapExtension();
    const std::string gifExtension = GifExtension();
    // LZW coding is the slow part and sequential within a frame, so the GIFs of the next few
    // sections are encoded on workers while this thread writes the files, strictly in order:
    // photo_a.bmp, photo_a.gif, photo_b.bmp ... A failure is raised when its file's turn
    // comes, so the files before it are written and none after it, as in a plain loop.
    const TSectionGifEncoder encode = hooks.EncodeGif ? hooks.EncodeGif : EncodeSectionGif;
    const std::size_t ahead = SectionsInFlight(hooks);
    std::deque<TPreparedSection> inFlight;
    std::size_t next = 0;
    while (next < sections.size() || !inFlight.empty()) {
        while (next < sections.size() && inFlight.size() < ahead)
            inFlight.push_back(PrepareSection(picture, sections[next++], encode));
        TPreparedSection current = std::move(inFlight.front());
        inFlight.pop_front();
        WriteSectionBitmap(*current.Bitmap, *current.Section, picturePath, bitmapExtension, hooks);
        current.Bitmap.reset();
        WriteSectionGif(current.GifBytes.get(), *current.Section, picturePath, gifExtension, hooks);
    }
}
