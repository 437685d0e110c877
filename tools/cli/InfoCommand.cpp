// parcellon-cli info FILE.gif [--json] [--max-pixels N]: what the GIF reader finds in a file
// (screen, tables, frames with their extensions) and every warning it reports, as text or JSON.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/io/Stream.h"
#include "tools/cli/CliCommon.h"

namespace cli {
namespace {

// Reads a GIF into plain structs first and prints them afterwards, so the text and the JSON report
// are built from the same facts. RunInfo parses the arguments and calls ReadInfo, which loads the
// whole file into memory, takes the version from the raw bytes, lets TGIFImage decode the rest and
// has DescribeFrame turn each frame into a TFrameInfo. Printing starts only once that has
// returned, so a read that throws leaves no half-written report. Facts a file may lack are
// optionals: they come out as null in JSON, and as "none" or not at all in text.
struct TFrameInfo {
    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool HasImage = false;
    bool Interlaced = false;
    std::int32_t LocalColors = 0;
    // Empty when nothing is transparent, which keeps that case apart from index 0, a valid colour.
    std::optional<int> TransparentIndex;
    std::optional<int> Delay;
    std::optional<int> Disposal;
    std::vector<std::string> Extensions;
    // The count of the first loop extension in this frame; later ones show up only in Extensions.
    std::optional<int> LoopCount;
};

// Plain copies of what was read, so the printers need neither the image nor the stream. ReadInfo's
// warning handler appends to Warnings while the image loads.
struct TFileInfo {
    std::string Version;
    TGIFScreenDescriptor Screen;
    std::int32_t GlobalColors = 0;
    std::vector<TFrameInfo> Frames;
    std::vector<std::string> Warnings;
};

// The three version characters after the signature the reader accepted (at the start of the
// file or 4 bytes further on).
std::string VersionOf(const std::vector<std::uint8_t>& bytes) {
    // Offset 0 is tried first, so a signature there wins over one at offset 4.
    for (std::size_t at : {std::size_t{0}, std::size_t{4}}) {
        // Offset 0 needs 6 bytes and offset 4 needs 10; when the first does not fit, the second
        // cannot either, hence break.
        if (bytes.size() < at + 6) break;
        // Folds ASCII letters without asking the locale: 'g' is 103, and 103 - 97 + 65 gives 71,
        // 'G'.
        auto upper = [](std::uint8_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
        if (upper(bytes[at]) == 'G' && upper(bytes[at + 1]) == 'I' && upper(bytes[at + 2]) == 'F')
            return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at + 3),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + 6));
    }
    return {};
}

// The last return catches every class not tested above it, so a new extension class is reported as
// "application" until it gets a test of its own.
std::string KindOf(const TGIFExtension& extension) {
    if (dynamic_cast<const TGIFGraphicControlExtension*>(&extension)) return "graphic-control";
    if (dynamic_cast<const TGIFCommentExtension*>(&extension)) return "comment";
    if (dynamic_cast<const TGIFTextExtension*>(&extension)) return "plain-text";
    if (dynamic_cast<const TGIFAppExtNSLoop*>(&extension)) return "loop";
    return "application";
}

TFrameInfo DescribeFrame(TGIFSubImage& frame) {
    TFrameInfo info;
    info.Left = frame.FrameLeft();
    info.Top = frame.FrameTop();
    info.Width = frame.FrameWidth();
    info.Height = frame.FrameHeight();
    info.HasImage = !frame.IsEmpty();
    info.Interlaced = frame.InterlaceFlag();
    info.LocalColors = frame.LocalColors().EntryCount();
    // Without a control extension the delay, disposal and transparent index stay empty and print
    // as none, not as a misleading 0.
    if (const TGIFGraphicControlExtension* control = frame.ControlExtension()) {
        info.Delay = control->DelayHundredths();
        info.Disposal = control->DisposalCode();
        if (frame.HasTransparency()) info.TransparentIndex = control->TransparentIndex();
    }
    for (std::int32_t i = 0; i < frame.ExtensionItems().ItemCount(); ++i) {
        const TGIFExtension& extension = *frame.ExtensionItems().ExtensionAt(i);
        info.Extensions.push_back(KindOf(extension));
        const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(&extension);
        // The test is on the optional, not on its value, so a first count of 0 is kept: counts 0
        // and then 5 give 0.
        if (loop != nullptr && !info.LoopCount) info.LoopCount = loop->LoopCount();
    }
    return info;
}

