// An allocator whose memory comes zeroed from calloc, so value-initialised bytes cost nothing.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace detail {

/// For buffers of trivial elements that must start zeroed: calloc hands out fresh pages
/// already cleared, and value-initialisation writes nothing on top.
template <typename T>
struct TZeroedAllocator {
    using value_type = T;

    TZeroedAllocator() = default;
    template <typename U>
    explicit TZeroedAllocator(const TZeroedAllocator<U>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t n) {
        void* memory = std::calloc(n, sizeof(T));
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    /// Value-initialisation: the memory is zero already.
    template <typename U>
    void construct(U*) noexcept {}
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    friend bool operator==(const TZeroedAllocator&, const TZeroedAllocator<U>&) noexcept {
        return true;
    }
};

}  // namespace detail
