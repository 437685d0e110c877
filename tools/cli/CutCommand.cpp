// parcellon-cli cut: the window's Save for batch use, a thin front end over ExportTiles.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutter/TileExport.h"
#include "platform/Bitmap.h"
#include "platform/Types.h"
#include "tools/cli/CliCommon.h"

namespace cli {
namespace {

struct TCutOptions {
    std::string Picture;
    // The window starts with six sections, two columns by three rows.
    std::int32_t Columns = 2;
    std::int32_t Rows = 3;
    std::optional<TRect> Selection;
    bool Help = false;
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
    if (!value) throw UsageError("bad " + std::string(option) + " value: " + std::string(text));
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
        throw UsageError("--rect needs LEFT,TOP,RIGHT,BOTTOM: " + std::string(text));
    const TRect rect = Rect(values[0], values[1], values[2], values[3]);
    if (rect.Left > rect.Right || rect.Top > rect.Bottom)
        throw UsageError("--rect needs LEFT <= RIGHT and TOP <= BOTTOM: " + std::string(text));
    return rect;
}

TCutOptions ParseCutArguments(std::span<const std::string> args) {
    TCutOptions options;
    bool havePicture = false;
    ArgumentReader reader(args);
    while (reader.Next()) {
        const std::string_view arg = reader.Name();
        if (!reader.IsOption()) {
            if (havePicture) throw UsageError("cut takes one picture: " + std::string(arg));
            options.Picture = std::string(arg);
            havePicture = true;
        } else if (arg == "--help" || arg == "-h") {
            options.Help = true;
            return options;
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
                throw UsageError("--grid must be 1x1, 1x2, 2x2 or 2x3: " + std::string(name));
        } else if (arg == "--rect") {
            options.Selection = ParseRect(reader.Value());
        } else {
            throw UsageError("unknown option for cut: " + std::string(arg));
        }
    }
    if (!havePicture) throw UsageError("cut needs a picture");
    return options;
}

// The checks each picture passes before it is cut. A picture without pixels would give
// sections made only of black overlap.
void CheckPictureNotEmpty(const TBitmap& picture, const std::string& fileName) {
    if (picture.Width() <= 0 || picture.Height() <= 0)
        throw FileFailure(fileName, "the picture is empty, there is nothing to cut");
}

// A selection reaching outside the picture would be cut as black (and a large one takes
// memory and disk for nothing); an empty one gives sections made only of overlap.
void CheckSelection(const TRect& selection, const TBitmap& picture) {
    if (selection.Left < 0 || selection.Top < 0 || selection.Right > picture.Width() ||
        selection.Bottom > picture.Height() || selection.Left >= selection.Right ||
        selection.Top >= selection.Bottom)
        throw UsageError(
            "--rect " + std::to_string(selection.Left) + "," + std::to_string(selection.Top) + "," +
            std::to_string(selection.Right) + "," + std::to_string(selection.Bottom) +
            " must be non-empty and lie within the picture (" + std::to_string(picture.Width()) +
            " x " + std::to_string(picture.Height()) + ")");
}

}  // namespace

int RunCut(std::span<const std::string> args, Console& console) {
    const TCutOptions options = ParseCutArguments(args);
    if (options.Help) {
        console.Out << UsageText();
        return kExitOk;
    }
    // Like the window: the bitmap reader alone, whatever the file's extension.
    TBitmap picture;
    picture.LoadFromFile(options.Picture);
    CheckPictureNotEmpty(picture, options.Picture);
    const TRect selection =
        options.Selection.value_or(Rect(0, 0, picture.Width(), picture.Height()));
    CheckSelection(selection, picture);
    TTileExportHooks hooks;
    // Flushed per line so a later failure still shows which files were written.
    hooks.OnFileWritten = [&console](const std::string& fileName) {
        console.Out << fileName << '\n' << std::flush;
    };
    ExportTiles(picture, selection, options.Columns, options.Rows, options.Picture, hooks);
    return kExitOk;
}

}  // namespace cli