TFileInfo ReadInfo(const std::string& fileName, const std::optional<std::int32_t>& maxPixels) {
    TMemoryStream stream;
    stream.LoadFromFile(fileName);
    TFileInfo info;
    info.Version = VersionOf(stream.Bytes());
    TGIFImage image;
    // The limit has to be in place before LoadFromStream, or it could not apply to this load.
    if (maxPixels) SetPixelBudget(image, *maxPixels);
    // Set before loading so that warnings raised during the load are collected. The handler holds
    // a reference to info, which is declared before image and therefore outlives it.
    image.SetWarningHandler(
        [&info](TObject*, int, const std::string& message) { info.Warnings.push_back(message); });
    image.LoadFromStream(stream);
    info.Screen = image.DocumentHeader().ScreenDescriptor();
    info.GlobalColors = image.GlobalColors().EntryCount();
    for (std::int32_t i = 0; i < image.Frames().ItemCount(); ++i)
        info.Frames.push_back(DescribeFrame(*image.Frames().FrameAt(i)));
    return info;
}

// Masked to one byte, the text has four characters and fits the buffer with its terminator: 7
// gives 0x07, 247 gives 0xF7.
std::string Hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}

std::string OrNone(const std::optional<int>& value) {
    return value ? std::to_string(*value) : "none";
}

void PrintText(const std::string& fileName, const TFileInfo& info, std::ostream& out) {
    const TGIFScreenDescriptor& s = info.Screen;
    out << "file: " << OneLine(fileName) << '\n';
    out << "version: " << info.Version << '\n';
    // int{...} makes the stream print a number; a byte-wide value would come out as a character,
    // 65 as "A".
    out << "logical screen: " << s.LogicalWidth << " x " << s.LogicalHeight << ", flags "
        << Hex(s.ScreenFlags) << ", background " << int{s.BackgroundIndex} << ", aspect "
        << int{s.AspectByte} << '\n';
    out << "global color table: " << info.GlobalColors << " entries\n";
    out << "frames: " << info.Frames.size() << '\n';
    for (std::size_t i = 0; i < info.Frames.size(); ++i) {
        const TFrameInfo& f = info.Frames[i];
        out << "frame " << i + 1 << ": ";
        if (f.HasImage) {
            out << f.Width << " x " << f.Height << " at " << f.Left << ", " << f.Top
                << ", interlaced: " << (f.Interlaced ? "yes" : "no") << ", local color table: ";
            if (f.LocalColors > 0)
                out << f.LocalColors << " entries";
            else
                out << "none";
        } else {
            out << "no image";
        }
        // Written for frames without an image too, since such a frame can still carry extensions.
        out << ", transparent: " << OrNone(f.TransparentIndex) << ", delay: " << OrNone(f.Delay)
            << ", disposal: " << OrNone(f.Disposal) << ", extensions: ";
        if (f.Extensions.empty()) out << "none";
        for (std::size_t e = 0; e < f.Extensions.size(); ++e)
            out << (e > 0 ? " " : "") << f.Extensions[e];
        // Left out when there is no loop extension, whereas the JSON form writes the key with
        // null.
        if (f.LoopCount) out << ", loop count: " << *f.LoopCount;
        out << '\n';
    }
    for (const std::string& warning : info.Warnings) out << "warning: " << OneLine(warning) << '\n';
}

// A JSON string: quotes, backslashes and control characters escaped; bytes outside ASCII of
// the file's version field (which need not be UTF-8) as \u00XX, names kept as UTF-8.
std::string Json(std::string_view text, bool asciiOnly = false) {
    std::string json = "\"";
    for (const char ch : text) {
        // Plain char may be signed; without this step a byte such as 0xC3 could be negative and
        // pass for a control character.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += ch;
        } else if (c < 0x20 || c == 0x7F || (asciiOnly && c >= 0x80)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            json += escaped;
        } else {
            json += ch;
        }
    }
    return json + "\"";
}

std::string Json(const std::optional<int>& value) {
    return value ? std::to_string(*value) : "null";
}

