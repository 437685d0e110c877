// Byte streams: the abstract TStream, an in-memory stream and a file stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

/// A positioned sequence of bytes.
class TStream : public TObject {
  public:
    /// Reads up to count bytes; returns how many were read (0 at the end).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    /// Writes up to count bytes; returns how many were written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    /// Moves the position; returns the new position. Seeking past the end is allowed.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    /// Reads exactly count bytes or throws EReadError ("Stream-Read-Fehler").
    void ReadBuffer(void* buffer, std::int64_t count);
    /// Writes exactly count bytes or throws EWriteError ("Stream-Write-Fehler").
    void WriteBuffer(const void* buffer, std::int64_t count);
    /// Copies count bytes from source (all of it from its start when count is 0).
    std::int64_t CopyFrom(TStream& source, std::int64_t count);

    [[nodiscard]] std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    [[nodiscard]] virtual std::int64_t Size();
    /// Truncates or extends the stream; the base refuses with EWriteError.
    virtual void SetSize(std::int64_t size);

    [[nodiscard]] std::string ClassName() const override { return "TStream"; }
};

/// A stream over a growable block of memory it owns.
class TMemoryStream : public TStream {
  public:
    TMemoryStream() = default;
    /// A stream holding a copy of the bytes, positioned at 0.
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : FData(std::move(bytes)) {}

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    [[nodiscard]] std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
    void SetSize(std::int64_t size) override;
    void Clear();

    void LoadFromStream(TStream& source);
    void LoadFromFile(const std::string& fileName);
    void SaveToStream(TStream& dest) const;
    void SaveToFile(const std::string& fileName) const;

    /// The stream's bytes; valid until the next write or resize.
    [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const noexcept { return FData; }
    [[nodiscard]] std::uint8_t* Memory() noexcept { return FData.data(); }

    [[nodiscard]] std::string ClassName() const override { return "TMemoryStream"; }

  private:
    std::vector<std::uint8_t> FData;
    std::size_t FPosition = 0;
};

enum class TFileMode { fmOpenRead, fmOpenWrite, fmOpenReadWrite, fmCreate };

/// A stream over a file; closes it in the destructor.
class TFileStream : public TStream {
  public:
    /// Opens (fmOpen*) or creates and truncates (fmCreate) a file. Throws EFOpenError
    /// ("Datei %s kann nicht geöffnet werden") or EFCreateError ("... erstellt werden");
    /// fmOpenRead opens only a plain file, and refuses a pipe, device or socket at once.
    TFileStream(const std::string& fileName, TFileMode mode);
    /// Adopts a stdio file opened for writing elsewhere in the platform (the stream closes it
    /// from then on); fileName is the name messages use.
    TFileStream(std::FILE* file, std::string fileName) noexcept;
    ~TFileStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    [[nodiscard]] std::int64_t Size() override;

    /// Flushes buffered bytes to the file; throws EWriteError when the system refuses them.
    void Flush();
    /// Flushes, then has the system put the file's bytes on the disk before returning; throws
    /// EWriteError when it reports a failure. Files that cannot be synced at all (devices,
    /// pipes) count as synced.
    void Sync();
    [[nodiscard]] const std::string& FileName() const noexcept { return FFileName; }

    [[nodiscard]] std::string ClassName() const override { return "TFileStream"; }

  private:
    struct FileCloser {
        void operator()(std::FILE* file) const noexcept;
    };
    std::unique_ptr<std::FILE, FileCloser> FFile;
    std::string FFileName;
};
