// parcellon-cli cut: the window's Save for batch use, over any number of pictures of every
// registered format, a front end over ExportTiles.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "cutter/TileExport.h"
#include "gif/GIFImage.h"
#include "gif/display/GIFRegistration.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Types.h"
#include "platform/formats/DecodedImage.h"
#include "platform/formats/JPEGImage.h"
#include "platform/formats/PNGImage.h"
#include "platform/formats/PictureHeader.h"
#include "platform/formats/metafile/Metafile.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/io/FileNames.h"
#include "platform/os/SystemMemory.h"
#include "tools/cli/CliCommon.h"
#include "tools/cli/CutBatch.h"

namespace cli {
namespace {

struct TCutOptions {
    std::vector<std::string> Pictures;
    // The window starts with six sections, two columns by three rows.
    std::int32_t Columns = 2;
    std::int32_t Rows = 3;
    std::optional<TRect> Selection;
    std::optional<std::string> OutFolder;
    std::optional<std::int32_t> Jobs;
    std::optional<std::int32_t> MaxPixels;
    std::int32_t Dpi = 96;
};

// The grids the window offers, as columns x rows.
struct TGridChoice {
    std::string_view Name;
    std::int32_t Columns;
    std::int32_t Rows;
};
constexpr TGridChoice kGrids[] = {{"1x1", 1, 1}, {"1x2", 1, 2}, {"2x2", 2, 2}, {"2x3", 2, 3}};

std::int32_t ParseCoordinate(std::string_view text, std::string_view option) {
    const std::optional<std::int32_t> value = ParseInt32(text);
    if (!value) throw EUsageError("bad " + std::string(option) + " value: " + std::string(text));
    return *value;
}

TRect ParseRect(std::string_view text) {
    std::vector<std::int32_t> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        values.push_back(ParseCoordinate(text.substr(start, comma - start), "--rect"));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (values.size() != 4)
        throw EUsageError("--rect needs LEFT,TOP,RIGHT,BOTTOM: " + std::string(text));
    const TRect rect = Rect(values[0], values[1], values[2], values[3]);
    if (rect.Left > rect.Right || rect.Top > rect.Bottom)
        throw EUsageError("--rect needs LEFT <= RIGHT and TOP <= BOTTOM: " + std::string(text));
    return rect;
}

std::int32_t ParseJobs(std::string_view text) {
    const std::optional<std::int32_t> value = ParseInt32(text);
    if (!value || *value < 1)
        throw EUsageError("--jobs must be a number from 1 on: " + std::string(text));
    return *value;
}

TCutOptions ParseCutArguments(std::span<const std::string> args) {
    TCutOptions options;
    TArgumentReader reader(args);
    while (reader.Next()) {
        const std::string_view arg = reader.Name();
        if (!reader.IsOption()) {
            options.Pictures.emplace_back(arg);
        } else if (arg == "--grid") {
            const std::string_view name = reader.Value();
            bool known = false;
            for (const TGridChoice& grid : kGrids) {
                if (grid.Name == name) {
                    options.Columns = grid.Columns;
                    options.Rows = grid.Rows;
                    known = true;
                }
            }
            if (!known)
                throw EUsageError("--grid must be 1x1, 1x2, 2x2 or 2x3: " + std::string(name));
        } else if (arg == "--rect") {
            options.Selection = ParseRect(reader.Value());
        } else if (arg == "--out") {
            const std::string_view folder = reader.Value();
            if (folder.empty()) throw EUsageError("--out needs a folder");
            options.OutFolder = std::string(folder);
        } else if (arg == "--jobs") {
            options.Jobs = ParseJobs(reader.Value());
        } else if (arg == "--max-pixels") {
            options.MaxPixels = ParseMaxPixels(reader.Value());
        } else if (arg == "--dpi") {
            options.Dpi = ParseDpi(reader.Value());
        } else {
            throw EUsageError("unknown option for cut: " + std::string(arg));
        }
    }
    if (options.Pictures.empty()) throw EUsageError("cut needs a picture");
    return options;
}

// The pixel budget of the pictures read and of each section's GIF: --max-pixels, or the
// codec's default for one frame.
std::int64_t PixelBudget(const TCutOptions& options) {
    return options.MaxPixels ? std::int64_t{*options.MaxPixels} : GIFDefaults().MaxFramePixels;
}

// The header's claim against the budget, before anything is decoded: a file of a kilobyte
// can claim 65500 x 65500 pixels. A bitmap is held to --max-pixels only when it is given
// (by default the bitmap reader's own memory limit holds, as in the window).
void CheckClaimedSize(const std::string& fileName, const TCutOptions& options, bool isBitmap) {
    if (isBitmap && !options.MaxPixels) return;
    const std::optional<TPictureHeader> header = ReadPictureHeader(fileName);
    if (header && header->Width * header->Height > PixelBudget(options))
        throw EOutOfResources(PlatformMessages::kPictureOverPixelLimit);
}

// The picture as a bitmap, read by the class registered for its extension: a Windows bitmap
// keeps its own pixel format (its sections are written in it, as the window writes them);
// any other picture is decoded and cut as 24 bits, a GIF file as its first frame's composed
// picture, each within the pixel budget. The decoder's own copy of the file goes with the
// picture, the pixels stay shared with the bitmap. A metafile is drawn on white at its natural
// size at --dpi pixels an inch. A file whose extension no class has is read by the bitmap
// reader, as the window reads every file ("scan" with no extension is a bitmap).
std::unique_ptr<TBitmap> LoadPictureBitmap(const std::string& fileName,
                                           const TCutOptions& options) {
    auto bitmap = std::make_unique<TBitmap>();
    const TGraphicClass* graphicClass =
        TPicture::FindFileFormat(Utf8FromPath(PathFromUtf8(fileName).extension()));
    if (graphicClass == nullptr || graphicClass == &BitmapGraphicClass()) {
        CheckClaimedSize(fileName, options, true);
        bitmap->LoadFromFile(fileName);
        return bitmap;
    }
    CheckClaimedSize(fileName, options, false);
    {
        const std::unique_ptr<TGraphic> graphic = graphicClass->Create();
        const std::int64_t budget = PixelBudget(options);
        if (auto* decoded = dynamic_cast<TDecodedImage*>(graphic.get()))
            decoded->SetMaxPixels(budget);
        if (auto* gif = dynamic_cast<TGIFImage*>(graphic.get())) {
            gif->SetMaxFramePixels(budget);
            // The document's own default for all frames together, or the budget when it is
            // larger (as --max-pixels sets both for the other commands).
            if (options.MaxPixels) gif->SetMaxDocumentPixels(budget);
        }
        if (auto* metafile = dynamic_cast<TMetafile*>(graphic.get())) {
            metafile->SetPixelsPerInch(options.Dpi);
            // The drawing surface, like any picture's pixels, within the budget given.
            if (options.MaxPixels) metafile->SetMaxDrawPixels(*options.MaxPixels);
        }
        graphic->LoadFromFile(fileName);
        bitmap->Assign(graphic.get());
        if (bitmap->PixelFormat() != TPixelFormat::pf24bit)
            bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    }
    return bitmap;
}

// The memory a picture's cut needs, estimated from its header (unknown headers count as their
// file's bytes: the reader then fails early or reads a small picture).
std::uint64_t PictureNeed(const TCutTarget& target) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(PathFromUtf8(target.Picture), ec);
    const std::uint64_t fileBytes = ec ? 0 : static_cast<std::uint64_t>(size);
    const std::optional<TPictureHeader> header = ReadPictureHeader(target.Picture);
    if (!header) return fileBytes;
    return CutMemoryNeed(header->Width, header->Height, header->BitsPerPixel, header->Progressive,
                         fileBytes);
}

// The checks each picture passes before it is cut. A picture without pixels would give
// sections made only of black overlap.
void CheckPictureNotEmpty(const TBitmap& picture, const std::string& fileName) {
    if (picture.Width() <= 0 || picture.Height() <= 0)
        throw EFileFailure(fileName, "the picture is empty, there is nothing to cut");
}

// A selection reaching outside the picture would be cut as black (and a large one takes
// memory and disk for nothing); an empty one gives sections made only of overlap.
void CheckSelection(const TRect& selection, const TBitmap& picture) {
    if (selection.Left < 0 || selection.Top < 0 || selection.Right > picture.Width() ||
        selection.Bottom > picture.Height() || selection.Left >= selection.Right ||
        selection.Top >= selection.Bottom)
        throw EUsageError(
            "--rect " + std::to_string(selection.Left) + "," + std::to_string(selection.Top) + "," +
            std::to_string(selection.Right) + "," + std::to_string(selection.Bottom) +
            " must be non-empty and lie within the picture (" + std::to_string(picture.Width()) +
            " x " + std::to_string(picture.Height()) + ")");
}

}  // namespace

