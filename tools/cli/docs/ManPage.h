// The man page of parcellon-cli, made from its help table.
#pragma once

#include <string>

namespace cli {

/// parcellon-cli.1 in the man macros; date is the page's date (YYYY-MM-DD).
[[nodiscard]] std::string ManPage(const std::string& date);

}  // namespace cli
