// The safe file replace: a file is written as a temporary file beside its target and put in
// place only once complete and on the disk, so a failure or a crash never leaves a truncated
// file where an intact one stood, and no temporary file outlives its run.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/io/NativeFile.h"
#include "platform/io/Stream.h"

/// Creates (or truncates) a file for writing. Tests substitute streams that fail part-way.
using TFileStreamFactory = std::function<std::unique_ptr<TFileStream>(const std::string& fileName)>;

/// Who chose a file name, which decides what the safe replace does with what it finds there.
enum class TTargetKind {
    /// A name the user typed (convert's OUTPUT): a link leads to the file that is replaced, and
    /// a device or pipe is written to as it is (/dev/stdout, a pipe to another program).
    Chosen,
    /// A name the program derived from a picture's (the sections of cut and Save, frames'
    /// files), in a folder someone else may control: a link there is itself replaced by the
    /// new file and its target left alone, and a device, pipe or socket is refused at once, so
    /// a planted name can neither redirect the write nor block it.
    Derived,
};

/// Whether Commit has the folder's entry reach the disk itself, or leaves it to SyncFolder.
enum class TFolderSync {
    Now,
    /// For several files put in place one after another in one folder: the caller calls
    /// SyncFolder once after the last, and only then counts them as on the disk.
    Deferred,
};

/// A file being written that will replace fileName once committed, and is removed otherwise.
///
/// Where the system can (Linux, on most file systems) the file has no name until Commit, so
/// not even a killed run leaves it behind. Elsewhere it is named
/// "<fileName>.parcellon-<process id>-<8 hex digits>.tmp" beside fileName; such a name is
/// removed by the destructor, by the handler InstallTemporaryFileCleanup installs when the
/// program is interrupted or terminated, and, after a run that was killed outright, by the
/// next TTemporaryFile for the same fileName once that process is gone and its lock is free
/// (a process lists each folder once for such names, so a write costs the same in a folder of
/// millions of files; a leftover made there later is left to the next process).
/// The committed file keeps the permission bits (and, where allowed, owner and group) of the
/// file it replaces; a new file gets the system's default (the umask applies). For a chosen
/// name that is a link, the file it leads to is replaced and the link kept; a device or pipe
/// (not a plain file, not a folder) is written to directly, since it cannot be replaced. A
/// derived name is treated as TTargetKind::Derived says. A file without any write bit is
/// never replaced, whoever runs the program (root included).
class TTemporaryFile {
  public:
    /// Creates the temporary file for fileName, first removing the leftovers of dead runs.
    /// createFile, when given, opens the (then always named) temporary file for writing.
    /// Throws EFCreateError naming fileName when it cannot be created, when fileName exists
    /// and may not be written to (a read-only file is not replaced), or when a derived name is
    /// a device, pipe or socket.
    explicit TTemporaryFile(std::string fileName, const TFileStreamFactory& createFile = {},
                            TTargetKind kind = TTargetKind::Chosen);
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    ~TTemporaryFile();

    /// Runs write on the stream; an EWriteError leaving it is raised again naming fileName.
    void Write(const std::function<void(TStream&)>& write);
    /// Flushes the stream, gives the file the attributes of the file it replaces, and has the
    /// bytes reach the disk; the stream is closed. Throws EWriteError naming fileName.
    void Finish();
    /// Puts the file in place of fileName in one step (finishing it first if needed), then
    /// has the folder's entry reach the disk (unless folderSync defers that). Throws
    /// EFCreateError naming fileName when it cannot be put in place; the old file then stays
    /// as it was.
    void Commit(TFolderSync folderSync = TFolderSync::Now);
    /// Has the entries of the folder the file is put in reach the disk, as Commit does last:
    /// one call serves every file committed there before it with TFolderSync::Deferred.
    void SyncFolder() const;

    [[nodiscard]] TFileStream& Stream() { return *FStream; }
    [[nodiscard]] const std::string& FileName() const noexcept { return FFileName; }
    /// The temporary file's name, or empty while it has none.
    [[nodiscard]] const std::string& TemporaryName() const noexcept { return FTemporaryName; }

  private:
    void CreateNamed();
    /// Closes the file and removes it unless it was committed.
    void Discard() noexcept;

    std::string FFileName;
    std::string FTargetName;
    std::string FTemporaryName;
    detail::TNativeFile FFile;
    std::unique_ptr<TFileStream> FStream;
    int FRegistration = -1;
    bool FDirect = false;
    bool FFinished = false;
    bool FCommitted = false;
};

/// Writes a file through a TTemporaryFile: write fills it, then it is finished and
/// committed. createFile opens the temporary file; empty means the system's own file.
/// Throws EFCreateError naming fileName when the file cannot be created or put in place,
/// and EWriteError naming fileName when write or the flush fail for want of room or a
/// device's refusal; other errors of write pass unchanged. Nothing of the temporary file
/// stays on any failure. kind says who chose fileName (see TTargetKind).
void WriteFileReplacing(const std::string& fileName, const std::function<void(TStream&)>& write,
                        const TFileStreamFactory& createFile = {},
                        TTargetKind kind = TTargetKind::Chosen);

/// Removes the named temporary files still being written when the program is interrupted,
/// terminated or hung up on, then lets the signal end the program as it would have. The
/// files in flight are kept in one fixed table that the handler reads without locks or
/// allocation. Call once, early, in a program that should clean up after itself (the
/// command line does; the window leaves it to the next write).
void InstallTemporaryFileCleanup();
