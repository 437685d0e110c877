// Tests of the safe file replace on real files: what it keeps of the file it replaces, what
// it leaves behind after failures, signals and killed runs, and how it names failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "platform/core/Exceptions.h"
#include "platform/io/FileNames.h"
#include "platform/io/NativeFile.h"
#include "platform/io/Stream.h"
#include "platform/io/TemporaryFile.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/FullDiskFileStream.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace {

namespace fs = std::filesystem;

// The two ways a temporary file is made: the system's own (without a name where the system
// has such files) and a named one opened by a factory, as the tests of failures use.
struct WayCase {
    const char* name;
    bool named;
};

TFileStreamFactory FactoryFor(const WayCase& way) {
    if (!way.named) return {};
    return [](const std::string& fileName) {
        return std::make_unique<TFileStream>(fileName, TFileMode::fmCreate);
    };
}

std::string WayName(const testing::TestParamInfo<WayCase>& info) { return info.param.name; }

const auto kWays = testing::Values(WayCase{"SystemFile", false}, WayCase{"NamedFile", true});

std::vector<std::string> FolderContents(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(Utf8FromPath(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

void WriteText(TStream& stream, const std::string& text) {
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

class TemporaryFileTest : public testing::TestWithParam<WayCase> {};

TEST_P(TemporaryFileTest, NewFileGetsTheSystemsDefaultBits) {
    TempDir dir;
    // What the system gives any new file (the umask applied), made by the standard library.
    std::ofstream(dir.Path() / "reference") << "x";
    const std::string target = dir.File("photo_a.bmp");
    WriteFileReplacing(
        target, [](TStream& stream) { WriteText(stream, "new"); }, FactoryFor(GetParam()));
    EXPECT_EQ(fs::status(target).permissions(), fs::status(dir.Path() / "reference").permissions());
}

// Files committed one after another with the folder's sync deferred are each in place at
// once, new and replacing alike, and leave nothing else behind; one sync serves them all.
TEST_P(TemporaryFileTest, DeferredFolderSyncPutsEachFileInPlaceAtOnce) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "photo_b.bmp", Bytes("old"));
    std::vector<std::unique_ptr<TTemporaryFile>> files;
    for (const char* name : {"photo_a.bmp", "photo_b.bmp", "photo_c.bmp"}) {
        auto file = std::make_unique<TTemporaryFile>(dir.File(name), FactoryFor(GetParam()),
                                                     TTargetKind::Derived);
        file->Write([&](TStream& stream) { WriteText(stream, name); });
        file->Commit(TFolderSync::Deferred);
        EXPECT_EQ(ReadFileBytes(dir.Path() / name), Bytes(name));
        files.push_back(std::move(file));
    }
    files.back()->SyncFolder();
    files.clear();
    EXPECT_EQ(FolderContents(dir.Path()),
              (std::vector<std::string>{"photo_a.bmp", "photo_b.bmp", "photo_c.bmp"}));
}

TEST_P(TemporaryFileTest, ALinkKeepsLeadingToTheReplacedFile) {
    TempDir dir;
    const std::string real = dir.File("real.bmp");
    WriteFileBytes(real, Bytes("old"));
    std::error_code ec;
    fs::create_symlink("real.bmp", dir.Path() / "photo_a.bmp", ec);
    if (ec) GTEST_SKIP() << "no links here";
    WriteFileReplacing(
        dir.File("photo_a.bmp"), [](TStream& stream) { WriteText(stream, "new"); },
        FactoryFor(GetParam()));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.Path() / "photo_a.bmp")));
    EXPECT_EQ(ReadFileBytes(real), Bytes("new"));
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"photo_a.bmp", "real.bmp"}));
}

#ifndef _WIN32
// What someone else may have put at a name the program derived (a section, a frame): a link is
// replaced itself and its target left alone, a pipe, device or socket is refused at once (a
// pipe would block the write forever). The same things at a name the user chose keep being
// followed or written to.
struct PlantedCase {
    const char* name;
    TTargetKind kind;
    // What sits at photo_a.bmp: "link" (to outside.bmp), "fifo", "socket" or "device"
    // (/dev/null itself as the target).
    std::string planted;
    bool refused;
};

class TemporaryFilePlantedTest : public testing::TestWithParam<PlantedCase> {};

