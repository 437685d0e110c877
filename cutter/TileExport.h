// The tile export: cuts the selection of a picture into its section grid and writes every
// section next to the picture file. The window's Save command and `parcellon-cli cut` share it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cutter/SectionLayout.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/Stream.h"
#include "platform/io/TemporaryFile.h"

namespace TileExportMessages {
/// %s: the section's letter and size ("a (140040 x 6 pixels)").
inline constexpr const char* kSectionTooLarge =
    "Section %s is larger than a GIF file can hold, 65535 pixels a side";
/// %s: the section's letter and size; the second %s the limit in pixels.
inline constexpr const char* kSectionOverPixelLimit = "Section %s exceeds the pixel limit of %s";
}  // namespace TileExportMessages

/// Called with the path of each file once it is complete and in place.
using TFileWrittenEvent = std::function<void(const std::string& fileName)>;

/// Writes the GIF file of a section's bitmap to gifFile. It should free sectionBitmap as soon
/// as it has no more use for it: the next section's pixels are copied only once this
/// section's are freed.
using TSectionGifEncoder =
    std::function<void(std::unique_ptr<TBitmap> sectionBitmap, TStream& gifFile)>;

/// What a caller may attach to an export; every member may stay empty.
struct TTileExportHooks {
    /// Told of every written file, in the order written, on the calling thread, once the file
    /// and its folder entry are on the disk.
    TFileWrittenEvent OnFileWritten;
    /// Opens the temporary files (see TTemporaryFile), on worker threads, several at once;
    /// empty means the system's own files.
    TFileStreamFactory CreateFile;
    /// Encodes each section's GIF, on a worker thread (several may run at once); empty means
    /// the export's own conversion: a fresh document with the default settings, the section
    /// assigned to it, its colour tables compacted into one sorted global table. Tests
    /// substitute encoders that fail.
    TSectionGifEncoder EncodeGif;
    /// How many GIFs are encoded at once; 0 means one per core. Each holds its document's
    /// indices beside the picture, so a caller that cuts several pictures at once passes 1.
    /// Sections copied out of the picture (see ExportTiles) take at most three at once.
    std::size_t GifEncoders = 0;
    /// Called once on the calling thread when every section has been read from the picture
    /// (before the last files are finished), unless the export fails first. The export never
    /// touches the picture afterwards, so a caller done with it may free it there, while the
    /// last GIFs are encoded.
    std::function<void()> OnPictureRead;
    /// The pixel budget of a section's GIF document (its one frame); 0 means the codec's
    /// default (GIFDefaults().MaxFramePixels).
    std::int64_t MaxSectionPixels = 0;
};

/// Checks, before anything is written, that the GIF file of every section can be made: at
/// most 65535 pixels a side, and at most maxSectionPixels pixels (0: the codec's default).
/// Throws EInvalidGraphic with kSectionTooLarge or kSectionOverPixelLimit for the first
/// section that fails.
void CheckSectionsFitGif(const std::vector<TSection>& sections, std::int64_t maxSectionPixels);

/// Writes the sections of selection (in picture pixels) cut into columns x rows, row by row,
/// each as a bitmap file beside the picture, named by SectionFileName with the bitmap class's
/// registered extension in lower case ("photo_a.bmp"), in the picture's pixel format and
/// palette, replacing any file of that name (names derived from the picture's: a link there is
/// replaced itself, a device, pipe or socket refused; see TTargetKind). Section pixels outside the
/// picture are what TCanvas::CopyRect gives there (black). The first error ends the run: files
/// written before stay, no later section is written, and the file being written keeps its previous
/// contents (see TTemporaryFile). Files are put in place strictly in order (photo_a.bmp,
/// photo_a.gif, photo_b.bmp ...), but made ahead on worker threads, each straight into its
/// temporary file. With the export's own GIF conversion, a 24-bit picture that holds every
/// section and a default reduction that reduces a rectangle in place (ReducesRectInPlace), the
/// sections are read where they lie in the picture: every section's files are made at once (up
/// to GifEncoders GIFs), and memory stays near the picture's own plus the GIFs' indices, a byte a
/// pixel. Otherwise a few sections are in flight at once, and only one section's pixels are
/// copied out of the picture at a time, so memory stays near the picture's own plus one
/// section's and three GIFs' indices. Throws what LayoutSections, the bitmap and the file
/// writing throw.
void ExportTiles(const TBitmap& picture, const TRect& selection, std::int32_t columns,
                 std::int32_t rows, const std::string& picturePath,
                 const TTileExportHooks& hooks = {});

/// The files ExportTiles writes for sectionCount sections of the picture, in the order it
/// writes them: photo_a.bmp, photo_a.gif, photo_b.bmp ... Throws as SectionFileName.
[[nodiscard]] std::vector<std::string> TileFileNames(const std::string& picturePath,
                                                     std::int32_t sectionCount);

/// The bitmap of one section: the picture's pixel format, colour table, bit-field masks and
/// header form at the size of source, holding the pixels of source (black outside the
/// picture). Equal to a copy of the picture resized to the section and filled by CopyRect,
/// without copying the whole picture first.
[[nodiscard]] std::unique_ptr<TBitmap> MakeSectionBitmap(const TBitmap& picture,
                                                         const TRect& source);
