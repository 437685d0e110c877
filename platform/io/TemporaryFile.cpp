// The safe file replace: temporary files, their names, and the table of those in flight.
#include "platform/io/TemporaryFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/io/FileNames.h"

namespace {

// --- The table of named temporary files in flight ------------------------------------------
//
// The termination handler must find the names without taking a lock or allocating, from any
// thread, at any moment. So each name sits in a fixed slot whose state is one atomic: a
// writer claims a free slot, fills it and arms it before its file exists, and frees it only
// after the file is gone or renamed; the handler takes each armed slot for good before
// removing its file, so a slot it reads is never refilled under it.

constexpr std::size_t kInFlightSlots = 64;
constexpr std::size_t kMaxInFlightName = 4096;

enum TSlotState : int { kSlotFree, kSlotFilling, kSlotArmed, kSlotTaken };

struct TInFlightSlot {
    std::atomic<int> State{kSlotFree};
    std::array<char, kMaxInFlightName> Name{};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slots");

// The one global of the safe file replace: what the handler removes.
constinit std::array<TInFlightSlot, kInFlightSlots> gInFlight{};

// The slot now holding name, or -1 when the name is too long or every slot is busy (the file
// is then left to the cleanup of a later run).
int RegisterInFlight(const std::string& name) noexcept {
    if (name.size() >= kMaxInFlightName) return -1;
    for (std::size_t i = 0; i < gInFlight.size(); ++i) {
        int expected = kSlotFree;
        if (!gInFlight[i].State.compare_exchange_strong(expected, kSlotFilling,
                                                        std::memory_order_acquire))
            continue;
        std::copy(name.begin(), name.end(), gInFlight[i].Name.begin());
        gInFlight[i].Name[name.size()] = '\0';
        gInFlight[i].State.store(kSlotArmed, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;
}

void UnregisterInFlight(int slot) noexcept {
    if (slot < 0) return;
    int expected = kSlotArmed;
    // Fails only when the handler has taken the slot: the program is ending then.
    gInFlight[static_cast<std::size_t>(slot)].State.compare_exchange_strong(
        expected, kSlotFree, std::memory_order_release);
}

void RemoveFilesInFlight() noexcept {
    for (TInFlightSlot& slot : gInFlight) {
        int expected = kSlotArmed;
        if (slot.State.compare_exchange_strong(expected, kSlotTaken, std::memory_order_acquire))
            detail::RemoveFileNow(slot.Name.data());
    }
}

// --- Names ------------------------------------------------------------------------------

constexpr std::string_view kTemporaryTag = ".parcellon-";
constexpr std::string_view kTemporaryExtension = ".tmp";
constexpr std::size_t kRandomDigits = 8;
// File names may have 255 bytes on most systems; the tag, a process id, the random digits
// and the extension take at most 43 of them.
constexpr std::size_t kMaxStemBytes = 200;

// Where the file name part of fileName starts, by the system's own rules for its separators
// (a backslash or a drive's colon on Windows too); the file name part is the UTF-8 of the
// path's filename, and a name without a separator starts at 0.
std::size_t FileNameStart(const std::string& fileName) {
    try {
        const std::string name = Utf8FromPath(PathFromUtf8(fileName).filename());
        if (name.size() <= fileName.size() && fileName.ends_with(name))
            return fileName.size() - name.size();
    } catch (const std::exception&) {
        // Not UTF-8: the system cannot open the name either; the last slash will do.
    }
    const std::size_t separator = fileName.find_last_of('/');
    return separator == std::string::npos ? 0 : separator + 1;
}

// The part every temporary name for fileName begins with: fileName, its file name part cut
// (at a character boundary) to kMaxStemBytes, then the tag.
std::string TemporaryPrefix(const std::string& fileName) {
    const std::size_t nameStart = FileNameStart(fileName);
    std::size_t end = fileName.size();
    if (end - nameStart > kMaxStemBytes) {
        end = nameStart + kMaxStemBytes;
        // UTF-8 continuation bytes are 10xxxxxx.
        while (end > nameStart && (static_cast<unsigned char>(fileName[end]) & 0xC0u) == 0x80u)
            --end;
    }
    return fileName.substr(0, end) + std::string(kTemporaryTag);
}

std::string NewTemporaryName(const std::string& fileName) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device random;
    std::uint32_t value = random();
    std::string name = TemporaryPrefix(fileName) + std::to_string(detail::CurrentProcessId()) + '-';
    for (std::size_t digit = 0; digit < kRandomDigits; ++digit, value >>= 4)
        name += kHex[value & 0xFu];
    name += kTemporaryExtension;
    return name;
}

// The process id in the rest of a temporary name after its prefix ("<id>-<8 hex>.tmp"),
// or -1 when it is not one of ours.
std::int64_t ProcessIdOf(std::string_view rest) {
    std::int64_t id = 0;
    std::size_t at = 0;
    while (at < rest.size() && at < 10 && rest[at] >= '0' && rest[at] <= '9')
        id = id * 10 + (rest[at++] - '0');
    if (at == 0 || at >= rest.size() || rest[at] != '-') return -1;
    const std::string_view tail = rest.substr(at + 1);
    if (tail.size() != kRandomDigits + kTemporaryExtension.size() ||
        !tail.ends_with(kTemporaryExtension))
        return -1;
    for (std::size_t i = 0; i < kRandomDigits; ++i) {
        const char c = tail[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return -1;
    }
    return id;
}

// The leftover names one listing of a folder found, by the prefix of the target they were
// written for ("photo_a.bmp.parcellon-"). Each folder is listed once per process: listing it
// for every write made a write's cost grow with the folder (a cut into a folder of 200,000
// files, or frames writing 20,000 files, spent nearly all its time listing). A leftover that
// appears after the listing is left to the next process that writes there.
struct TLeftoverIndex {
    std::mutex Lock;
    std::map<std::string, std::map<std::string, std::vector<std::filesystem::path>>> Folders;
};

TLeftoverIndex& LeftoverIndex() {
    static TLeftoverIndex index;
    return index;
}

// Every name of ours in folder, by the prefix of its target.
std::map<std::string, std::vector<std::filesystem::path>> ListLeftovers(
    const std::filesystem::path& folder) {
    std::map<std::string, std::vector<std::filesystem::path>> found;
    // The tag in the system's own characters (it is ASCII), so the many names that are not
    // ours are passed over without a conversion.
    using TNativeString = std::filesystem::path::string_type;
    const TNativeString nativeTag(kTemporaryTag.begin(), kTemporaryTag.end());
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
        if (entries->path().native().find(nativeTag) == TNativeString::npos) continue;
        std::string name;
        try {
            name = Utf8FromPath(entries->path().filename());
        } catch (const std::exception&) {
            continue;
        }
        const std::size_t tag = name.rfind(kTemporaryTag);
        if (tag == std::string::npos) continue;
        const std::size_t restStart = tag + kTemporaryTag.size();
        if (ProcessIdOf(std::string_view(name).substr(restStart)) < 0) continue;
        found[name.substr(0, restStart)].push_back(entries->path());
    }
    return found;
}

// Removes what runs that were killed outright left of their temporary files for fileName: a
// name of ours whose process is gone and whose lock nobody holds. Both must hold: the id
// alone could belong to a writer in another process namespace or on another machine sharing
// the folder, which the lock shows alive; the lock alone is not yet taken in the moment
// between a writer creating its file and locking it, while the id shows the writer alive.
// An id reused by a new process keeps the file until that one is gone too.
void RemoveLeftoversOf(const std::string& fileName) {
    const std::string prefix = TemporaryPrefix(fileName);
    const std::filesystem::path prefixPath = PathFromUtf8(prefix);
    std::filesystem::path folder = prefixPath.parent_path();
    if (folder.empty()) folder = ".";
    const std::string namePrefix = Utf8FromPath(prefixPath.filename());
    const std::int64_t ownId = detail::CurrentProcessId();
    TLeftoverIndex& index = LeftoverIndex();
    const std::lock_guard lock(index.Lock);
    auto [known, isNew] = index.Folders.try_emplace(Utf8FromPath(folder));
    if (isNew) known->second = ListLeftovers(folder);
    const auto candidates = known->second.find(namePrefix);
    if (candidates == known->second.end()) return;
    std::vector<std::filesystem::path>& names = candidates->second;
    std::erase_if(names, [&](const std::filesystem::path& path) {
        const std::string name = Utf8FromPath(path.filename());
        const std::int64_t id = ProcessIdOf(std::string_view(name).substr(namePrefix.size()));
        std::error_code statusError;
        const std::filesystem::file_status status =
            std::filesystem::symlink_status(path, statusError);
        // Gone already, or no longer a file: nothing to look at again.
        if (statusError || !std::filesystem::exists(status)) return true;
        if (!std::filesystem::is_regular_file(status)) return false;
        if (id < 0 || id == ownId || !detail::ProcessIsGone(id)) return false;
        detail::TNativeFile file = detail::TNativeFile::OpenExisting(Utf8FromPath(path));
        if (!file.TryLock()) return false;
        std::error_code ignored;
        return std::filesystem::remove(path, ignored);
    });
}

std::string FolderOf(const std::string& fileName) {
    const std::filesystem::path folder = PathFromUtf8(fileName).parent_path();
    return folder.empty() ? std::string(".") : Utf8FromPath(folder);
}

// The file a link points to, so the link stays and its file is replaced (as writing through
// the link would); the name itself when it is no link or leads nowhere.
std::string ResolvedTarget(const std::string& fileName) {
    const std::filesystem::path path = PathFromUtf8(fileName);
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return fileName;
    const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    return ec ? fileName : Utf8FromPath(resolved);
}

// An existing file that is neither a plain file nor a folder.
bool IsSpecialFile(const std::string& fileName) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(PathFromUtf8(fileName), ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

// What a derived name holds that the program must not write through or into: a device, a
// pipe or a socket (a link is looked at itself, not followed).
bool IsSpecialEntry(const std::string& fileName) {
    std::error_code ec;
    const std::filesystem::file_status status =
        std::filesystem::symlink_status(PathFromUtf8(fileName), ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status) && !std::filesystem::is_symlink(status);
}

[[noreturn]] void ThrowCreateError(const std::string& fileName) {
    throw EFCreateError(FormatMessage(PlatformMessages::kFCreateError, fileName));
}

}  // namespace

TTemporaryFile::TTemporaryFile(std::string fileName, const TFileStreamFactory& createFile,
                               TTargetKind kind)
    : FFileName(std::move(fileName)),
      FTargetName(kind == TTargetKind::Derived ? FFileName : ResolvedTarget(FFileName)) {
    // A read-only file is refused as writing over it would be, not silently replaced.
    if (!detail::MayReplace(FTargetName)) ThrowCreateError(FFileName);
    // A pipe planted at a derived name would block the write until someone reads it.
    if (kind == TTargetKind::Derived && IsSpecialEntry(FTargetName)) ThrowCreateError(FFileName);
    if (kind == TTargetKind::Chosen && IsSpecialFile(FTargetName)) {
        // A device or a pipe (/dev/null, /dev/stdout) is written to as it is: replacing it
        // would put a plain file in its place, and there is nothing to keep intact.
        FDirect = true;
    } else {
        // A folder without write bits is refused as a read-only file is, for root too.
        if (!detail::MayCreateIn(FolderOf(FTargetName))) ThrowCreateError(FFileName);
        RemoveLeftoversOf(FTargetName);
        // A factory opens files by name, so it always gets a named one.
        if (!createFile) FFile = detail::TNativeFile::CreateUnnamed(FolderOf(FTargetName));
        if (!FFile.IsOpen()) CreateNamed();
    }
    const std::string& streamName = !FTemporaryName.empty() ? FTemporaryName : FTargetName;
    try {
        if (createFile)
            FStream = createFile(streamName);
        else if (FDirect)
            FStream = std::make_unique<TFileStream>(streamName, TFileMode::fmCreate);
        else
            FStream = FFile.OpenStream(streamName);
    } catch (const EFCreateError&) {
        // No destructor runs for an object whose constructor failed.
        Discard();
        // The user asked for the target, not for our temporary name.
        ThrowCreateError(FFileName);
    } catch (...) {
        Discard();
        throw;
    }
}

void TTemporaryFile::CreateNamed() {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = NewTemporaryName(FTargetName);
        // In the table before the file exists, so no signal finds a file missing from it.
        const int slot = RegisterInFlight(name);
        bool nameTaken = false;
        FFile = detail::TNativeFile::CreateNamed(name, nameTaken);
        if (FFile.IsOpen()) {
            FTemporaryName = name;
            FRegistration = slot;
            return;
        }
        UnregisterInFlight(slot);
        if (!nameTaken) break;
    }
    ThrowCreateError(FFileName);
}

TTemporaryFile::~TTemporaryFile() { Discard(); }

void TTemporaryFile::Discard() noexcept {
    // Closed first: an open file cannot be removed everywhere.
    FStream.reset();
    if (!FCommitted && !FTemporaryName.empty()) {
        std::error_code ignored;
        std::filesystem::remove(PathFromUtf8(FTemporaryName), ignored);
    }
    FFile.Close();
    UnregisterInFlight(std::exchange(FRegistration, -1));
}

void TTemporaryFile::Write(const std::function<void(TStream&)>& write) {
    try {
        write(*FStream);
    } catch (const EWriteError& e) {
        if (!e.FileName().empty()) throw;
        throw EWriteError(e.what(), FFileName);
    }
}

void TTemporaryFile::Finish() {
    if (FFinished) return;
    try {
        FStream->Flush();
        // Before the sync, so the attributes reach the disk with the bytes.
        FFile.TakeAttributesOf(FTargetName);
        FStream->Sync();
    } catch (const EWriteError& e) {
        throw EWriteError(e.what(), FFileName);
    }
    FStream.reset();
    FFinished = true;
}

void TTemporaryFile::Commit(TFolderSync folderSync) {
    Finish();
    if (FDirect) {
        FCommitted = true;
        return;
    }
    if (FTemporaryName.empty()) {
        // A file without a name takes the target's name directly when there is none yet...
        const detail::TLinkResult linked = FFile.LinkAs(FTargetName);
        if (linked == detail::TLinkResult::Failed) ThrowCreateError(FFileName);
        if (linked == detail::TLinkResult::NameTaken) {
            // ...and replaces an existing file through a name of its own, renamed over it.
            for (int attempt = 0; FTemporaryName.empty(); ++attempt) {
                if (attempt == 16) ThrowCreateError(FFileName);
                const std::string name = NewTemporaryName(FTargetName);
                const int slot = RegisterInFlight(name);
                const detail::TLinkResult named = FFile.LinkAs(name);
                if (named == detail::TLinkResult::Linked) {
                    FTemporaryName = name;
                    FRegistration = slot;
                } else {
                    UnregisterInFlight(slot);
                    if (named == detail::TLinkResult::Failed) ThrowCreateError(FFileName);
                }
            }
        }
    }
    // Fails when the target is a folder or cannot be replaced; the old file stays as it was.
    if (!FTemporaryName.empty() && !detail::ReplaceFileName(FTemporaryName, FTargetName))
        ThrowCreateError(FFileName);
    FCommitted = true;
    FFile.Close();
    UnregisterInFlight(std::exchange(FRegistration, -1));
    if (folderSync == TFolderSync::Now) SyncFolder();
}

void TTemporaryFile::SyncFolder() const {
    // A file written to directly has no entry of its own to sync.
    if (!FDirect) detail::SyncFolder(FolderOf(FTargetName));
}

void WriteFileReplacing(const std::string& fileName, const std::function<void(TStream&)>& write,
                        const TFileStreamFactory& createFile, TTargetKind kind) {
    TTemporaryFile temporary(fileName, createFile, kind);
    temporary.Write(write);
    temporary.Commit();
}

void InstallTemporaryFileCleanup() { detail::InstallTerminationHandler(RemoveFilesInFlight); }
