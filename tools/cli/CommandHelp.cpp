// The help table of parcellon-cli and the texts made from it. To add an option, add one
// TOptionHelp row to its command below (with the Forms bits of the convert forms that take it);
// the usage, --help, the man page and the completion follow.
#include "tools/cli/CommandHelp.h"

#include <sstream>

#include "tools/cli/CliCommon.h"
#include "tools/cli/ConvertCommand.h"

#ifndef PARCELLON_VERSION
#error "PARCELLON_VERSION comes from the CMake project version"
#endif

namespace cli {
namespace {

// The width includes the indent. It is compared with byte counts, so it matches screen columns as
// long as the texts are plain ASCII.
constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kTextIndent = 6;

// The forms of convert, as bits of TOptionHelp::Forms.
constexpr unsigned kToGif = 1;
// Each form has a bit of its own, so that one option can name several forms: kToGif |
// kPictureToGif is 1 + 8 = 9. A further form needs the next free power of two; a value such as 3
// would match two existing forms at once.
constexpr unsigned kGifToBmp = 2;
constexpr unsigned kGifToGif = 4;
constexpr unsigned kPictureToGif = 8;

// Shared by convert, info and frames; cut has a wording of its own. As a namespace-level string it
// is built at program start, so CommandHelps must not be called from the initializer of a global
// object in another source file, which may run earlier.
const std::string kMaxPixelsText =
    "The GIF document's pixel budget: one frame and all frames together may hold at most N "
    "pixels (1 to 2147483647; default 268435456 for one frame, 536870912 for all). A bigger "
    "file fails with \"Frame exceeds the pixel limit.\" or \"Image exceeds the pixel limit.\" "
    "before the memory is taken.";

// The order of the calls below is the order in which the commands appear in the usage and in the
// program's help, and the order of the options in a row is the order in the synopsis. Texts are
// written without line breaks, since AppendWrapped sets them.
std::vector<TCommandHelp> MakeCommandHelps() {
    std::vector<TCommandHelp> commands;
    // The list of grid names comes from GridNames and so follows the parser, but the value shown,
    // "1x1|1x2|2x2|2x3", is written by hand. A new grid has to be added there as well.
    commands.push_back(TCommandHelp{
        "cut",
        "cut pictures into overlapping BMP and GIF sections, like the window's Save",
        {TFormHelp{{TArgumentHelp{
                       "PICTURE", {"bmp", "jpg", "jpeg", "png", "gif", "emf", "wmf"}, false, true}},
                   1}},
        {
            {"--grid", "1x1|1x2|2x2|2x3", GridNames(), false,
             "The grid of sections as columns x rows (default 2x3, as in the window)."},
            {"--rect",
             "LEFT,TOP,RIGHT,BOTTOM",
             {},
             false,
             "The selection in picture pixels, right and bottom exclusive (default: the whole "
             "picture). It applies to every picture and must be non-empty and lie within each."},
            {"--out",
             "DIR",
             {},
             true,
             "Write the sections into DIR, an existing folder, instead of beside each picture."},
            {"--jobs", "N", {}, false, "Cut N pictures at a time (default: the number of cores)."},
            {"--max-pixels",
             "N",
             {},
             false,
             "The pixel budget of every picture read and of each section's GIF (1 to "
             "2147483647; default 268435456). A picture whose header claims more fails with "
             "\"Frame exceeds the pixel limit\" before its pixels are read; a bitmap is held to "
             "it only when it is given."},
            {"--dpi",
             "N",
             {},
             false,
             "A metafile (.emf, .wmf) is drawn on white at N pixels an inch (1 to 2400, default "
             "96)."},
        },
        {"Each PICTURE is cut like the window's Save: every section reaches 20 pixels into its "
         "neighbours and is written twice, as PICTURE_a.bmp, PICTURE_a.gif, PICTURE_b.bmp, ..., "
         "each file replaced safely; each path is printed as it is written.",
         "The picture's kind comes from its extension: .bmp (sections keep its pixel format), "
         ".jpg and .jpeg, .png, .gif (its first frame), .emf and .wmf (drawn on white); sections "
         "of "
         "anything but a bitmap are "
         "24-bit. A file with no or another extension is read as a Windows bitmap.",
         "Of several pictures, one that fails is reported as \"parcellon-cli: PICTURE: message\" "
         "and the others go on; the exit status is then 1."},
        {{"cut photo.bmp", "Writes photo_a.bmp, photo_a.gif, ... photo_f.gif beside photo.bmp."},
         {"cut --grid 2x2 --rect 0,0,800,600 --out tiles *.jpg",
          "Cuts the same 800 x 600 corner of every JPEG picture into four sections in tiles/."}},
    });
    // The only command here with several forms. Each form carries one bit, and an option with bits
    // shows up only in the synopses of the forms it names: --frame only for GIF to bitmap,
    // --optimize only for GIF to GIF. The reduction, dither and compression names come from
    // functions, while the descriptions that explain them are written out and need changing by
    // hand.
    commands.push_back(TCommandHelp{
        "convert",
        "convert a bitmap or another picture to a GIF file, a GIF frame to a bitmap, or a GIF file "
        "to a GIF file",
        {TFormHelp{{TArgumentHelp{"INPUT.bmp", {"bmp"}}, TArgumentHelp{"OUTPUT.gif", {"gif"}}},
                   kToGif},
         TFormHelp{{TArgumentHelp{"PICTURE", {"emf", "wmf", "ico", "jpg", "jpeg", "png"}},
                    TArgumentHelp{"OUTPUT.gif", {"gif"}}},
                   kPictureToGif},
         TFormHelp{{TArgumentHelp{"INPUT.gif", {"gif"}}, TArgumentHelp{"OUTPUT.bmp", {"bmp"}}},
                   kGifToBmp},
         TFormHelp{{TArgumentHelp{"INPUT.gif", {"gif"}}, TArgumentHelp{"OUTPUT.gif", {"gif"}}},
                   kGifToGif}},
        {
            {"--reduction", "NAME", ReductionNames(), false,
             "The colour reduction of a picture of more than 8 bits (default web-cube-216): "
             "keep-colors (at most 256 colours, else \"Color table overflow\"), stock-colors-20, "
             "halftone-256, stock-grays-4, black-and-white, gray-ramp-256, web-cube-216, "
             "octree-adaptive (2^N colours fitted to the picture, N from --palette-bits), "
             "octree-with-stock (236 fitted colours between ten and ten stock colours), best "
             "(2^N colours for --palette-bits N, fitted as faithfully as the best quantizers do).",
             kToGif | kPictureToGif},
            {"--dither", "NAME", DitherNames(), false,
             "nearest-color (default, no error diffusion), or an error-diffusion kernel: "
             "floyd-steinberg, stucki, sierra, jarvis-judice-ninke, stevenson-arce, burkes.",
             kToGif | kPictureToGif},
            {"--palette-bits",
             "N",
             {},
             false,
             "1 to 8 (default 8): the palette size 2^N of octree-adaptive and best.",
             kToGif | kPictureToGif},
            {"--frame",
             "N",
             {},
             false,
             "The frame to write, numbered from 1 as info numbers them (default 1).",
             kGifToBmp},
            {"--optimize",
             "[=best]",
             {},
             false,
             "Optimize the document first with every option (colour tables cut to the used "
             "colours, redundant pixels made transparent, borders cropped, empty frames "
             "removed); every frame shows the same picture as before. --optimize=best aims at "
             "the smallest file: it cuts new frames that show the same pictures, chooses each "
             "frame's disposal, rectangle, transparency and colour table by what they cost, and "
             "writes each frame at its smallest LZW code size with clear codes where they pay.",
             kGifToGif},
            {"--jobs",
             "N",
             {},
             false,
             "The threads --reduction best works on (default: the number of cores); the file is "
             "the same byte for byte whatever N is.",
             kToGif | kPictureToGif},
            {"--compression", "lzw|rle", CompressionNames(), false,
             "The image data encoder (default lzw); rle writes larger files that every GIF "
             "reader decodes, without a string table.",
             kToGif | kPictureToGif | kGifToGif},
            {"--max-pixels", "N", {}, false, kMaxPixelsText},
            {"--dpi",
             "N",
             {},
             false,
             "A metafile (.emf, .wmf) is drawn at N pixels an inch (1 to 2400, default 96); "
             "--max-pixels then bounds the drawing surface (default 16777216 pixels).",
             kPictureToGif},
        },
        {"The form follows from the extensions of INPUT and OUTPUT. A bitmap becomes one frame "
         "with one global table of the used colours sorted by use; palette bitmaps keep their "
         "colour table and indices. A GIF frame becomes an 8-bit bitmap of the frame's active "
         "colour table and indices. A GIF file is read and written again.",
         "The output is written through a temporary file that takes its place when complete, so "
         "a failure leaves an existing file untouched (the output may be the input). The path "
         "written is printed."},
        {{"convert photo.bmp photo.gif --reduction octree-adaptive --dither floyd-steinberg",
          "Fits 256 colours to the picture and diffuses the error."},
         {"convert movie.gif third.bmp --frame 3", "Writes the third frame as a bitmap."},
         {"convert movie.gif movie.gif --optimize", "Optimizes an animation in place."},
         {"convert movie.gif small.gif --optimize=best", "Writes the smallest file it can find."}},
    });
    // With a single form, its bit is simply 1 and the options name no forms of their own. The
    // empty value of --json makes OptionWithValue print the bare name, as fits a flag.
    commands.push_back(TCommandHelp{
        "info",
        "print a GIF file's version, screen, colour tables, frames and warnings",
        {TFormHelp{{TArgumentHelp{"FILE.gif", {"gif"}}}, 1}},
        {
            {"--json",
             "",
             {},
             false,
             "Print one JSON object with the fields file, version, screen, globalColors, "
             "frames[] and warnings[]."},
            {"--max-pixels", "N", {}, false, kMaxPixelsText},
        },
        {"Prints the file's version, logical screen, global table size and one line per frame, "
         "then a \"warning: ...\" line for each warning of the reader, in its order."},
        {{"info movie.gif --json", "Prints the file's structure as JSON."}},
    });
    // The default backdrop and the numbering of the output files are described in text only.
    // Nothing ties these sentences to the code that runs the command, so a change there has to be
    // repeated here.
    commands.push_back(TCommandHelp{
        "frames",
        "write each frame of a GIF animation, as the painter shows it, as a bitmap",
        {TFormHelp{{TArgumentHelp{"IN.gif", {"gif"}}, TArgumentHelp{"OUTDIR", {}, true}}, 1}},
        {
            {"--backdrop",
             "RRGGBB",
             {},
             false,
             "The colour under the first frame and where disposal 2 restores the background, "
             "hexadecimal red, green, blue (default FFFFFF)."},
            {"--max-pixels", "N", {}, false, kMaxPixelsText},
        },
        {"Paints the animation once through without waiting for the delays, keeping each "
         "frame's transparency and disposal, and after each frame writes the picture of the "
         "logical screen as OUTDIR/STEM_001.bmp, STEM_002.bmp, ... (STEM is IN's name without "
         "its extension; OUTDIR is made when missing) and prints its path."},
        {{"frames movie.gif steps --backdrop 000000",
          "Writes steps/movie_001.bmp, ... over a black backdrop."}},
    });
    return commands;
}

void AppendWrapped(std::string& out, const std::string& text, std::size_t indent) {
    // Reading word by word drops the spacing of the text: line breaks and double blanks in it come
    // out as single spaces or as new line breaks. A table or a command line must therefore not be
    // passed through here.
    std::istringstream words(text);
    std::string word;
    std::size_t column = 0;
    while (words >> word) {
        // A line may fill all 80 columns: at column 74 a word of 5 letters ends at 74 + 1 + 5 = 80
        // and stays, one of 6 would reach 81 and moves down. The test column > indent holds only
        // when the line already has a word, so a word wider than the line is put on a line of its
        // own, unbroken.
        if (column > indent && column + 1 + word.size() > kHelpWidth) {
            out += '\n';
            column = 0;
        }
        // Column 0 means that the line has no word yet. The indent is written only now, together
        // with a word, so no line consists of blanks alone.
        if (column == 0) {
            out.append(indent, ' ');
            column = indent;
        } else {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    // The last line is closed here, so callers add "\n" only for an empty line between blocks. An
    // empty text still gives one line break.
    out += '\n';
}

}  // namespace

const std::vector<TCommandHelp>& CommandHelps() {
    // Built on the first call and kept until the program ends. The pointers that FindCommandHelp
    // and FormOptions hand out point into this table and rely on its never being changed or
    // rebuilt.
    static const std::vector<TCommandHelp> commands = MakeCommandHelps();
    return commands;
}

// The name must match exactly, upper and lower case included. The dispatcher also uses the null
// result to tell that a command does not exist, so a command without a row here gets no help.
const TCommandHelp* FindCommandHelp(std::string_view name) {
    for (const TCommandHelp& command : CommandHelps())
        if (command.Name == name) return &command;
    return nullptr;
}

const std::vector<TOptionHelp>& ProgramOptionHelps() {
    // UsageText names these options in a line of its own instead of reading this list, and the
    // dispatcher compares their names itself. A new row therefore needs a change in both places to
    // take effect.
    static const std::vector<TOptionHelp> options = {
        {"--help",
         "",
         {},
         false,
         "Print the usage and the commands; after a command, that command's usage, options and "
         "examples (also -h, or parcellon-cli help COMMAND)."},
        {"--version", "", {}, false, "Print the version."},
    };
    return options;
}

const std::vector<TExitStatusHelp>& ExitStatusHelps() {
    // The numbers are the constants the program returns, so they cannot drift apart from its
    // behaviour. ProgramHelpText prints the rows in this order.
    static const std::vector<TExitStatusHelp> statuses = {
        {kExitOk, "Success."},
        {kExitFailure,
         "An error: the message the window's error box would show, on standard error (a write "
         "that fails part-way as \"parcellon-cli: PATH: Stream-Write-Fehler.\")."},
        {kExitUsage, "A bad command line; the usage follows the message."},
    };
    return statuses;
}

const std::vector<std::string>& ProgramDescription() {
    // Each element is one paragraph, joined by the compiler from neighbouring literals. The comma
    // after the first paragraph is what separates the two; without it they would become one
    // string.
    static const std::vector<std::string> paragraphs = {
        "parcellon-cli is the command-line front end of Parcellon, the picture cutter, for batch "
        "work: it cuts pictures into sections as the window's Save does, converts between "
        "Windows bitmaps and GIF files with the program's own GIF codec, describes GIF files and "
        "paints the frames of an animation.",
        "Options take \"--opt value\" or \"--opt=value\"; \"--\" ends the options, so "
        "\"parcellon-cli cut -- -photo.bmp\" cuts a picture whose name begins with \"-\". Every "
        "file is written completely and synced before it replaces the old one, so an "
        "interrupted run leaves no half-written file.",
    };
    return paragraphs;
}

// The view points to a string literal set at build time, so it stays valid for the whole run. The
// #error above stops a build that does not define the version.
std::string_view ProgramVersion() { return PARCELLON_VERSION; }

std::string VersionText() { return "parcellon-cli " + std::string(ProgramVersion()) + "\n"; }

std::string SummarySentence(const TCommandHelp& command) {
    // The table keeps summaries in lower case and without a full stop, because ProgramHelpText
    // prints them bare in its command list. Adding the stop first also guarantees that sentence[0]
    // exists when a summary is empty.
    std::string sentence = command.Summary + ".";
    if (sentence[0] >= 'a' && sentence[0] <= 'z')
        sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    return sentence;
}

// An option belongs to a form when they share a bit. --compression has 1 + 8 + 4 = 13: 13 & 4 is
// not zero, so GIF to GIF lists it, while 13 & 2 is zero, so GIF to bitmap does not. The pointers
// refer to the options inside command, which must outlive the result.
std::vector<const TOptionHelp*> FormOptions(const TCommandHelp& command, const TFormHelp& form) {
    std::vector<const TOptionHelp*> options;
    for (const TOptionHelp& option : command.Options)
        if ((option.Forms & form.Bit) != 0) options.push_back(&option);
    return options;
}

std::string OptionWithValue(const TOptionHelp& option) {
    // An optional value ("[=best]") is written onto the name, as it must be given.
    if (option.Value.empty() || option.Value.starts_with("[")) return option.Name + option.Value;
    // An ordinary value follows after a space, as in "--frame N". The case above joins them
    // without one: "--optimize" and "[=best]" become "--optimize[=best]", since a separate word
    // after that option would be read as the next argument.
    return option.Name + " " + option.Value;
}

// Puts the arguments first and then each option of the form in brackets. The form from GIF to
// bitmap begins "parcellon-cli convert INPUT.gif OUTPUT.bmp [--frame N]", because the options
// before --frame in the table lack its bit. The line is not wrapped, however long it gets.
std::string FormSynopsis(const TCommandHelp& command, const TFormHelp& form) {
    std::string line = "parcellon-cli " + command.Name;
    for (const TArgumentHelp& argument : form.Arguments)
        line += " " + argument.Name + (argument.Repeats ? "..." : "");
    for (const TOptionHelp* option : FormOptions(command, form))
        line += " [" + OptionWithValue(*option) + "]";
    return line;
}

std::string UsageText() {
    std::string text;
    const char* lead = "usage: ";
    for (const TCommandHelp& command : CommandHelps()) {
        for (const TFormHelp& form : command.Forms) {
            text += lead + FormSynopsis(command, form) + "\n";
            // Seven blanks, as many as "usage: " has characters, so that the following lines align
            // under the first one. The lead changes inside the inner loop, so only the very first
            // form of the first command gets the word.
            lead = "       ";
        }
    }
    // The conversion to std::string is needed because lead and the literal are both plain
    // character pointers, which cannot be added. In the loop above the synopsis is already a
    // string.
    text += std::string(lead) + "parcellon-cli COMMAND --help\n";
    text += std::string(lead) + "parcellon-cli --help | --version\n";
    return text;
}

std::string ProgramHelpText() {
    std::string text = UsageText() + "\nCommands:\n";
    for (const TCommandHelp& command : CommandHelps()) {
        std::string name = "  " + command.Name;
        // Pads the name to a column of 12: "  convert" has 9 characters and gets 3 blanks. resize
        // also shortens, so a command name of 10 letters would touch its summary and a longer one
        // would lose its end; the width must grow with such a name.
        name.resize(12, ' ');
        text += name + command.Summary + "\n";
    }
    text += "\nExit status:\n";
    for (const TExitStatusHelp& status : ExitStatusHelps()) {
        // The number stands on its own line and its explanation below it, indented like an
        // option's text, so AppendWrapped can treat both alike.
        text += "  " + std::to_string(status.Status) + "\n";
        AppendWrapped(text, status.Text, kTextIndent);
    }
    text += "\n'parcellon-cli COMMAND --help' shows a command's options and examples.\n";
    return text;
}

// Builds the page from top to bottom: one synopsis for each form, the summary as a sentence, the
// description, the options and the examples. RunCli's help paths print the result as it is, so the
// blank lines between the blocks have to come from here.
std::string CommandHelpText(const TCommandHelp& command) {
    std::string text;
    const char* lead = "usage: ";
    for (const TFormHelp& form : command.Forms) {
        text += lead + FormSynopsis(command, form) + "\n";
        lead = "       ";
    }
    text += "\n";
    AppendWrapped(text, SummarySentence(command), 0);
    for (const std::string& paragraph : command.Description) {
        text += "\n";
        AppendWrapped(text, paragraph, 0);
    }
    text += "\nOptions:\n";
    // Goes through the whole option list rather than FormOptions, so an option that several forms
    // share is explained once. Which form takes it can be seen from the synopses at the top.
    for (const TOptionHelp& option : command.Options) {
        text += "  " + OptionWithValue(option) + "\n";
        AppendWrapped(text, option.Text, kTextIndent);
    }
    // Written by hand because the help option has no row in the command's table: the dispatcher
    // answers it before the command runs. For the same reason it is missing from the synopses.
    text += "  -h, --help\n";
    AppendWrapped(text, "Print this help.", kTextIndent);
    // The heading follows the number of examples: info and frames have one, cut and convert
    // several. A command without examples would still get the plural heading with nothing below
    // it.
    text += command.Examples.size() == 1 ? "\nExample:\n" : "\nExamples:\n";
    for (const TExampleHelp& example : command.Examples) {
        // The command line is added unwrapped, since a line break in the middle would change what
        // a reader copies into a shell. Only the explanation below it is wrapped.
        text += "  parcellon-cli " + example.CommandLine + "\n";
        AppendWrapped(text, example.Text, kTextIndent);
    }
    return text;
}

}  // namespace cli
