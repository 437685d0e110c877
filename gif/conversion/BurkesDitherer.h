// TBurkesDitherer: Burkes error diffusion over the current row and the one below.
#pragma once

#include <array>
#include <cstdint>

#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/KernelDitherer.h"

/// Burkes dithering in serpentine order: 8 4 / 2 4 8 4 2, over 32. Each channel has two
/// buffer rows of RowWidth + 4 cells (column x in cell x + 2, two margin cells on each side),
/// swapped at every row.
class TBurkesDitherer final : public TKernelDitherer<TBurkesDitherer, TRingDitherer<2, 2>> {
  public:
    static constexpr std::int32_t kDivisor = 32;
    /// The weights by row and column offset -2..2 in the walking direction.
    static constexpr std::array<std::array<std::int32_t, 5>, 2> kWeights{{
        {0, 0, 0, 8, 4},
        {2, 4, 8, 4, 2},
    }};

    /// A ditherer for rows of width pixels mapped through lookup (not owned); the buffers are
    /// zero-filled.
    TBurkesDitherer(std::int32_t width, TColorLookup& lookup) : TKernelDitherer(width, lookup) {}

    /// Adds the kernel's multiples of e around the cells under the cursor of the current row
    /// (row0) and the next (row1), in the walking direction.
    void Spread(std::int32_t* row0, std::int32_t* row1, std::int32_t e) const noexcept {
        const std::ptrdiff_t s1 = ScanStep();
        const std::ptrdiff_t s2 = Step2();
        row0[s1] += 8 * e;
        row0[s2] += 4 * e;
        row1[-s2] += 2 * e;
        row1[-s1] += 4 * e;
        row1[0] += 8 * e;
        row1[s1] += 4 * e;
        row1[s2] += 2 * e;
    }
};
