// The tile export: per section a bitmap of the picture's format, written beside the picture.
#include "cutter/TileExport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <latch>
#include <mutex>
#include <semaphore>
#include <thread>
#include <utility>
#include <vector>

#include "gif/conversion/ColorReduction.h"
#include "gif/display/GIFRegistration.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSettings.h"
#include "gif/model/GIFSubImage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/TextCase.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"

namespace {

// The two extensions of the section files, from the picture-format registry (the GIF class is
// there while the codec is started).
std::string BitmapExtension() {
    return LowerCase(TPicture::GraphicExtension(BitmapGraphicClass()));
}

std::string GifExtension() { return LowerCase(TPicture::GraphicExtension(GIFImageClass())); }

// A holder of a section's pixels that counts its latch down when freed, so the export can
// wait until every holder has let go of one section's pixels before copying the next's.
class TCountedSectionBitmap : public TBitmap {
  public:
    explicit TCountedSectionBitmap(std::shared_ptr<std::latch> released)
        : FReleased(std::move(released)) {}
    TCountedSectionBitmap(const TCountedSectionBitmap&) = delete;
    TCountedSectionBitmap& operator=(const TCountedSectionBitmap&) = delete;
    ~TCountedSectionBitmap() override { FReleased->count_down(); }

  private:
    std::shared_ptr<std::latch> FReleased;
};

// The workers still reading the picture where it lies. The export waits until none is left
// before telling its caller that the picture may go.
class TPictureReaders {
  public:
    void Add() {
        const std::lock_guard lock(FLock);
        ++FCount;
    }
    void Done() {
        {
            const std::lock_guard lock(FLock);
            --FCount;
        }
        FNoneLeft.notify_all();
    }
    void WaitUntilNoneLeft() {
        std::unique_lock lock(FLock);
        FNoneLeft.wait(lock, [&] { return FCount == 0; });
    }

