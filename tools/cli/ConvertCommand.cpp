// parcellon-cli convert (not yet available).
#include "tools/cli/CliCommon.h"

namespace cli {

int RunConvert(std::span<const std::string>, Console&) {
    throw UsageError("the convert command is not available yet");
}

}  // namespace cli
