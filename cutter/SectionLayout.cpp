// Section rectangles and file names of the tile export.
#include "cutter/SectionLayout.h"

#include <limits>

#include "platform/core/Exceptions.h"

namespace {

// Every coordinate is computed in 64 bits, so a selection near the ends of the 32-bit range
// is refused instead of wrapping around.
std::int32_t Checked(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        throw EListError(SectionMessages::kInvalidSelection);
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::vector<TSection> LayoutSections(const TRect& selection, std::int32_t columns,
                                     std::int32_t rows) {
    if (columns < 1 || rows < 1 ||
        std::int64_t{columns} * rows > static_cast<std::int64_t>(kSectionLetters.size()))
        throw EListError(SectionMessages::kInvalidGrid);
    if (selection.Left > selection.Right || selection.Top > selection.Bottom)
        throw EListError(SectionMessages::kInvalidSelection);

    const std::int64_t left = selection.Left;
    const std::int64_t top = selection.Top;
    // Integer division truncates; the leftover pixels at the right and bottom are dropped.
    const std::int64_t w = (std::int64_t{selection.Right} - left) / columns;
    const std::int64_t h = (std::int64_t{selection.Bottom} - top) / rows;

    std::vector<TSection> sections;
    sections.reserve(static_cast<std::size_t>(columns * rows));
    std::int32_t number = 1;
    for (std::int32_t i = 1; i <= rows; ++i) {
        for (std::int32_t j = 1; j <= columns; ++j) {
            // Overlaps only on inner edges, never on the selection's border.
            const std::int64_t overlapLeft = j != 1 ? kSectionOverlap : 0;
            const std::int64_t overlapRight = j != columns ? kSectionOverlap : 0;
            const std::int64_t overlapTop = i != 1 ? kSectionOverlap : 0;
            const std::int64_t overlapBottom = i != rows ? kSectionOverlap : 0;
            // The size must fit too, so Width() and Height() never overflow.
            Checked(w + overlapLeft + overlapRight);
            Checked(h + overlapTop + overlapBottom);
            TSection section;
            section.Number = number++;
            section.Row = i;
            section.Column = j;
            section.Source = Rect(
                Checked(left + (j - 1) * w - overlapLeft), Checked(top + (i - 1) * h - overlapTop),
                Checked(left + j * w + overlapRight), Checked(top + i * h + overlapBottom));
            sections.push_back(section);
        }
    }
    return sections;
}

std::string SectionFileName(std::string_view picturePath, std::int32_t number,
                            std::string_view extension) {
    if (number < 1 || number > static_cast<std::int32_t>(kSectionLetters.size()))
        throw EListError(SectionMessages::kInvalidGrid);
    // '/' counts as a separator too, so paths of the systems we run on split the same way.
    const std::size_t separator = picturePath.find_last_of("\\:/");
    const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    const std::size_t dot = picturePath.rfind('.');
    const std::size_t stemEnd =
        dot != std::string_view::npos && dot >= nameStart ? dot : picturePath.size();

    std::string name(picturePath.substr(0, stemEnd));
    name += '_';
    name += kSectionLetters[static_cast<std::size_t>(number - 1)];
    name += '.';
    name += extension;
    return name;
}