// A socket bound to path, kept open by the returned descriptor.
int BindSocket(const std::string& path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (descriptor < 0 || path.size() >= sizeof address.sun_path) return -1;
    std::copy(path.begin(), path.end(), address.sun_path);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

TEST_P(TemporaryFilePlantedTest, NeverWritesThroughOrBlocks) {
    const PlantedCase& c = GetParam();
    TempDir dir;
    const std::string outside = dir.File("outside.bmp");
    WriteFileBytes(outside, Bytes("keep"));
    std::string target = dir.File("photo_a.bmp");
    int socket = -1;
    if (c.planted == "link") fs::create_symlink(outside, target);
    if (c.planted == "fifo") {
        ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    }
    if (c.planted == "socket") {
        socket = BindSocket(target);
        ASSERT_GE(socket, 0);
    }
    if (c.planted == "device") target = "/dev/null";
    const auto write = [&] {
        WriteFileReplacing(
            target, [](TStream& stream) { WriteText(stream, "new"); }, {}, c.kind);
    };
    if (c.refused) {
        EXPECT_THROW_MSG(write(), EFCreateError, "Datei " + target + " kann nicht erstellt werden");
    } else {
        write();
    }
    if (socket >= 0) ::close(socket);
    const fs::file_status status = fs::symlink_status(target);
    if (c.planted == "link") {
        // Derived: the link is gone and a file holds the new bytes; chosen: written through.
        EXPECT_EQ(fs::is_symlink(status), c.kind == TTargetKind::Chosen);
        EXPECT_EQ(ReadFileBytes(target), Bytes("new"));
        EXPECT_EQ(ReadFileBytes(outside), Bytes(c.kind == TTargetKind::Chosen ? "new" : "keep"));
    } else {
        EXPECT_FALSE(fs::is_regular_file(status)) << "the planted thing stays what it was";
        EXPECT_EQ(ReadFileBytes(outside), Bytes("keep"));
    }
    std::vector<std::string> expected{"outside.bmp"};
    if (c.planted != "device") expected.push_back("photo_a.bmp");
    EXPECT_EQ(FolderContents(dir.Path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, TemporaryFilePlantedTest,
    testing::Values(PlantedCase{"DerivedLink", TTargetKind::Derived, "link", false},
                    PlantedCase{"DerivedFifo", TTargetKind::Derived, "fifo", true},
                    PlantedCase{"DerivedSocket", TTargetKind::Derived, "socket", true},
                    PlantedCase{"DerivedDevice", TTargetKind::Derived, "device", true},
                    PlantedCase{"ChosenLink", TTargetKind::Chosen, "link", false},
                    PlantedCase{"ChosenDevice", TTargetKind::Chosen, "device", false}),
    [](const testing::TestParamInfo<PlantedCase>& param) { return std::string(param.param.name); });

// A planted link gives nothing of its target away either: the new file keeps the default
// bits, not those of what the link points at.
TEST(TemporaryFilePlantedLinkTest, TheNewFileTakesNothingFromTheLinksTarget) {
    TempDir dir;
    std::ofstream(dir.Path() / "reference") << "x";
    const std::string outside = dir.File("outside.bmp");
    WriteFileBytes(outside, Bytes("keep"));
    fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    const std::string target = dir.File("photo_a.bmp");
    fs::create_symlink(outside, target);
    WriteFileReplacing(
        target, [](TStream& stream) { WriteText(stream, "new"); }, {}, TTargetKind::Derived);
    EXPECT_EQ(fs::status(target).permissions(), fs::status(dir.Path() / "reference").permissions());
}
#endif

// A folder without write bits takes no new file, for root too.
TEST(TemporaryFileFailureTest, AReadOnlyFolderTakesNoFile) {
    TempDir dir;
    const std::string target = dir.File("photo_a.bmp");
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
#ifdef _WIN32
    GTEST_SKIP() << "Windows folders carry no write bits";
#endif
    EXPECT_THROW_MSG(WriteFileReplacing(target, [](TStream& stream) { WriteText(stream, "new"); }),
                     EFCreateError, "Datei " + target + " kann nicht erstellt werden");
    fs::permissions(dir.Path(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_TRUE(FolderContents(dir.Path()).empty());
}

// Leftovers are looked for once per folder: later writes there list nothing, however many
// files the folder holds, and still find the leftovers of their own target from that one
// listing.
TEST(TemporaryFileLeftoverTest, OneListingServesEveryTargetOfTheFolder) {
    TempDir dir;
    const std::string deadB = "photo_b.bmp.parcellon-2147483600-0badc0de.tmp";
    WriteFileBytes(dir.Path() / deadB, Bytes("left over"));
    WriteFileReplacing(dir.File("photo_a.bmp"), [](TStream& stream) { WriteText(stream, "a"); });
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"photo_a.bmp", deadB}));
    WriteFileReplacing(dir.File("photo_b.bmp"), [](TStream& stream) { WriteText(stream, "b"); });
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"photo_a.bmp", "photo_b.bmp"}));
}

