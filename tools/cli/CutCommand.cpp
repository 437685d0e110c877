// parcellon-cli cut (not yet available).
#include "tools/cli/CliCommon.h"

namespace cli {

int RunCut(std::span<const std::string>, Console&) {
    throw UsageError("the cut command is not available yet");
}

}  // namespace cli