std::vector<std::string> GridNames() {
    std::vector<std::string> names;
    for (const TGridChoice& grid : kGrids) names.emplace_back(grid.Name);
    return names;
}

int RunCut(std::span<const std::string> args, TConsole& console) {
    const TCutOptions options = ParseCutArguments(args);
    if (options.OutFolder) {
        std::error_code ec;
        if (!std::filesystem::is_directory(PathFromUtf8(*options.OutFolder), ec))
            throw EFileFailure(*options.OutFolder, "the output folder does not exist");
    }
    // One start-up of the codec for the whole run: GIF pictures are read through the registry,
    // and the codec's registries must outlive every worker reading one.
    const TGIFCodecScope codec;
    RegisterPictureFormats();
    const std::vector<TCutTarget> targets =
        PlanCut(options.Pictures, options.OutFolder, options.Columns * options.Rows);
    const std::size_t jobs = options.Jobs ? static_cast<std::size_t>(*options.Jobs)
                                          : std::max(1u, std::thread::hardware_concurrency());
    // --jobs counts what runs at once. Pictures side by side come first; jobs left over when
    // there are fewer pictures encode more GIFs of each picture at once (each encoder holds
    // its document's indices beside the picture; the export itself keeps it to three where
    // it copies sections out).
    const std::size_t picturesAtOnce = std::min(jobs, targets.size());
    const std::size_t gifEncoders = std::max<std::size_t>(jobs / picturesAtOnce, 1);
    const auto cut = [&](const TCutTarget& target, const TFileWrittenEvent& written) {
        std::unique_ptr<TBitmap> picture = LoadPictureBitmap(target.Picture, options);
        CheckPictureNotEmpty(*picture, target.Picture);
        const TRect selection =
            options.Selection.value_or(Rect(0, 0, picture->Width(), picture->Height()));
        CheckSelection(selection, *picture);
        // Every section against what its GIF file can hold, before anything is written: the
        // export would otherwise fail after the sections before it, leaving half a cut.
        try {
            CheckSectionsFitGif(LayoutSections(selection, options.Columns, options.Rows),
                                PixelBudget(options));
        } catch (const EInvalidGraphic& e) {
            throw EFileFailure(target.Picture, e.what());
        }
        TTileExportHooks hooks;
        hooks.OnFileWritten = written;
        hooks.GifEncoders = gifEncoders;
        hooks.MaxSectionPixels = PixelBudget(options);
        // Its memory goes back while the last GIFs are encoded, not after them.
        hooks.OnPictureRead = [&picture] { picture.reset(); };
        ExportTiles(*picture, selection, options.Columns, options.Rows, target.NamedAs, hooks);
    };
    // Pictures in parallel never ask together for more than about three quarters of the
    // memory the system has free now; the rest stays for the system and other programs.
    TCutMemory memory;
    memory.Budget = AvailableMemoryBytes() / 4 * 3;
    memory.Need = PictureNeed;
    const std::size_t failed = CutPictures(targets, jobs, cut, console, memory);
    return failed == 0 ? kExitOk : kExitFailure;
}

}  // namespace cli
