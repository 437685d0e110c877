// Memory and file streams: exact reads and writes, seeking, the platform's error texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/core/Exceptions.h"
#include "platform/io/FileNames.h"
#include "platform/io/Stream.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/TempDir.h"

TEST(MemoryStreamTest, WritesReadsAndSeeks) {
    TMemoryStream stream;
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    stream.WriteBuffer(bytes, 5);
    EXPECT_EQ(stream.Size(), 5);
    EXPECT_EQ(stream.Position(), 5);
    stream.Seek(-2, TSeekOrigin::soEnd);
    std::uint8_t two[2] = {};
    stream.ReadBuffer(two, 2);
    EXPECT_EQ(two[0], 4);
    EXPECT_EQ(two[1], 5);
    EXPECT_EQ(stream.Read(two, 2), 0);
}

TEST(MemoryStreamTest, ShortReadBufferRaisesReadError) {
    TMemoryStream stream(std::vector<std::uint8_t>{1, 2});
    std::uint8_t buffer[3];
    EXPECT_THROW_MSG(stream.ReadBuffer(buffer, 3), EReadError, "Stream-Read-Fehler");
}

TEST(MemoryStreamTest, WritingPastTheEndGrowsWithZeros) {
    TMemoryStream stream;
    stream.SetPosition(3);
    const std::uint8_t b = 9;
    stream.WriteBuffer(&b, 1);
    EXPECT_EQ(stream.Bytes(), (std::vector<std::uint8_t>{0, 0, 0, 9}));
}

TEST(FileStreamTest, RoundTripsBytes) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    {
        TFileStream out(path, TFileMode::fmCreate);
        const char text[] = "hello";
        out.WriteBuffer(text, 5);
    }
    TFileStream in(path, TFileMode::fmOpenRead);
    EXPECT_EQ(in.Size(), 5);
    char back[5];
    in.ReadBuffer(back, 5);
    EXPECT_EQ(std::string(back, 5), "hello");
}

// Readers ask for the size part-way (the GIF reader for its progress): asking must not lose
// the bytes the stream has read ahead, nor those a writer has not flushed yet.
TEST(FileStreamTest, SizeKeepsThePlaceOfReadersAndWriters) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    std::vector<std::uint8_t> bytes(10000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    {
        TFileStream out(path, TFileMode::fmCreate);
        out.WriteBuffer(bytes.data(), 3000);
        EXPECT_EQ(out.Size(), 3000);
        EXPECT_EQ(out.Position(), 3000);
        out.WriteBuffer(bytes.data() + 3000, 7000);
    }
    TFileStream in(path, TFileMode::fmOpenRead);
    std::vector<std::uint8_t> back(bytes.size());
    in.ReadBuffer(back.data(), 10);
    EXPECT_EQ(in.Size(), 10000);
    EXPECT_EQ(in.Position(), 10);
    in.ReadBuffer(back.data() + 10, 9990);
    EXPECT_EQ(back, bytes);
}

// A file being read may be removed meanwhile, on every system (Windows' own fopen refuses
// that): the reader keeps its bytes, and the name is free once the reader is gone.
TEST(FileStreamTest, OpenFileMayBeRemoved) {
    TempDir dir;
    const std::string path = dir.File("photo_a.bmp");
    TMemoryStream(std::vector<std::uint8_t>{1, 2, 3, 4}).SaveToFile(path);
    {
        TFileStream reader(path, TFileMode::fmOpenRead);
        std::uint8_t first = 0;
        reader.ReadBuffer(&first, 1);
        EXPECT_TRUE(std::filesystem::remove(PathFromUtf8(path)));
        std::uint8_t rest[3] = {};
        reader.ReadBuffer(rest, 3);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(rest[2], 4);
    }
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(path)));
    TMemoryStream(std::vector<std::uint8_t>{5}).SaveToFile(path);
    EXPECT_EQ(std::filesystem::file_size(PathFromUtf8(path)), 1U);
}

TEST(FileStreamTest, MissingFileRaisesOpenErrorWithPath) {
    TempDir dir;
    const std::string path = dir.File("missing.bmp");
    EXPECT_THROW_MSG(TFileStream(path, TFileMode::fmOpenRead), EFOpenError,
                     "Datei " + path + " kann nicht geöffnet werden");
}

TEST(FileStreamTest, DirectoryCannotBeCreatedAsFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "sub");
    const std::string path = dir.File("sub");
    EXPECT_THROW_MSG(TFileStream(path, TFileMode::fmCreate), EFCreateError,
                     "Datei " + path + " kann nicht erstellt werden");
}

#ifndef _WIN32
// A picture's name that holds no plain file is refused at once, never waited on: a pipe
// without a writer would block the read, a terminal wait for typing, /dev/zero never end.
TEST(FileStreamTest, OnlyAPlainFileIsOpenedForReading) {
    TempDir dir;
    const std::string fifo = dir.File("pipe.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"Pipe", fifo}, {"Device", "/dev/zero"}, {"Folder", Utf8FromPath(dir.Path())}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW_MSG(TFileStream(c.path, TFileMode::fmOpenRead), EFOpenError,
                         "Datei " + c.path + " kann nicht geöffnet werden");
    }
}
#endif
