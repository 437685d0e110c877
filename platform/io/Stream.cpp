// Stream implementations over memory and stdio files.
#include "platform/io/Stream.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/core/Exceptions.h"
#include "platform/io/FileNames.h"
#include "platform/io/SystemFile.h"

// Moves bytes between callers and either a growable memory block or a stdio file. The exact-count
// calls and CopyFrom sit in the base class and reach the storage through the virtual Read, Write
// and Seek, turning a short transfer into an exception. A memory stream keeps its own index into
// its vector, while a file stream leaves its position to stdio.
void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count < 0 || (count != 0 && Read(buffer, count) != count))
        throw EReadError(PlatformMessages::kReadError);
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    // A zero count succeeds without calling Write; a failed call may still have written some bytes
    // and moved the position.
    if (count < 0 || (count != 0 && Write(buffer, count) != count))
        throw EWriteError(PlatformMessages::kWriteError);
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // One chunk of at most 65536 bytes is reused: a count of 150000 goes through as 65536, 65536
    // and 18928. An empty source leaves count at 0, so the loop is skipped.
    std::vector<std::uint8_t> chunk(
        static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 16)));
    std::int64_t left = count;
    while (left > 0) {
        const std::int64_t n =
            std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size()));
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= n;
    }
    return count;
}

std::int64_t TStream::Size() {
    // The end is found by seeking there, so the position is saved first and put back, or the next
    // read would start at the end.
    const std::int64_t here = Position();
    const std::int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(here, TSeekOrigin::soBeginning);
    return end;
}

void TStream::SetSize(std::int64_t) { throw EWriteError(PlatformMessages::kWriteError); }

// --- TMemoryStream ---------------------------------------------------------------------------

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    // Seek may have left the position past the end; returning here also keeps the subtraction
    // below from wrapping round.
    if (count <= 0 || FPosition >= FData.size()) return 0;
    const std::size_t n = std::min(static_cast<std::size_t>(count), FData.size() - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += n;
    return static_cast<std::int64_t>(n);
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    const auto n = static_cast<std::size_t>(count);
    // After a seek past the end, resize fills the gap with zeros: with 4 bytes held and the
    // position at 10, writing 2 makes the size 12 and zeroes bytes 4 to 9.
    if (FPosition + n > FData.size()) {
        // Grow geometrically so a writer appending small pieces stays linear.
        if (FPosition + n > FData.capacity())
            FData.reserve(std::max(FPosition + n, FData.capacity() + FData.capacity() / 2));
        FData.resize(FPosition + n);
    }
    std::memcpy(FData.data() + FPosition, buffer, n);
    FPosition += n;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent) base = static_cast<std::int64_t>(FPosition);
    if (origin == TSeekOrigin::soEnd) base = static_cast<std::int64_t>(FData.size());
    const std::int64_t target = base + offset;
    // A target before the start is clamped to 0, where a file stream would stay put: with 10
    // bytes, -4 from the end gives 6 and -20 gives 0.
    FPosition = target < 0 ? 0 : static_cast<std::size_t>(target);
    return static_cast<std::int64_t>(FPosition);
}

void TMemoryStream::SetSize(std::int64_t size) {
    FData.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    FPosition = std::min(FPosition, FData.size());
}

void TMemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const std::int64_t size = source.Size();
    // The old contents are given up before the read, so they are not restored when ReadBuffer
    // throws.
    FData.resize(static_cast<std::size_t>(size));
    FPosition = 0;
    if (size > 0) source.ReadBuffer(FData.data(), size);
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& dest) const {
    if (!FData.empty()) dest.WriteBuffer(FData.data(), static_cast<std::int64_t>(FData.size()));
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, TFileMode::fmCreate);
    SaveToStream(file);
    // FileCloser ignores the result of fclose, so a late write failure would go unnoticed without
    // this flush.
    file.Flush();
}

// --- TFileStream -----------------------------------------------------------------------------

void TFileStream::FileCloser::operator()(std::FILE* file) const noexcept { std::fclose(file); }

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : FFileName(fileName) {
    const std::filesystem::path path = PathFromUtf8(fileName);
    // A directory opens fine with fopen on some systems; it is never a usable file.
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) FFile.reset(detail::OpenSystemFile(path, mode));
    if (!FFile) {
        // TTemporaryFile catches EFCreateError to report the target's name instead of the
        // temporary one, so the two error types must stay distinct.
        if (mode == TFileMode::fmCreate)
            throw EFCreateError(FormatMessage(PlatformMessages::kFCreateError, fileName));
        throw EFOpenError(FormatMessage(PlatformMessages::kFOpenError, fileName));
    }
}

TFileStream::TFileStream(std::FILE* file, std::string fileName) noexcept
    : FFile(file), FFileName(std::move(fileName)) {}

TFileStream::~TFileStream() = default;

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    return static_cast<std::int64_t>(
        std::fread(buffer, 1, static_cast<std::size_t>(count), FFile.get()));
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    return static_cast<std::int64_t>(
        std::fwrite(buffer, 1, static_cast<std::size_t>(count), FFile.get()));
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    int whence = SEEK_SET;
    if (origin == TSeekOrigin::soCurrent) whence = SEEK_CUR;
    if (origin == TSeekOrigin::soEnd) whence = SEEK_END;
    return detail::SeekSystemFile(FFile.get(), offset, whence);
}

// No fflush first: seeking writes out what is buffered anyway, and on Windows fflush drops
// the read-ahead of a stream being read, losing its place.
std::int64_t TFileStream::Size() { return TStream::Size(); }

void TFileStream::Flush() {
    // The stdio error flag stays set, so an earlier failed write is reported here even when this
    // fflush succeeds.
    if (std::fflush(FFile.get()) != 0 || std::ferror(FFile.get()) != 0)
        throw EWriteError(PlatformMessages::kWriteError);
}

void TFileStream::Sync() {
    // The system sync works on the descriptor and cannot see bytes still in the stdio buffer.
    Flush();
    if (!detail::SyncSystemFile(FFile.get())) throw EWriteError(PlatformMessages::kWriteError);
}
