// The safe file replace's system calls on POSIX systems (Linux gets files without a name).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/io/NativeFile.h"

namespace detail {
namespace {

// New files get what the system gives any new file: read and write for all, less the umask.
constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// Retries a call the arrival of a signal interrupted.
template <typename Call>
int Retrying(Call call) {
    int result = 0;
    do result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

// The lock that tells a live writer's temporary file from a dead run's leftover: flock locks
// belong to the open file, so they go when the process dies, however it dies, and a lock
// taken on a file without a name is still there once the file has one.
bool LockExclusive(int descriptor) {
    return Retrying([&] { return ::flock(descriptor, LOCK_EX | LOCK_NB); }) == 0;
}

void (*gOnTerminationSignal)() noexcept = nullptr;

constexpr std::array<int, 3> kTerminationSignals = {SIGINT, SIGTERM, SIGHUP};

void OnTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    if (gOnTerminationSignal != nullptr) gOnTerminationSignal();
    // Then the signal's own default: the program ends, and its parent sees which signal
    // ended it. The signal is blocked while this handler runs, so it arrives on return.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    ::raise(signalNumber);
    errno = savedErrno;
}

}  // namespace

TNativeFile TNativeFile::CreateUnnamed([[maybe_unused]] const std::string& folder) noexcept {
#ifdef O_TMPFILE
    // The name is given by linkat through /proc/self/fd; without /proc the file could never
    // get one, so the caller falls back to a named file from the start.
    if (::access("/proc/self/fd", X_OK) != 0) return {};
    const int descriptor = Retrying(
        [&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kNewFileMode); });
    // EOPNOTSUPP or EISDIR: a file system or kernel without such files.
    if (descriptor < 0) return {};
    TNativeFile file(descriptor);
    if (!LockExclusive(descriptor)) return {};
    return file;
#else
    return {};
#endif
}

TNativeFile TNativeFile::CreateNamed(const std::string& fileName, bool& nameTaken) noexcept {
    const int descriptor = Retrying([&] {
        return ::open(fileName.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, kNewFileMode);
    });
    nameTaken = descriptor < 0 && errno == EEXIST;
    if (descriptor < 0) return {};
    TNativeFile file(descriptor);
    // A fresh file of our own: nobody else can hold its lock yet.
    (void)LockExclusive(descriptor);
    return file;
}

TNativeFile TNativeFile::OpenExisting(const std::string& fileName) noexcept {
    const int descriptor = Retrying(
        [&] { return ::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK); });
    if (descriptor < 0) return {};
    return TNativeFile(descriptor);
}

bool TNativeFile::IsOpen() const noexcept { return FHandle >= 0; }

void TNativeFile::Close() noexcept {
    if (FHandle >= 0) ::close(Descriptor(std::exchange(FHandle, -1)));
}

bool TNativeFile::TryLock() noexcept { return IsOpen() && LockExclusive(Descriptor(FHandle)); }

std::unique_ptr<TFileStream> TNativeFile::OpenStream(const std::string& name) const {
    // A second descriptor of the same open file, so the stream can close its own while this
    // one keeps the lock and gives the file its name later.
    const int copy = IsOpen() ? ::fcntl(Descriptor(FHandle), F_DUPFD_CLOEXEC, 0) : -1;
    std::FILE* stream = copy >= 0 ? ::fdopen(copy, "w+b") : nullptr;
    if (stream == nullptr) {
        if (copy >= 0) ::close(copy);
        throw EFCreateError(FormatMessage(PlatformMessages::kFCreateError, name));
    }
    return std::make_unique<TFileStream>(stream, name);
}

void TNativeFile::TakeAttributesOf(const std::string& target) const noexcept {
    struct stat replaced {};
    if (!IsOpen() || ::lstat(target.c_str(), &replaced) != 0 || !S_ISREG(replaced.st_mode)) return;
    const int descriptor = Descriptor(FHandle);
    struct stat own {};
    if (::fstat(descriptor, &own) != 0) return;
    if (own.st_uid != replaced.st_uid || own.st_gid != replaced.st_gid) {
        // Owner and group where this process may give them (root may; an owner may give a
        // group it belongs to); otherwise the group alone, or neither.
        if (::fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0)
            (void)::fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid);
        if (::fstat(descriptor, &own) != 0) return;
    }
    mode_t mode = replaced.st_mode & kPermissionBits;
    if (own.st_gid != replaced.st_gid) mode &= static_cast<mode_t>(~S_IRWXG);
    (void)::fchmod(descriptor, mode);
}

TLinkResult TNativeFile::LinkAs(const std::string& fileName) const noexcept {
    if (!IsOpen()) return TLinkResult::Failed;
    const std::string self = "/proc/self/fd/" + std::to_string(FHandle);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, fileName.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return TLinkResult::Linked;
    return errno == EEXIST ? TLinkResult::NameTaken : TLinkResult::Failed;
}

bool ReplaceFileName(const std::string& from, const std::string& to) noexcept {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void SyncFolder(const std::string& folder) noexcept {
    const int descriptor =
        Retrying([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (descriptor < 0) return;
    // Best effort: the file is in place either way; some file systems refuse to sync folders.
    (void)Retrying([&] { return ::fsync(descriptor); });
    ::close(descriptor);
}

bool MayReplace(const std::string& target) noexcept {
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) != 0 || S_ISLNK(existing.st_mode) ||
        S_ISDIR(existing.st_mode))
        return true;
    // The bits decide for everyone: root may write anything, so asking the system would let
    // root replace what its owner marked read-only.
    constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
    if ((existing.st_mode & kWriteBits) == 0) return false;
    // Then the effective ids, as they would for opening the file (access lists included).
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0) return true;
    return errno != EACCES;
}

bool MayCreateIn(const std::string& folder) noexcept {
    struct stat existing {};
    if (::stat(folder.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode)) return true;
    return (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::int64_t CurrentProcessId() noexcept { return ::getpid(); }

bool ProcessIsGone(std::int64_t processId) noexcept {
    if (processId <= 0 || processId != static_cast<pid_t>(processId)) return false;
    // EPERM: it runs, under another user.
    return ::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH;
}

void RemoveFileNow(const char* fileName) noexcept { ::unlink(fileName); }

void InstallTerminationHandler(void (*onSignal)() noexcept) {
    gOnTerminationSignal = onSignal;
    for (const int signalNumber : kTerminationSignals) {
        struct sigaction previous {};
        if (::sigaction(signalNumber, nullptr, &previous) != 0) continue;
        // Started with the signal ignored (nohup, a background job): it stays ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        for (const int other : kTerminationSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace detail
