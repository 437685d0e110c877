// A memory stream that accepts only a fixed number of bytes, to simulate a full disk.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/io/Stream.h"

class TFailingStream : public TMemoryStream {
  public:
    explicit TFailingStream(std::int64_t budget) : FBudget(budget) {}
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        const std::int64_t take = std::min(count, FBudget);
        FBudget -= take;
        return take > 0 ? TMemoryStream::Write(buffer, take) : 0;
    }

  private:
    std::int64_t FBudget;
};
