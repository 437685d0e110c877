// The safe file replace on Windows: what the replaced file's attributes become, and the files
// Windows does not let us replace.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/io/FileNames.h"
#include "platform/io/Stream.h"
#include "platform/io/TemporaryFile.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void WriteBytes(const std::string& fileName, const Bytes& bytes) {
    WriteFileReplacing(fileName, [&](TStream& stream) {
        stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    });
}

DWORD Attributes(const std::string& fileName) {
    return GetFileAttributesW(PathFromUtf8(fileName).c_str());
}

std::size_t FilesIn(const TempDir& dir) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++count;
    return count;
}

TEST(TemporaryFileWindowsTest, ReplacedFileKeepsItsAttributes) {
    struct Case {
        const char* name;
        DWORD before;
    };
    const Case cases[] = {
        {"Hidden", FILE_ATTRIBUTE_HIDDEN},
        {"HiddenSystemArchive",
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
        {"NotIndexed", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string fileName = dir.File("Bäume_01_a.bmp");
        WriteFileBytes(PathFromUtf8(fileName), {1, 2, 3});
        ASSERT_NE(SetFileAttributesW(PathFromUtf8(fileName).c_str(), c.before), 0);
        // Not every file system keeps each attribute (Wine's keeps no "not indexed").
        if ((Attributes(fileName) & c.before) != c.before) continue;
        WriteBytes(fileName, {4, 5});
        EXPECT_EQ(ReadFileBytes(PathFromUtf8(fileName)), (Bytes{4, 5}));
        EXPECT_EQ(Attributes(fileName) & c.before, c.before);
        EXPECT_EQ(FilesIn(dir), 1U) << "no temporary file stays";
    }
}

TEST(TemporaryFileWindowsTest, NewFileIsAPlainOne) {
    TempDir dir;
    const std::string fileName = dir.File("photo_a.gif");
    WriteBytes(fileName, {7});
    EXPECT_EQ(Attributes(fileName) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_TEMPORARY),
              0U);
    EXPECT_EQ(ReadFileBytes(PathFromUtf8(fileName)), (Bytes{7}));
}

// Windows refuses to replace a read-only file, and one that another program holds open
// without letting others remove it; both stay as they were, and no temporary file stays.
TEST(TemporaryFileWindowsTest, FilesWindowsKeepsAreNotReplaced) {
    TempDir dir;
    const std::string readOnly = dir.File("read-only.bmp");
    WriteFileBytes(PathFromUtf8(readOnly), {1});
    ASSERT_NE(SetFileAttributesW(PathFromUtf8(readOnly).c_str(), FILE_ATTRIBUTE_READONLY), 0);
    EXPECT_THROW_MSG(WriteBytes(readOnly, {2}), EFCreateError,
                     "Datei " + readOnly + " kann nicht erstellt werden");
    EXPECT_EQ(ReadFileBytes(PathFromUtf8(readOnly)), (Bytes{1}));
    SetFileAttributesW(PathFromUtf8(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);

    const std::string held = dir.File("held.bmp");
    WriteFileBytes(PathFromUtf8(held), {3});
    const HANDLE holder = CreateFileW(PathFromUtf8(held).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_THROW_MSG(WriteBytes(held, {4}), EFCreateError,
                     "Datei " + held + " kann nicht erstellt werden");
    CloseHandle(holder);
    EXPECT_EQ(ReadFileBytes(PathFromUtf8(held)), (Bytes{3}));
    EXPECT_EQ(FilesIn(dir), 2U);
}

// A leftover beside the target is removed only once the process named in it has ended: a
// child that is alive (suspended) keeps its file, and the next write after its end removes it.
TEST(TemporaryFileWindowsTest, ALiveProcessKeepsItsFileUntilItEnds) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH), 0U);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_NE(CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                             nullptr, nullptr, &startup, &child),
              0);
    CloseHandle(child.hThread);
    TempDir dir;
    const std::string target = dir.File("photo_a.bmp");
    const std::string leftover =
        dir.File("photo_a.bmp.parcellon-" + std::to_string(child.dwProcessId) + "-0badc0de.tmp");
    WriteFileBytes(PathFromUtf8(leftover), {1});
    WriteBytes(target, {2});
    EXPECT_EQ(FilesIn(dir), 2U) << "the live child's file stays";
    TerminateProcess(child.hProcess, 0);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hProcess);
    WriteBytes(target, {3});
    EXPECT_EQ(FilesIn(dir), 1U) << "the ended child's file goes";
    EXPECT_EQ(ReadFileBytes(PathFromUtf8(target)), (Bytes{3}));
}

}  // namespace
