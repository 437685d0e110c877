// Tests of the tests' temporary folders: each is new and empty, never one that already exists,
// and goes with everything in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

bool IsEmptyFolder(const fs::path& folder) {
    return fs::is_directory(folder) && fs::directory_iterator(folder) == fs::directory_iterator();
}

// Threads of one process (and, through the system's own check, processes) never get the
// same folder.
TEST(TempDirTest, FoldersMadeAtOnceAreAllNewAndDistinct) {
    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    std::vector<std::vector<std::unique_ptr<TempDir>>> made(kThreads);
    std::vector<std::thread> threads;
    for (auto& mine : made)
        threads.emplace_back([&mine] {
            for (int i = 0; i < kEach; ++i) mine.push_back(std::make_unique<TempDir>());
        });
    for (std::thread& thread : threads) thread.join();
    std::set<fs::path> paths;
    for (const auto& mine : made)
        for (const auto& dir : mine) {
            EXPECT_TRUE(IsEmptyFolder(dir->Path())) << dir->Path();
            paths.insert(dir->Path());
        }
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(TempDirTest, TheFolderGoesWithWhatIsInIt) {
    fs::path kept;
    {
        TempDir dir;
        kept = dir.Path();
        fs::create_directory(dir.Path() / "inner");
        std::ofstream(dir.Path() / "inner" / "file") << "x";
        // Windows removes no read-only file, and no one but root a file in a read-only folder.
        std::ofstream(dir.Path() / "inner" / "read-only") << "x";
        fs::permissions(dir.Path() / "inner" / "read-only", fs::perms::owner_read,
                        fs::perm_options::replace);
        fs::permissions(dir.Path() / "inner", fs::perms::owner_read | fs::perms::owner_exec,
                        fs::perm_options::replace);
        fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec,
                        fs::perm_options::replace);
    }
    EXPECT_FALSE(fs::exists(kept));
}

#ifdef _WIN32
// Names come from the process id and a counter; a dead process with the same id may have left
// the next names behind, and those must be passed over, not shared.
TEST(TempDirTest, ALeftOverFolderOfTheNextNameIsNotTaken) {
    TempDir first;
    const std::string name = first.Path().filename().string();
    const std::string stem = name.substr(0, name.rfind('-') + 1);
    const unsigned next = static_cast<unsigned>(std::stoul(name.substr(stem.size()))) + 1;
    std::vector<fs::path> leftovers;
    for (unsigned i = next; i < next + 3; ++i) {
        leftovers.push_back(first.Path().parent_path() / (stem + std::to_string(i)));
        fs::create_directory(leftovers.back());
        std::ofstream(leftovers.back() / "left over") << "x";
    }
    {
        TempDir second;
        EXPECT_TRUE(IsEmptyFolder(second.Path()));
        EXPECT_EQ(second.Path().filename().string(), stem + std::to_string(next + 3));
    }
    for (const fs::path& leftover : leftovers) {
        EXPECT_TRUE(fs::exists(leftover / "left over")) << leftover;
        fs::remove_all(leftover);
    }
}
#endif

}  // namespace
