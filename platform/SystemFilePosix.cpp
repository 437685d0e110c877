// TFileStream's file calls on POSIX systems: stdio with off_t positions.
#include <sys/types.h>

#include "platform/SystemFile.h"

namespace detail {

std::FILE* OpenSystemFile(const std::filesystem::path& path, TFileMode mode) noexcept {
    const char* fopenMode = "rb";
    if (mode == TFileMode::fmOpenWrite || mode == TFileMode::fmOpenReadWrite) fopenMode = "r+b";
    if (mode == TFileMode::fmCreate) fopenMode = "w+b";
    return std::fopen(path.c_str(), fopenMode);
}

std::int64_t SeekSystemFile(std::FILE* file, std::int64_t offset, int whence) noexcept {
    // A refused move (before the start) leaves the position where it was.
    (void)fseeko(file, static_cast<off_t>(offset), whence);
    return static_cast<std::int64_t>(ftello(file));
}

}  // namespace detail
