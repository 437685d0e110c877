// parcellon-cli info (not yet available).
#include "tools/cli/CliCommon.h"

namespace cli {

int RunInfo(std::span<const std::string>, Console&) {
    throw UsageError("the info command is not available yet");
}

}  // namespace cli
