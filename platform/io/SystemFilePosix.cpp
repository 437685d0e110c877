// TFileStream's file calls on POSIX systems: stdio with off_t positions.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "platform/io/SystemFile.h"

namespace detail {

namespace {

// A file to read is opened without waiting and looked at before anything is read: a pipe, a
// device or a socket planted under a picture's name would block the read (a pipe without a
// writer, a terminal) or never end (/dev/zero), so only a plain file is read.
std::FILE* OpenPlainFileToRead(const std::filesystem::path& path) noexcept {
    int descriptor = -1;
    do descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return nullptr;
    struct stat status {};
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (file == nullptr) ::close(descriptor);
    return file;
}

}  // namespace

std::FILE* OpenSystemFile(const std::filesystem::path& path, TFileMode mode) noexcept {
    if (mode == TFileMode::fmOpenRead) return OpenPlainFileToRead(path);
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
