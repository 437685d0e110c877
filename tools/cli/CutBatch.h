// A cut of many pictures in one call: where each picture's sections go, the check that no two
// pictures write one file, and the parallel run that reports each picture's failure on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cutter/TileExport.h"
#include "tools/cli/CliCommon.h"

namespace cli {

/// One picture of a cut, and the path its section file names are made from: the picture
/// itself, or its file name inside the output folder.
struct TCutTarget {
    std::string Picture;
    std::string NamedAs;
};

/// The targets of the pictures, in their order: beside each picture, or in outFolder. Each
/// picture writes sectionCount bitmap files and as many GIF files. Throws EFileFailure, before
/// anything is written, naming a file two pictures would both write, or a picture that a
/// section file of another would replace.
[[nodiscard]] std::vector<TCutTarget> PlanCut(const std::vector<std::string>& pictures,
                                              const std::optional<std::string>& outFolder,
                                              std::int32_t sectionCount);

/// Cuts one picture, calling written for each file once it is in place; throws on failure.
using TCutPicture = std::function<void(const TCutTarget& target, const TFileWrittenEvent& written)>;

/// The memory a batch may ask for: Need estimates a picture's bytes from its header before it
/// is decoded, and a picture waits while those in flight and its own would exceed Budget
/// bytes (a picture runs alone whatever it needs). Budget 0 or no Need: no waiting.
struct TCutMemory {
    std::function<std::uint64_t(const TCutTarget& target)> Need;
    std::uint64_t Budget = 0;
};

/// The memory a cut of a picture with this header takes at its peak, about: the decoded
/// picture and what its sections and GIF encoders hold beside it, a progressive JPEG's
/// coefficients while it is decoded, and the file's bytes a decoder keeps.
[[nodiscard]] std::uint64_t CutMemoryNeed(std::int64_t width, std::int64_t height,
                                          std::int32_t bitsPerPixel, bool progressive,
                                          std::uint64_t fileBytes);

/// Cuts every target with cut, up to jobs pictures at once (each picture's files in their own
/// order), and prints each written path on console.Out, one a line. Of several pictures, one
/// that fails is reported on console.Err as "parcellon-cli: PICTURE: text" (the error box
/// text; a failed write's file between them) and the others go on; a single picture's failure
/// passes on as the command's own. With console.ErrIsTerminal and more than one target, a
/// progress line on console.Err counts the finished pictures. With memory, a picture starts
/// only once the memory it needs is free (see TCutMemory). Returns how many failed.
[[nodiscard]] std::size_t CutPictures(const std::vector<TCutTarget>& targets, std::size_t jobs,
                                      const TCutPicture& cut, TConsole& console,
                                      const TCutMemory& memory = {});

}  // namespace cli