  private:
    std::mutex FLock;
    std::condition_variable FNoneLeft;
    std::size_t FCount = 0;
};

// Gives an encoder's slot back when it leaves, however it leaves.
struct TSlotReturn {
    std::counting_semaphore<>& Encoders;
    ~TSlotReturn() { Encoders.release(); }
};

// Counts a reader done when it leaves, however it leaves.
struct TReadingDone {
    explicit TReadingDone(TPictureReaders& readers) : Readers(readers) {}
    TReadingDone(const TReadingDone&) = delete;
    TReadingDone& operator=(const TReadingDone&) = delete;
    ~TReadingDone() { Readers.Done(); }
    TPictureReaders& Readers;
};

// The GIF of one section when the caller brings no encoder: a fresh document with the
// default settings, the section bitmap assigned to it, its colour tables compacted into one
// sorted global table, written straight into the file. The bitmap is the worker's own,
// sharing its pixels with the bitmap file's writer, so a conversion that changes its pixel
// format cannot affect the bitmap file.
void EncodeSectionGif(std::unique_ptr<TBitmap> sectionBitmap, TStream& gifFile,
                      std::int64_t maxPixels) {
    TGIFImage document;
    document.SetMaxFramePixels(maxPixels);
    document.Assign(sectionBitmap.get());
    // The frame holds its own indices now; the section's pixels can go, and so can the
    // reduced bitmap the import leaves cached in the frame (derived data the table compaction
    // drops anyway): an encoder then holds its indices alone.
    sectionBitmap.reset();
    for (std::int32_t i = 0; i < document.Frames().ItemCount(); ++i)
        document.Frames().FrameAt(i)->FreeCachedBitmap();
    document.CompactColorMaps();
    document.SaveToStream(gifFile);
}

using TFinishedFile = std::unique_ptr<TTemporaryFile>;

// A section's bitmap file, complete and on the disk, not yet in place.
TFinishedFile WriteBitmapFile(std::unique_ptr<TBitmap> sectionBitmap, std::string fileName,
                              const TFileStreamFactory& createFile) {
    auto file =
        std::make_unique<TTemporaryFile>(std::move(fileName), createFile, TTargetKind::Derived);
    file->Write([&](TStream& stream) { sectionBitmap->SaveToStream(stream); });
    sectionBitmap.reset();
    file->Finish();
    return file;
}

// A section's GIF file, complete and on the disk, not yet in place. The encoder's slot is
// given back as soon as the document is gone, before the wait for the disk.
TFinishedFile WriteGifFile(std::unique_ptr<TBitmap> sectionBitmap, std::string fileName,
                           const TSectionGifEncoder& encode, const TFileStreamFactory& createFile,
                           std::counting_semaphore<>& encoders) {
    std::unique_ptr<TTemporaryFile> file;
    {
        const TSlotReturn slot{encoders};
        file =
            std::make_unique<TTemporaryFile>(std::move(fileName), createFile, TTargetKind::Derived);
        file->Write([&](TStream& stream) { encode(std::move(sectionBitmap), stream); });
    }
    file->Finish();
    return file;
}

// Whether the export's own conversion reads a section of the picture where it lies: the
// document's default reduction reduces a rectangle in place (a fresh document takes the
// defaults), the picture has 24 bits, and every section lies within it. The bitmap files are
// then written from the picture's rows too, and no section's pixels are ever copied.
bool CutsInPlace(const TBitmap& picture, const std::vector<TSection>& sections,
                 const TTileExportHooks& hooks) {
    if (hooks.EncodeGif || picture.PixelFormat() != TPixelFormat::pf24bit) return false;
    const TGIFDefaults& defaults = GIFDefaults();
    if (!ReducesRectInPlace(defaults.ReductionMethod, defaults.DitherKind)) return false;
    return std::all_of(sections.begin(), sections.end(), [&](const TSection& section) {
        const TRect& r = section.Source;
        return r.Left >= 0 && r.Top >= 0 && r.Right <= picture.Width() &&
               r.Bottom <= picture.Height() && r.Left < r.Right && r.Top < r.Bottom;
    });
}

// A section's bitmap file written from the picture's rows, complete and on the disk, not yet
// in place.
TFinishedFile WriteBitmapFileInPlace(const TBitmap& picture, TRect source, std::string fileName,
                                     const TFileStreamFactory& createFile,
                                     TPictureReaders& readers) {
    std::unique_ptr<TTemporaryFile> file;
    {
        const TReadingDone reading{readers};
        file =
            std::make_unique<TTemporaryFile>(std::move(fileName), createFile, TTargetKind::Derived);
        file->Write([&](TStream& stream) { picture.SaveRectToStream(stream, source); });
    }
    file->Finish();
    return file;
}

// A section's GIF file made from the picture's rows where they lie: the export's own
// conversion (see EncodeSectionGif) with the frame imported from the rectangle, so the
// document holds its indices alone. The encoder's slot is given back as soon as the document
// is gone, before the wait for the disk.
TFinishedFile WriteGifFileInPlace(const TBitmap& picture, TRect source, std::string fileName,
                                  std::int64_t maxPixels, const TFileStreamFactory& createFile,
                                  std::counting_semaphore<>& encoders, TPictureReaders& readers) {
    std::unique_ptr<TTemporaryFile> file;
    {
        const TSlotReturn slot{encoders};
        file =
            std::make_unique<TTemporaryFile>(std::move(fileName), createFile, TTargetKind::Derived);
        file->Write([&](TStream& stream) {
            TGIFImage document;
            document.SetMaxFramePixels(maxPixels);
            // What assigning the section's bitmap to the fresh document does: one frame,
            // imported, then added.
            auto frame = std::make_unique<TGIFSubImage>(&document);
            {
                const TReadingDone reading{readers};
                frame->ImportBitmapRect(picture, source);
            }
            document.AddFrame(std::move(frame));
            document.CompactColorMaps();
            document.SaveToStream(stream);
        });
    }
    file->Finish();
    return file;
}

// A file on its way: made on a worker, put in place by the export in turn.
struct TPendingFile {
    std::string FileName;
    std::future<TFinishedFile> File;
};

// A file whose making failed before it began: its turn raises the error.
std::future<TFinishedFile> Failed(std::exception_ptr error) {
    std::promise<TFinishedFile> failed;
    failed.set_exception(std::move(error));
    return failed.get_future();
}

// How many GIFs are encoded at once: as many as asked for, by default one per core. An
// encoder holds only its document's indices, a byte a pixel. Sections read where they lie
// cost nothing more, so a 24-bit cut has every section at once on the cores and peaks near
// 1.33 times the picture's own memory (its pixels and a third of them again in indices;
// bench/cut_memory.sh measures it). Sections copied out of the picture hold one copy beside
// those indices, which may be as large as the pixels themselves, so at most three encode at
// once there.
std::size_t GifEncodersAtOnce(const TTileExportHooks& hooks, bool inPlace) {
    const std::size_t wanted = hooks.GifEncoders != 0
                                   ? hooks.GifEncoders
                                   : std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    return inPlace ? wanted : std::min<std::size_t>(wanted, 3);
}

// How many sections may have files made and waiting for their turn: finished files cost no
// memory, only the wait for the disk, which this lets overlap the encoding of later ones.
constexpr std::size_t kSectionsAhead = 8;

std::int64_t SectionBudget(std::int64_t maxSectionPixels) {
    return maxSectionPixels > 0 ? maxSectionPixels : GIFDefaults().MaxFramePixels;
}

}  // namespace

