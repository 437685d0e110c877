// Temporary folders for tests, each one made new by the system so that no two test processes
// (ctest runs many at once) can share one.
#include "tests/support/TempDir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

#include <atomic>
#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/io/FileNames.h"

namespace {

#ifdef _WIN32
// No mkdtemp here: the process id sets this process's names apart from every running one,
// and CreateDirectoryW fails on an existing folder (a dead process's, whose id came back),
// so a name is only taken once the system really made the folder.
std::filesystem::path MakeUniqueFolder() {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    const std::string stem = "parcellon-test-" + std::to_string(GetCurrentProcessId()) + "-";
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const std::filesystem::path folder = base / (stem + std::to_string(counter++));
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS)
            throw std::system_error(static_cast<int>(error), std::system_category(),
                                    "cannot make the folder " + Utf8FromPath(folder));
    }
    throw std::system_error(static_cast<int>(ERROR_ALREADY_EXISTS), std::system_category(),
                            "no free temporary folder name in " + Utf8FromPath(base));
}
#else
// mkdtemp picks the name and makes the folder in one step, failing rather than reusing one.
std::filesystem::path MakeUniqueFolder() {
    const std::string pattern =
        (std::filesystem::temp_directory_path() / "parcellon-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(),
                                "cannot make the folder " + pattern);
    return std::filesystem::path(name.data());
}
#endif

}  // namespace

TempDir::TempDir() : FPath(MakeUniqueFolder()) {}

TempDir::~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Tests may have made the folder read-only; make it writable again before removing.
    fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(FPath, ec);
    if (!ec) return;
    // Read-only files (which Windows will not remove) or folders inside: everything made
    // writable, then once more. Links are passed over, so that no target outside is touched.
    for (auto it = fs::recursive_directory_iterator(FPath, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (!it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(FPath, ec);
}

std::string TempDir::File(const std::string& name) const { return Utf8FromPath(FPath / name); }
