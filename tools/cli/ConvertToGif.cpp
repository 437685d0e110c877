// parcellon-cli convert, BMP to GIF (not yet available).
#include "tools/cli/ConvertCommand.h"

namespace cli {

int ConvertBmpToGif(std::span<const std::string>, Console&) {
    throw UsageError("converting BMP to GIF is not available yet");
}

}  // namespace cli
