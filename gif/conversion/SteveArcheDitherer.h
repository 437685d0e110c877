// TSteveArcheDitherer: Stevenson-Arce error diffusion over the current row and three below.
#pragma once

#include <array>
#include <cstdint>

#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/KernelDitherer.h"

/// Stevenson-Arce dithering in serpentine order: 32 two columns ahead, then the rows below
/// with 12 26 30 16, 12 26 12 and 5 12 12 5 on alternate columns, over 200. Each channel has
/// four buffer rows of RowWidth + 6 cells (column x in cell x + 3, three margin cells on each
/// side), recycled as a ring.
class TSteveArcheDitherer final : public TKernelDitherer<TSteveArcheDitherer, TRingDitherer<4, 3>> {
  public:
    static constexpr std::int32_t kDivisor = 200;
    /// The weights by row and column offset -3..3 in the walking direction.
    static constexpr std::array<std::array<std::int32_t, 7>, 4> kWeights{{
        {0, 0, 0, 0, 0, 32, 0},
        {12, 0, 26, 0, 30, 0, 16},
        {0, 12, 0, 26, 0, 12, 0},
        {5, 0, 12, 0, 12, 0, 5},
    }};

    /// A ditherer for rows of width pixels mapped through lookup (not owned); the buffers are
    /// zero-filled.
    TSteveArcheDitherer(std::int32_t width, TColorLookup& lookup)
        : TKernelDitherer(width, lookup) {}

    /// Adds the kernel's multiples of e around the cells under the cursor of the current row
    /// (row0) and the three below (row1 to row3), in the walking direction.
    void Spread(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2, std::int32_t* row3,
                std::int32_t e) const noexcept {
        const std::ptrdiff_t s1 = ScanStep();
        const std::ptrdiff_t s2 = Step2();
        const std::ptrdiff_t s3 = Step3();
        row0[s2] += 32 * e;
        row1[-s3] += 12 * e;
        row1[-s1] += 26 * e;
        row1[s1] += 30 * e;
        row1[s3] += 16 * e;
        row2[-s2] += 12 * e;
        row2[0] += 26 * e;
        row2[s2] += 12 * e;
        row3[-s3] += 5 * e;
        row3[-s1] += 12 * e;
        row3[s1] += 12 * e;
        row3[s3] += 5 * e;
    }
};
