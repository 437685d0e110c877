// TFileStream's file calls on Windows: wide file names, and handles that let others read,
// write, rename and remove the file while it is open, as on POSIX systems (the C runtime's own
// _wfopen never lets an open file be renamed or removed).
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/io/SystemFile.h"

namespace detail {

std::FILE* OpenSystemFile(const std::filesystem::path& path, TFileMode mode) noexcept {
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    int flags = _O_BINARY | _O_RDONLY;
    const char* fopenMode = "rb";
    if (mode == TFileMode::fmOpenWrite || mode == TFileMode::fmOpenReadWrite) {
        access = GENERIC_READ | GENERIC_WRITE;
        flags = _O_BINARY | _O_RDWR;
        fopenMode = "r+b";
    } else if (mode == TFileMode::fmCreate) {
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        flags = _O_BINARY | _O_RDWR;
        fopenMode = "w+b";
    }
    const HANDLE handle =
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    // Only a plain file is read: a pipe or a device under a picture's name would block the
    // read or never end.
    if (mode == TFileMode::fmOpenRead && GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    // From here the C runtime owns the handle: closing the descriptor or the stream closes it.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, fopenMode);
    if (file == nullptr) _close(descriptor);
    return file;
}

std::int64_t SeekSystemFile(std::FILE* file, std::int64_t offset, int whence) noexcept {
    // A refused move (before the start) leaves the position where it was.
    (void)_fseeki64(file, offset, whence);
    return _ftelli64(file);
}

bool SyncSystemFile(std::FILE* file) noexcept {
    // EBADF: a handle that has nothing to sync (a console, a pipe).
    return _commit(_fileno(file)) == 0 || errno == EBADF;
}

}  // namespace detail
