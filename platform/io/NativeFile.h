// The operating system's side of the safe file replace: files without a name, locks, renames,
// permission bits, process liveness and termination signals. One implementation per system
// (NativeFilePosix.cpp, NativeFileWindows.cpp); the moves and destructor are in NativeFile.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/io/Stream.h"

namespace detail {

/// What giving a file without a name its name came to.
enum class TLinkResult { Linked, NameTaken, Failed };

/// An open file of the operating system, owned: closed by the destructor. Move-only.
class TNativeFile {
  public:
    TNativeFile() noexcept = default;
    TNativeFile(TNativeFile&& other) noexcept;
    TNativeFile& operator=(TNativeFile&& other) noexcept;
    TNativeFile(const TNativeFile&) = delete;
    TNativeFile& operator=(const TNativeFile&) = delete;
    ~TNativeFile();

    /// A new empty file without a name in folder, locked, with the default permission bits; a
    /// closed file when the system or the folder's file system cannot make one.
    [[nodiscard]] static TNativeFile CreateUnnamed(const std::string& folder) noexcept;
    /// Creates fileName, which must not exist yet, locked, with the default permission bits;
    /// a closed file when that fails. nameTaken tells whether it failed for an existing name.
    [[nodiscard]] static TNativeFile CreateNamed(const std::string& fileName,
                                                 bool& nameTaken) noexcept;
    /// Opens an existing file to test its lock; a closed file when it cannot be opened.
    [[nodiscard]] static TNativeFile OpenExisting(const std::string& fileName) noexcept;

    [[nodiscard]] bool IsOpen() const noexcept;
    /// Closes the file now (and so gives up its lock).
    void Close() noexcept;
    /// Takes the file's lock without waiting; false when another open file holds it. The
    /// lock lasts while this file is open, and goes with the process that holds it.
    [[nodiscard]] bool TryLock() noexcept;
    /// A stream writing at the start of this file, through a handle of its own; name is the
    /// name its messages use. Throws EFCreateError naming name when no stream can be opened.
    [[nodiscard]] std::unique_ptr<TFileStream> OpenStream(const std::string& name) const;
    /// Gives this file the permission bits of the file target, and its owner and group where
    /// this process may (group bits are dropped when the group cannot be kept, so no other
    /// group gains access). Nothing happens when target does not exist or is no plain file (a
    /// link is not followed: a planted one gives nothing of its target away).
    void TakeAttributesOf(const std::string& target) const noexcept;
    /// Gives a file without a name the name fileName; NameTaken when a file of that name
    /// exists (which is left as it is).
    [[nodiscard]] TLinkResult LinkAs(const std::string& fileName) const noexcept;

  private:
    explicit TNativeFile(std::intptr_t handle) noexcept : FHandle(handle) {}
    std::intptr_t FHandle = -1;
};

/// Puts the file from in place of the file to in one step (an existing to is replaced);
/// false when the system refuses.
[[nodiscard]] bool ReplaceFileName(const std::string& from, const std::string& to) noexcept;
/// Makes the entries of folder durable (after a rename); does nothing where the system
/// cannot.
void SyncFolder(const std::string& folder) noexcept;
/// False when target exists and may not be written to: a file without any write bit (for
/// every user, root too, as the file's bits say rather than what the system would let this
/// process do), or one this process is denied. A link is judged by itself, not followed.
[[nodiscard]] bool MayReplace(const std::string& target) noexcept;
/// False when folder is a folder without any write bit: its owner wants no new files there,
/// which holds for root too. Always true where folders carry no such bits (Windows).
[[nodiscard]] bool MayCreateIn(const std::string& folder) noexcept;
/// This process's id.
[[nodiscard]] std::int64_t CurrentProcessId() noexcept;
/// True only when no process of that id runs on this system; false when it runs, or when
/// that cannot be told.
[[nodiscard]] bool ProcessIsGone(std::int64_t processId) noexcept;
/// Removes the file of that name. Safe to call from a signal handler.
void RemoveFileNow(const char* fileName) noexcept;
/// Has onSignal run when the program is asked to stop (an interrupt, a termination or a
/// hang-up); the program then ends as that signal would have ended it. onSignal may only do
/// what a signal handler may. Signals the program was told to ignore stay ignored.
void InstallTerminationHandler(void (*onSignal)() noexcept);

}  // namespace detail
