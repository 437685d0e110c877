// The bash completion of parcellon-cli, made from its help table.
#pragma once

#include <string>

namespace cli {

/// The completion script: commands, options, option values and, for each argument, the file
/// name extensions it takes.
[[nodiscard]] std::string BashCompletion();

}  // namespace cli
