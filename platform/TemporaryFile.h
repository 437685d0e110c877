// The safe file replace: a file is written under a temporary name beside its target and put in
// place only once complete, so a failure never leaves a truncated file where an intact one
// stood.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/Stream.h"

/// Creates (or truncates) a file for writing. Tests substitute streams that fail part-way.
using TFileStreamFactory = std::function<std::unique_ptr<TFileStream>(const std::string& fileName)>;

/// A temporary file that is removed unless it was committed: closes its stream first, since
/// an open file cannot be removed everywhere.
class TTemporaryFile {
  public:
    TTemporaryFile(std::filesystem::path path, std::unique_ptr<TFileStream> stream)
        : FPath(std::move(path)), FStream(std::move(stream)) {}
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    ~TTemporaryFile();

    [[nodiscard]] TFileStream& Stream() { return *FStream; }
    void Close() noexcept { FStream.reset(); }
    void Commit() noexcept { FCommitted = true; }

  private:
    std::filesystem::path FPath;
    std::unique_ptr<TFileStream> FStream;
    bool FCommitted = false;
};

/// Writes a file through a temporary file in the same folder that is renamed over fileName
/// only once write has finished and the bytes are flushed, so a failure never leaves a
/// truncated file where an intact one stood; the temporary file is removed on failure.
/// createFile opens the temporary file; empty means a TFileStream created with fmCreate.
/// Throws EFCreateError naming fileName when the file cannot be created or put in place, and
/// passes on what write and the flush throw (EWriteError for a short write).
void WriteFileReplacing(const std::string& fileName, const std::function<void(TStream&)>& write,
                        const TFileStreamFactory& createFile = {});
