// A file stream for tests of writes that fail part-way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/io/Stream.h"

/// A file that takes only so many bytes, then refuses more, like a disk that fills up.
class TFullDiskFileStream : public TFileStream {
  public:
    TFullDiskFileStream(const std::string& fileName, std::int64_t room)
        : TFileStream(fileName, TFileMode::fmCreate), FRoom(room) {}
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        const std::int64_t n = std::clamp<std::int64_t>(count, 0, FRoom);
        FRoom -= n;
        return n > 0 ? TFileStream::Write(buffer, n) : 0;
    }

  private:
    std::int64_t FRoom;
};
