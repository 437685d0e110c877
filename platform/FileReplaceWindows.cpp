// The safe file replace's last step on Windows: MoveFileExW over the target, written through.
#include <windows.h>

#include <filesystem>

#include "platform/FileNames.h"
#include "platform/FileReplace.h"

namespace detail {
namespace {

// What the new file takes over from the one it replaces. The others describe the file itself
// (folder, link, compression, sparse data) and are the system's to set; a read-only target is
// never replaced, as writing into it would not be.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

bool ReplaceFileWith(const std::string& temporary, const std::string& target) noexcept {
    try {
        const std::filesystem::path from = PathFromUtf8(temporary);
        const std::filesystem::path to = PathFromUtf8(target);
        const DWORD replaced = GetFileAttributesW(to.c_str());
        if (replaced != INVALID_FILE_ATTRIBUTES && (replaced & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            // Windows itself refuses; asked first, since not every file system it runs on (or
            // Wine) does.
            if ((replaced & FILE_ATTRIBUTE_READONLY) != 0) return false;
            if ((replaced & kKeptAttributes) != 0)
                (void)SetFileAttributesW(from.c_str(), replaced & kKeptAttributes);
        }
        // Write-through: the move is on the disk when the call returns.
        return MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    } catch (...) {
        // Only a name that is no UTF-8 gets here.
        return false;
    }
}

}  // namespace detail