void CheckSectionsFitGif(const std::vector<TSection>& sections, std::int64_t maxSectionPixels) {
    // A GIF frame's sides are 16-bit numbers.
    constexpr std::int64_t kMaxGifSide = 65535;
    const std::int64_t budget = SectionBudget(maxSectionPixels);
    for (const TSection& section : sections) {
        const std::int64_t width = section.Width();
        const std::int64_t height = section.Height();
        const std::string named = std::string(1, section.Letter()) + " (" + std::to_string(width) +
                                  " x " + std::to_string(height) + " pixels)";
        if (width > kMaxGifSide || height > kMaxGifSide)
            throw EInvalidGraphic(FormatMessage(TileExportMessages::kSectionTooLarge, named));
        if (width * height > budget)
            throw EInvalidGraphic(FormatMessage(TileExportMessages::kSectionOverPixelLimit, named,
                                                std::to_string(budget) + " pixels"));
    }
}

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
    // A section no GIF file can hold would fail only after the sections before it were
    // written, leaving half a cut (and GIF files of an earlier run beside new bitmaps).
    CheckSectionsFitGif(sections, hooks.MaxSectionPixels);
    // The GIF class is in the registry from the codec's start-up; a program that has not
    // started the codec gets it for this export.
    const TGIFCodecScope codec;
    const std::string bitmapExtension = BitmapExtension();
    const std::string gifExtension = GifExtension();
    const std::int64_t sectionBudget = SectionBudget(hooks.MaxSectionPixels);
    const TSectionGifEncoder encode =
        hooks.EncodeGif ? hooks.EncodeGif
                        : TSectionGifEncoder(
                              [sectionBudget](std::unique_ptr<TBitmap> bitmap, TStream& gifFile) {
                                  EncodeSectionGif(std::move(bitmap), gifFile, sectionBudget);
                              });
    const bool inPlace = CutsInPlace(picture, sections, hooks);
    // Declared before the files on their way, so it outlives the workers that return to it.
    std::counting_semaphore<> encoders(
        static_cast<std::ptrdiff_t>(GifEncodersAtOnce(hooks, inPlace)));
    TPictureReaders readers;
    // LZW coding is the slow part and sequential within a frame, so the files of the next
    // few sections are made on workers while this thread puts finished ones in place,
    // strictly in order: photo_a.bmp, photo_a.gif, photo_b.bmp ... A failure is raised when
    // its file's turn comes, so the files before it are in place and none after it, as in a
    // plain loop; the files made ahead are dropped with their temporary files. (On the way
    // out the futures wait for their workers, so no worker outlives the export.)
    std::deque<TPendingFile> pending;
    const auto frontReady = [&] {
        return !pending.empty() &&
               pending.front().File.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    // Puts the front file in place (waiting for it) and, in order, every file behind it that
    // is ready too, then has the folder's entries reach the disk once for them all (every
    // section file lies beside the picture), and only then tells of them, so a file told of
    // is on the disk. A failure is raised after the files before it are on the disk and told
    // of.
    const auto putReadyInPlace = [&] {
        std::vector<std::string> placed;
        TFinishedFile lastPlaced;
        std::exception_ptr failure;
        try {
            do {
                TPendingFile front = std::move(pending.front());
                pending.pop_front();
                TFinishedFile file = front.File.get();
                file->Commit(TFolderSync::Deferred);
                lastPlaced = std::move(file);
                placed.push_back(std::move(front.FileName));
            } while (frontReady());
        } catch (...) {
            failure = std::current_exception();
        }
        if (lastPlaced) lastPlaced->SyncFolder();
        if (hooks.OnFileWritten)
            for (const std::string& fileName : placed) hooks.OnFileWritten(fileName);
        if (failure) std::rethrow_exception(failure);
    };
    for (const TSection& section : sections) {
        while (pending.size() >= 2 * kSectionsAhead) putReadyInPlace();
        std::string bitmapName = SectionFileName(picturePath, section.Number, bitmapExtension);
        std::string gifName = SectionFileName(picturePath, section.Number, gifExtension);
        try {
            // The encoder's slot is taken here and given back by the worker once its document
            // is gone, so no more documents hold indices at once than the slots allow.
            encoders.acquire();
            if (inPlace) {
                // Counted before each worker starts, and by the worker done however it ends
                // (here, when it cannot start).
                const auto startReader = [&](std::string fileName, auto start) {
                    readers.Add();
                    try {
                        pending.push_back({std::move(fileName), start()});
                    } catch (...) {
                        readers.Done();
                        throw;
                    }
                };
                startReader(bitmapName, [&] {
                    return std::async(std::launch::async, WriteBitmapFileInPlace,
                                      std::cref(picture), section.Source, bitmapName,
                                      std::cref(hooks.CreateFile), std::ref(readers));
                });
                startReader(gifName, [&] {
                    return std::async(std::launch::async, WriteGifFileInPlace, std::cref(picture),
                                      section.Source, gifName, sectionBudget,
                                      std::cref(hooks.CreateFile), std::ref(encoders),
                                      std::ref(readers));
                });
            } else {
                // Two holders share the section's pixels, the bitmap file's writer and the
                // GIF's import, and both let go of them early; the next section's pixels are
                // copied only after that, so one section's copy exists at a time.
                auto released = std::make_shared<std::latch>(2);
                auto forBitmapFile = std::make_unique<TCountedSectionBitmap>(released);
                auto forGif = std::make_unique<TCountedSectionBitmap>(released);
                {
                    const std::unique_ptr<TBitmap> pixels =
                        MakeSectionBitmap(picture, section.Source);
                    forBitmapFile->Assign(pixels.get());
                    forGif->Assign(pixels.get());
                }
                pending.push_back({bitmapName, std::async(std::launch::async, WriteBitmapFile,
                                                          std::move(forBitmapFile), bitmapName,
                                                          std::cref(hooks.CreateFile))});
                pending.push_back(
                    {gifName, std::async(std::launch::async, WriteGifFile, std::move(forGif),
                                         gifName, std::cref(encode), std::cref(hooks.CreateFile),
                                         std::ref(encoders))});
                released->wait();
            }
        } catch (...) {
            // This section's turn comes after the files before it are in place.
            pending.push_back({bitmapName, Failed(std::current_exception())});
            break;
        }
        // Files that are ready go in place now: the user sees them come, and a failure stops
        // the run before more sections are made.
        if (frontReady()) putReadyInPlace();
    }
    // Every section is made or failed from here on; once the last has been read the picture
    // is no longer needed, and its caller may free it while the last GIFs are encoded.
    if (hooks.OnPictureRead) {
        readers.WaitUntilNoneLeft();
        hooks.OnPictureRead();
    }
    while (!pending.empty()) putReadyInPlace();
}