// Pass only real bools here. A string literal or an int converts to bool ahead of string_view or
// optional, so Json("a") would give true; wrap such values in their proper type first.
std::string Json(bool value) { return value ? "true" : "false"; }

void PrintJson(const std::string& fileName, const TFileInfo& info, std::ostream& out) {
    const TGIFScreenDescriptor& s = info.Screen;
    out << "{\n";
    out << "  \"file\": " << Json(fileName) << ",\n";
    out << "  \"version\": " << Json(info.Version, true) << ",\n";
    // The flags byte is also split into its parts. For 0xF7 the top bit is set, so
    // globalColorTable is true; bits 4 to 6 hold 7, so colorResolution is 8; bit 3 is clear, so
    // sorted is false.
    out << "  \"screen\": {\"width\": " << s.LogicalWidth << ", \"height\": " << s.LogicalHeight
        << ", \"flags\": " << int{s.ScreenFlags}
        << ", \"globalColorTable\": " << Json((s.ScreenFlags & 0x80) != 0)
        << ", \"colorResolution\": " << ((s.ScreenFlags >> 4) & 7) + 1
        << ", \"sorted\": " << Json((s.ScreenFlags & 0x08) != 0)
        << ", \"background\": " << int{s.BackgroundIndex} << ", \"aspect\": " << int{s.AspectByte}
        << "},\n";
    out << "  \"globalColors\": " << info.GlobalColors << ",\n";
    out << "  \"frames\": [";
    for (std::size_t i = 0; i < info.Frames.size(); ++i) {
        const TFrameInfo& f = info.Frames[i];
        // The comma goes in front of each frame but the first, because JSON allows none after the
        // last.
        out << (i > 0 ? "," : "") << "\n    {\"index\": " << i + 1
            << ", \"hasImage\": " << Json(f.HasImage) << ", \"left\": " << f.Left
            << ", \"top\": " << f.Top << ", \"width\": " << f.Width << ", \"height\": " << f.Height
            << ", \"interlaced\": " << Json(f.Interlaced) << ", \"localColors\": " << f.LocalColors
            << ", \"transparentIndex\": " << Json(f.TransparentIndex)
            << ", \"delay\": " << Json(f.Delay) << ", \"disposal\": " << Json(f.Disposal)
            << ", \"extensions\": [";
        for (std::size_t e = 0; e < f.Extensions.size(); ++e)
            out << (e > 0 ? ", " : "") << Json(f.Extensions[e]);
        out << "], \"loopCount\": " << Json(f.LoopCount) << "}";
    }
    // With no frames the brackets close at once as [].
    out << (info.Frames.empty() ? "" : "\n  ") << "],\n";
    out << "  \"warnings\": [";
    for (std::size_t i = 0; i < info.Warnings.size(); ++i)
        out << (i > 0 ? ", " : "") << Json(info.Warnings[i]);
    out << "]\n}\n";
}

}  // namespace

// Options may stand before or after the file name, and a repeated --max-pixels overrides the
// earlier one. Usage errors are thrown before the file is opened and outside AboutFile, which
// wraps only the reading and printing.
int RunInfo(std::span<const std::string> args, TConsole& console) {
    std::optional<std::string> fileName;
    std::optional<std::int32_t> maxPixels;
    bool json = false;
    TArgumentReader reader(args);
    while (reader.Next()) {
        const std::string arg(reader.Name());
        if (arg == "--json") {
            if (reader.HasInlineValue()) throw EUsageError("--json takes no value");
            json = true;
        } else if (arg == "--max-pixels") {
            maxPixels = ParseMaxPixels(reader.Value());
        } else if (reader.IsOption()) {
            // Must follow the known options and precede the file name branches, or a mistyped
            // option would be taken for a file.
            throw EUsageError("unknown option for info: " + arg);
        } else if (fileName) {
            throw EUsageError("info takes one file: " + arg);
        } else {
            fileName = arg;
        }
    }
    if (!fileName) throw EUsageError("info needs a GIF file");
    return AboutFile(*fileName, [&] {
        const TFileInfo info = ReadInfo(*fileName, maxPixels);
        if (json)
            PrintJson(*fileName, info, console.Out);
        else
            PrintText(*fileName, info, console.Out);
        return kExitOk;
    });
}

}  // namespace cli
