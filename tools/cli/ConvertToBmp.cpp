// parcellon-cli convert, GIF to BMP (not yet available).
#include "tools/cli/ConvertCommand.h"

namespace cli {

int ConvertGifToBmp(std::span<const std::string>, Console&) {
    throw UsageError("converting GIF to BMP is not available yet");
}

}  // namespace cli
