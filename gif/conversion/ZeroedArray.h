// detail::TZeroedArray: a large array of zeros whose memory is taken from the system only
// where it is written.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace detail {

/// count zero-filled elements of a trivial type. The memory comes from calloc, which for large
/// blocks maps pages of zeros that the system provides only when first touched: a histogram
/// or a table that a small picture fills sparsely costs only what it uses. Throws
/// std::bad_alloc when the memory cannot be had.
template <typename T>
class TZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

  public:
    TZeroedArray() = default;
    explicit TZeroedArray(std::size_t count)
        : FData(static_cast<T*>(std::calloc(count, sizeof(T)))), FCount(count) {
        if (FData == nullptr && count != 0) throw std::bad_alloc();
    }

    [[nodiscard]] T& operator[](std::size_t i) noexcept { return FData.get()[i]; }
    [[nodiscard]] const T& operator[](std::size_t i) const noexcept { return FData.get()[i]; }
    [[nodiscard]] std::size_t size() const noexcept { return FCount; }
    [[nodiscard]] bool empty() const noexcept { return FCount == 0; }

  private:
    struct TFree {
        void operator()(T* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<T, TFree> FData;
    std::size_t FCount = 0;
};

}  // namespace detail
