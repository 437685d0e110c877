// The one step of the safe file replace that differs between systems: putting a finished
// temporary file in place of its target (FileReplacePosix.cpp, FileReplaceWindows.cpp).
#pragma once

#include <string>

namespace detail {

/// Puts the file temporary in place of target in one step, replacing an existing target and
/// giving the new file what the system keeps of a file beyond its bytes (on Windows the
/// hidden, system, archive and not-indexed attributes); false when the system refuses (target
/// is a folder, read-only on Windows, or open there).
[[nodiscard]] bool ReplaceFileWith(const std::string& temporary,
                                   const std::string& target) noexcept;

}  // namespace detail
