// The forms of parcellon-cli convert; args still hold INPUT and OUTPUT first.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tools/cli/CliCommon.h"

namespace cli {

int ConvertBmpToGif(std::span<const std::string> args, TConsole& console);
int ConvertGifToBmp(std::span<const std::string> args, TConsole& console);
int ConvertGifToGif(std::span<const std::string> args, TConsole& console);
/// Any other picture the registry knows (icon, metafile, JPEG, PNG) into a GIF, imported as
/// a picture so that icons and metafiles keep their transparency.
int ConvertPictureToGif(std::span<const std::string> args, TConsole& console);

/// The names --reduction, --dither and --compression take, as convert's parsers know them.
[[nodiscard]] std::vector<std::string> ReductionNames();
[[nodiscard]] std::vector<std::string> DitherNames();
[[nodiscard]] std::vector<std::string> CompressionNames();

}  // namespace cli