TEST(TemporaryFileFailureTest, AWriteErrorNamesTheTargetAndLeavesItAsItWas) {
    TempDir dir;
    const std::string target = dir.File("photo_a.bmp");
    WriteFileBytes(target, Bytes("old"));
    try {
        WriteFileReplacing(
            target, [](TStream& stream) { WriteText(stream, std::string(5000, 'n')); },
            [](const std::string& fileName) {
                return std::make_unique<TFullDiskFileStream>(fileName, 100);
            });
        ADD_FAILURE() << "the full disk went unnoticed";
    } catch (const EWriteError& e) {
        EXPECT_STREQ(e.what(), "Stream-Write-Fehler");
        EXPECT_EQ(e.FileName(), target);
    }
    EXPECT_EQ(ReadFileBytes(target), Bytes("old"));
    EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"photo_a.bmp"});
}

// The temporary file was made, but no stream could be opened on it: it goes at once.
TEST(TemporaryFileFailureTest, AStreamThatCannotBeOpenedLeavesNothing) {
    TempDir dir;
    const std::string target = dir.File("photo_a.bmp");
    EXPECT_THROW_MSG(
        WriteFileReplacing(
            target, [](TStream&) {},
            [](const std::string& fileName) -> std::unique_ptr<TFileStream> {
                throw EFCreateError("Datei " + fileName + " kann nicht erstellt werden");
            }),
        EFCreateError, "Datei " + target + " kann nicht erstellt werden");
    EXPECT_TRUE(FolderContents(dir.Path()).empty());
}

// The file's bits decide, so the refusal holds for root too (which CI runs as).
TEST(TemporaryFileFailureTest, AReadOnlyFileIsNotReplaced) {
    TempDir dir;
    const std::string target = dir.File("photo_a.bmp");
    WriteFileBytes(target, Bytes("old"));
    fs::permissions(target, fs::perms::owner_read, fs::perm_options::replace);
    EXPECT_THROW_MSG(WriteFileReplacing(target, [](TStream& stream) { WriteText(stream, "new"); }),
                     EFCreateError, "Datei " + target + " kann nicht erstellt werden");
    EXPECT_EQ(ReadFileBytes(target), Bytes("old"));
    EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"photo_a.bmp"});
}

// Leftovers beside the target when a write begins: only a dead run's file of ours goes.
// 2147483600 and up are no process ids (Linux stops at 4194304); process 1 always runs.
TEST(TemporaryFileLeftoverTest, TheNextWriteRemovesOnlyADeadRunsLeftovers) {
    struct Case {
        const char* name;
        bool folder;
        bool locked;
        bool removed;
    };
    const Case cases[] = {
        {"photo_a.bmp.parcellon-2147483600-0badc0de.tmp", false, false, true},
#ifndef _WIN32
        // Its writer runs. (Windows has no process 1: TemporaryFileWindowsTest keeps a live
        // child's file there.)
        {"photo_a.bmp.parcellon-1-0badc0de.tmp", false, false, false},
#endif
        // Its id looks dead, but a writer holds its lock (another process namespace or
        // machine sharing the folder).
        {"photo_a.bmp.parcellon-2147483601-0badc0de.tmp", false, true, false},
        // Not one of our names.
        {"photo_a.bmp.0badc0de.tmp", false, false, false},
        {"photo_a.bmp.parcellon-2147483600-0BADC0DE.tmp", false, false, false},
        {"photo_a.bmp.parcellon-2147483600-0badc0de.tmp.bak", false, false, false},
        {"photo_a.bmp.parcellon--0badc0de.tmp", false, false, false},
        // Another target's.
        {"photo_b.bmp.parcellon-2147483600-0badc0de.tmp", false, false, false},
        // Not a file.
        {"photo_a.bmp.parcellon-2147483602-0badc0de.tmp", true, false, false},
    };
    TempDir dir;
    std::vector<detail::TNativeFile> locks;
    std::vector<std::string> expected{"photo_a.bmp"};
    for (const Case& c : cases) {
        // A folder that ignores case (Windows) has the upper-case name already.
        if (fs::exists(dir.Path() / c.name)) continue;
        if (c.folder)
            fs::create_directory(dir.Path() / c.name);
        else
            WriteFileBytes(dir.Path() / c.name, Bytes("left over"));
        if (c.locked) {
            locks.push_back(detail::TNativeFile::OpenExisting(dir.File(c.name)));
            ASSERT_TRUE(locks.back().TryLock());
        }
        if (!c.removed) expected.push_back(c.name);
    }
    std::sort(expected.begin(), expected.end());
    WriteFileReplacing(dir.File("photo_a.bmp"), [](TStream& stream) { WriteText(stream, "new"); });
    EXPECT_EQ(FolderContents(dir.Path()), expected);
}

