// TFileStream's file calls on POSIX systems: stdio with off_t positions.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "platform/io/SystemFile.h"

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

bool SyncSystemFile(std::FILE* file) noexcept {
    const int descriptor = fileno(file);
    int result = 0;
    do result = ::fsync(descriptor);
    while (result != 0 && errno == EINTR);
    // EINVAL and ENOTSUP: a file that has nothing to sync (a device, a pipe).
    return result == 0 || errno == EINVAL || errno == ENOTSUP;
}

}  // namespace detail
