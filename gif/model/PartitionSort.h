// The partition sort of colour tables: equal keys end in the order it leaves them, which
// reaches files, so every table sort of the codec uses exactly this one.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

namespace detail {

/// Sorts items[lo..hi] by decreasing key(item). Equal keys keep the order this particular
/// partition scheme leaves them in (it is not stable), so do not replace it by std::sort.
template <typename T, typename KeyFn>
void PartitionSortDescending(std::span<T> items, std::int64_t lo, std::int64_t hi, KeyFn key) {
    while (true) {
        std::int64_t i = lo;
        std::int64_t j = hi;
        const auto pivot = key(items[static_cast<std::size_t>((lo + hi) / 2)]);
        do {
            while (key(items[static_cast<std::size_t>(i)]) > pivot) ++i;
            while (key(items[static_cast<std::size_t>(j)]) < pivot) --j;
            if (i <= j) {
                std::swap(items[static_cast<std::size_t>(i)], items[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j) PartitionSortDescending(items, lo, j, key);
        lo = i;
        if (i >= hi) break;
    }
}

}  // namespace detail
