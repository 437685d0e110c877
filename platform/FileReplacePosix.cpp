// The safe file replace's last step on POSIX systems: rename, which replaces in one step.
#include <cstdio>

#include "platform/FileReplace.h"

namespace detail {

bool ReplaceFileWith(const std::string& temporary, const std::string& target) noexcept {
    return std::rename(temporary.c_str(), target.c_str()) == 0;
}

}  // namespace detail