INSTANTIATE_TEST_SUITE_P(All, TemporaryFileTest, kWays, WayName);

#ifndef _WIN32
// Permission bits are POSIX's; Windows files have attributes instead, which
// TemporaryFileWindowsTest covers.
TEST_P(TemporaryFileTest, KeepsThePermissionBitsOfTheFileItReplaces) {
    const fs::perms modes[] = {
        fs::perms::owner_read | fs::perms::owner_write,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
            fs::perms::others_read | fs::perms::others_exec,
    };
    for (const fs::perms mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        TempDir dir;
        const std::string target = dir.File("photo_a.bmp");
        WriteFileBytes(target, Bytes("old"));
        fs::permissions(target, mode, fs::perm_options::replace);
        WriteFileReplacing(
            target, [](TStream& stream) { WriteText(stream, "new"); }, FactoryFor(GetParam()));
        EXPECT_EQ(ReadFileBytes(target), Bytes("new"));
        EXPECT_EQ(fs::status(target).permissions(), mode);
        EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"photo_a.bmp"});
    }
}

// A signal in the middle of a write, in a child process: the handler the command line
// installs removes the temporary file before the signal ends the child, and the old file
// stays as it was.
class TemporaryFileSignalTest : public testing::TestWithParam<WayCase> {};

TEST_P(TemporaryFileSignalTest, ASignalDuringAWriteLeavesNoTemporaryFile) {
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        TempDir dir;
        const std::string target = dir.File("photo_a.bmp");
        WriteFileBytes(target, Bytes("old"));
        const TFileStreamFactory factory = FactoryFor(GetParam());
        EXPECT_EXIT(
            {
                InstallTemporaryFileCleanup();
                WriteFileReplacing(
                    target,
                    [&](TStream& stream) {
                        WriteText(stream, std::string(1 << 20, 'n'));
                        std::raise(signalNumber);
                        WriteText(stream, "never");
                    },
                    factory);
                std::exit(0);
            },
            testing::KilledBySignal(signalNumber), "");
        EXPECT_EQ(ReadFileBytes(target), Bytes("old"));
        EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"photo_a.bmp"});
    }
}

// Killed outright, nothing can clean up: a file without a name vanishes with the process, and
// a named one is removed by the next write of the same target.
TEST_P(TemporaryFileSignalTest, AKilledRunsFileGoesWithTheNextWrite) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const std::string target = dir.File("photo_a.bmp");
    WriteFileBytes(target, Bytes("old"));
    const TFileStreamFactory factory = FactoryFor(GetParam());
    EXPECT_EXIT(
        {
            InstallTemporaryFileCleanup();
            WriteFileReplacing(
                target,
                [&](TStream& stream) {
                    WriteText(stream, std::string(1 << 20, 'n'));
                    std::raise(SIGKILL);
                },
                factory);
            std::exit(0);
        },
        testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(ReadFileBytes(target), Bytes("old"));
    const std::vector<std::string> left = FolderContents(dir.Path());
    if (GetParam().named) {
        ASSERT_EQ(left.size(), 2u) << "the killed run's file is still there";
        EXPECT_THAT(left[1], testing::StartsWith("photo_a.bmp.parcellon-"));
    }
    WriteFileReplacing(target, [](TStream& stream) { WriteText(stream, "new"); });
    EXPECT_EQ(ReadFileBytes(target), Bytes("new"));
    EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"photo_a.bmp"});
}

INSTANTIATE_TEST_SUITE_P(All, TemporaryFileSignalTest, kWays, WayName);
#endif

}  // namespace
