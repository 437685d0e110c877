// The safe file replace on systems this platform knows no calls of: the standard library
// alone. Files always have a name, nothing reaches the disk sooner than the system decides,
// a dead run's leftovers are kept (no process can be told dead), and signals are not caught.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/NativeFile.h"

namespace detail {

TNativeFile::TNativeFile(TNativeFile&& other) noexcept : FHandle(other.FHandle) {
    other.FHandle = -1;
}

TNativeFile& TNativeFile::operator=(TNativeFile&& other) noexcept {
    FHandle = other.FHandle;
    other.FHandle = -1;
    return *this;
}

TNativeFile::~TNativeFile() = default;

TNativeFile TNativeFile::CreateUnnamed(const std::string&) noexcept { return {}; }

TNativeFile TNativeFile::CreateNamed(const std::string& fileName, bool& nameTaken) noexcept {
    std::error_code ec;
    nameTaken = std::filesystem::exists(PathFromUtf8(fileName), ec);
    if (nameTaken) return {};
    // "x": the C library's exclusive creation; the file is opened again by name to be written.
    std::FILE* file = std::fopen(fileName.c_str(), "wbx");
    if (file == nullptr) return {};
    std::fclose(file);
    return TNativeFile(0);
}

TNativeFile TNativeFile::OpenExisting(const std::string&) noexcept { return {}; }

bool TNativeFile::IsOpen() const noexcept { return FHandle >= 0; }

void TNativeFile::Close() noexcept { FHandle = -1; }

bool TNativeFile::TryLock() noexcept { return false; }

std::unique_ptr<TFileStream> TNativeFile::OpenStream(const std::string& name) const {
    return std::make_unique<TFileStream>(name, TFileMode::fmCreate);
}

void TNativeFile::TakeAttributesOf(const std::string&) const noexcept {}

TLinkResult TNativeFile::LinkAs(const std::string&) const noexcept { return TLinkResult::Failed; }

bool ReplaceFileName(const std::string& from, const std::string& to) noexcept {
    std::error_code ec;
    std::filesystem::rename(PathFromUtf8(from), PathFromUtf8(to), ec);
    return !ec;
}

void SyncFolder(const std::string&) noexcept {}

bool MayReplace(const std::string&) noexcept { return true; }

std::int64_t CurrentProcessId() noexcept { return 0; }

bool ProcessIsGone(std::int64_t) noexcept { return false; }

void RemoveFileNow(const char* fileName) noexcept { std::remove(fileName); }

void InstallTerminationHandler(void (*)() noexcept) {}

}  // namespace detail
