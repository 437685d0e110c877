// The tile export's geometry and naming: section rectangles with their overlaps, and the
// section file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Types.h"

/// Pixels a section reaches across every edge it shares with a neighbouring section.
inline constexpr std::int32_t kSectionOverlap = 20;
/// The section letters: the section with running number k takes the k-th letter.
inline constexpr std::string_view kSectionLetters = "abcdefghijklmnopqrstuvwxyz";

namespace SectionMessages {
inline constexpr const char* kInvalidGrid = "Invalid section grid";
inline constexpr const char* kInvalidSelection = "Invalid selection";
}  // namespace SectionMessages

/// One section of a grid.
struct TSection {
    std::int32_t Number = 0;  ///< running number k in visiting order, from 1
    std::int32_t Row = 0;     ///< i, from 1 at the top
    std::int32_t Column = 0;  ///< j, from 1 at the left
    TRect Source;             ///< in picture pixels, overlaps included

    /// The section's letter ('a' for Number 1).
    [[nodiscard]] char Letter() const {
        return kSectionLetters[static_cast<std::size_t>(Number - 1)];
    }
    [[nodiscard]] std::int32_t Width() const { return Source.Width(); }
    [[nodiscard]] std::int32_t Height() const { return Source.Height(); }
    friend bool operator==(const TSection&, const TSection&) = default;
};

/// The sections of the selection cut into columns x rows, in visiting order: row by row from
/// the top, within a row from the left. The section size is (Right - Left) / columns by
/// (Bottom - Top) / rows, truncated, so leftover columns at the right and rows at the bottom
/// belong to no section. Each section reaches kSectionOverlap pixels across every inner edge
/// and none across the selection's border, so a section may reach beyond the selection (and
/// the picture) when it is narrower than the overlap.
/// Throws EListError with kInvalidGrid unless columns >= 1, rows >= 1 and there are at most
/// as many sections as letters; with kInvalidSelection unless Left <= Right, Top <= Bottom
/// and every section edge fits in 32 bits.
[[nodiscard]] std::vector<TSection> LayoutSections(const TRect& selection, std::int32_t columns,
                                                   std::int32_t rows);

/// The file beside the picture for section number k (from 1): the folder part of picturePath
/// (up to and including the last '\', ':' or '/'), the file name part without its extension
/// (from its last '.' on, when there is one), then "_", the k-th letter, "." and extension.
/// Throws EListError with kInvalidGrid when k has no letter.
[[nodiscard]] std::string SectionFileName(std::string_view picturePath, std::int32_t number,
                                          std::string_view extension);
