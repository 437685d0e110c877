// The safe file replace's system calls on Windows: wide file names, handles opened so that an
// open file may still be renamed and removed, byte-range locks, MoveFileExW for the replace.
#include <windows.h>
// windows.h names its FormatMessageA/W so; the platform's message formatting is meant here.
#undef FormatMessage

// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/io/FileNames.h"
#include "platform/io/NativeFile.h"

namespace detail {
namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::intptr_t Value(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// Every handle of ours lets others read, write, rename and remove the file: the temporary
// file is renamed over its target and removed on failure while its own handle still holds
// the lock, and a later run must be able to open a leftover to test that lock.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The lock sits on one byte far past any data, so it never bars our own reads and writes
// (Windows locks are mandatory) and still tells a live writer from a dead run's leftover:
// the system drops a process's locks when it ends, however it ends.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

bool LockExclusive(HANDLE handle) {
    OVERLAPPED where{};
    where.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &where) != 0;
}

// The attributes a replacing file takes over from the file it replaces. Read-only files are
// refused before anything is written; the rest describe the file itself (folders, links,
// compression, sparse data) and are the system's to set.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

void (*gOnTermination)() noexcept = nullptr;

// Runs on a thread of its own that the system starts for the event, while the program's
// threads go on: so the program ends right after the files are removed, before a writer can
// make another, with the status the default handler gives (as a re-raised signal does).
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (gOnTermination != nullptr) gOnTermination();
            // The files removed while open go when the process's handles close, now.
            TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

// Windows has no files without a name: the caller uses a named one.
TNativeFile TNativeFile::CreateUnnamed(const std::string&) noexcept { return {}; }

TNativeFile TNativeFile::CreateNamed(const std::string& fileName, bool& nameTaken) noexcept {
    nameTaken = false;
    std::filesystem::path path;
    try {
        path = PathFromUtf8(fileName);
    } catch (...) {
        return {};
    }
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return {};
    }
    TNativeFile file(Value(handle));
    // A fresh file of our own: nobody else can hold its lock yet.
    (void)LockExclusive(handle);
    return file;
}

TNativeFile TNativeFile::OpenExisting(const std::string& fileName) noexcept {
    std::filesystem::path path;
    try {
        path = PathFromUtf8(fileName);
    } catch (...) {
        return {};
    }
    // The link itself, not what it leads to (as O_NOFOLLOW).
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    return TNativeFile(Value(handle));
}

bool TNativeFile::IsOpen() const noexcept { return FHandle != -1; }

void TNativeFile::Close() noexcept {
    if (IsOpen()) CloseHandle(Handle(std::exchange(FHandle, -1)));
}

bool TNativeFile::TryLock() noexcept { return IsOpen() && LockExclusive(Handle(FHandle)); }

std::unique_ptr<TFileStream> TNativeFile::OpenStream(const std::string& name) const {
    // A second handle of the same open file, so the stream can close its own while this one
    // keeps the lock and is renamed later; the C runtime takes the copy over.
    HANDLE copy = INVALID_HANDLE_VALUE;
    const bool duplicated =
        IsOpen() && DuplicateHandle(GetCurrentProcess(), Handle(FHandle), GetCurrentProcess(),
                                    &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) != 0;
    const int descriptor =
        duplicated ? _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_RDWR | _O_BINARY) : -1;
    if (duplicated && descriptor < 0) CloseHandle(copy);
    std::FILE* stream = descriptor >= 0 ? _fdopen(descriptor, "w+b") : nullptr;
    if (stream == nullptr) {
        if (descriptor >= 0) _close(descriptor);
        throw EFCreateError(FormatMessage(PlatformMessages::kFCreateError, name));
    }
    return std::make_unique<TFileStream>(stream, name);
}

void TNativeFile::TakeAttributesOf(const std::string& target) const noexcept {
    if (!IsOpen()) return;
    DWORD replaced = INVALID_FILE_ATTRIBUTES;
    try {
        replaced = GetFileAttributesW(PathFromUtf8(target).c_str());
    } catch (...) {
        return;
    }
    if (replaced == INVALID_FILE_ATTRIBUTES || (replaced & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
    // Zero times leave the times as they are; zero attributes would mean "unchanged" too, so a
    // file without any kept attribute gets the plain one.
    FILE_BASIC_INFO info{};
    info.FileAttributes =
        (replaced & kKeptAttributes) != 0 ? (replaced & kKeptAttributes) : FILE_ATTRIBUTE_NORMAL;
    (void)SetFileInformationByHandle(Handle(FHandle), FileBasicInfo, &info, sizeof info);
}

TLinkResult TNativeFile::LinkAs(const std::string&) const noexcept { return TLinkResult::Failed; }

bool ReplaceFileName(const std::string& from, const std::string& to) noexcept {
    try {
        // Write-through: the move is on the disk when the call returns, which makes the
        // folder's entry durable as SyncFolder does elsewhere.
        return MoveFileExW(PathFromUtf8(from).c_str(), PathFromUtf8(to).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    } catch (...) {
        return false;
    }
}

// MOVEFILE_WRITE_THROUGH has done it; Windows cannot flush a folder on its own.
void SyncFolder(const std::string&) noexcept {}

bool MayReplace(const std::string& target) noexcept {
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    try {
        attributes = GetFileAttributesW(PathFromUtf8(target).c_str());
    } catch (...) {
        return true;
    }
    // A missing file may be created; a folder is refused later, by the replace itself.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;
    return (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

// A folder's read-only attribute only marks it as customised; it never bars new files.
bool MayCreateIn(const std::string&) noexcept { return true; }

std::int64_t CurrentProcessId() noexcept { return GetCurrentProcessId(); }

bool ProcessIsGone(std::int64_t processId) noexcept {
    if (processId <= 0 || processId > 0xFFFFFFFF) return false;
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(processId));
    // No such process: an invalid id. Access denied: it runs, under another user.
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    // A process that has ended stays reachable while someone holds a handle to it.
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

void RemoveFileNow(const char* fileName) noexcept {
    // On Windows the termination handler runs on a thread of its own, where converting the
    // name may allocate. A file still open with sharing for removal goes with its last handle.
    try {
        DeleteFileW(PathFromUtf8(fileName).c_str());
    } catch (...) {
    }
}

// Ctrl+C, Ctrl+Break, the console window closed, and the end of the session stand for the
// interrupt, termination and hang-up signals. A process that was started with Ctrl+C
// ignored is not handed that event at all, so it stays ignored.
void InstallTerminationHandler(void (*onSignal)() noexcept) {
    gOnTermination = onSignal;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace detail
