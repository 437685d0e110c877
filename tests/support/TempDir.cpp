// Temporary folders for tests.
#include "tests/support/TempDir.h"

#include <atomic>
#include <chrono>
#include <system_error>

#include "platform/io/FileNames.h"

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    FPath = std::filesystem::temp_directory_path() /
            ("parcellon-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(FPath);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may have made the folder read-only; make it writable again before removing.
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(FPath, ec);
}

std::string TempDir::File(const std::string& name) const { return Utf8FromPath(FPath / name); }
