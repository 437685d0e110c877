// TGIFColorMap: a GIF colour table of up to 256 RGB triples, and its usage table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Types.h"
#include "platform/graphics/Palette.h"

class TBitmap;
class TStream;

/// One colour table entry as stored in a file: red, green, blue.
struct TGIFColor {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    friend bool operator==(const TGIFColor&, const TGIFColor&) = default;
};

/// A colour-table quad of a device-independent bitmap: blue, green, red, reserved.
struct TRGBQuad {
    std::uint8_t rgbBlue = 0;
    std::uint8_t rgbGreen = 0;
    std::uint8_t rgbRed = 0;
    std::uint8_t rgbReserved = 0;
};

/// One element of a usage table: how often a colour index is used, and the index.
struct TUsageElement {
    std::int32_t UseCount = 0;
    std::int32_t ColorIndex = 0;
};

inline constexpr int kMaxColors = 256;
using TUsageTable = std::array<TUsageElement, kMaxColors>;
/// Old colour index -> new colour index.
using TColorRemap = std::array<std::uint8_t, kMaxColors>;

/// A colour table. Capacity grows in steps (16, then multiples of 32, at most 256) so that
/// appending colour by colour does not reallocate at every entry.
class TGIFColorMap : public TPersistent {
  public:
    TGIFColorMap() = default;
    ~TGIFColorMap() override = default;

    /// Copies another colour table (capacity, count, SortedByUse, entries) and calls
    /// NotifyChanged; any other source raises the conversion error.
    void Assign(const TPersistent* source) override;

    /// Passes a warning to the document this table belongs to.
    virtual void ReportWarning(int severity, const std::string& message) = 0;
    /// Fills usage[i] with (use count of index i, i) for every entry.
    virtual void CountUsage(TUsageTable& usage) = 0;
    /// Replaces every pixel p that uses this table by map[p].
    virtual void RemapPixels(const TColorRemap& map) = 0;
    /// Sorts the table by use and drops unused entries where the owner allows it.
    virtual bool CompactTable() = 0;
    /// Drops palettes built from this table.
    virtual void NotifyChanged() = 0;

    /// Frees the entries; count and capacity 0, SortedByUse false. No NotifyChanged.
    void RemoveAll();
    /// Grows the capacity to hold n entries (16, a multiple of 32, at most 256).
    void Reserve(std::int32_t n);
    [[nodiscard]] static TGIFColor ColorToTriple(TColor color) noexcept;
    [[nodiscard]] static TColor TripleToColor(std::uint8_t r, std::uint8_t g,
                                              std::uint8_t b) noexcept;
    /// Index of the colour or -1: the first match of a sorted table, the last of an unsorted.
    [[nodiscard]] std::int32_t FindColor(TColor color) const noexcept;
    /// Appends a colour and returns its index. Throws GIFException "Color table overflow"
    /// when the table holds 256 entries.
    std::int32_t Append(TColor color);
    /// The colour's index, appending it when it is not in the table yet.
    std::int32_t AppendUnique(TColor color);
    /// Removes an entry. Throws GIFException "Invalid color index" outside the table.
    void RemoveAt(std::int32_t index);
    /// The colour of an entry; an index outside the table warns "Invalid color index" and
    /// uses entry 0; an empty table then throws GIFException "Color table is empty".
    [[nodiscard]] TColor ColorAt(std::int32_t index);
    /// Bits a file needs for this table: 0 when empty, else the smallest b >= 1 with
    /// 2^b >= EntryCount.
    [[nodiscard]] int BitsNeeded() const noexcept;
    /// Replaces the table by up to 256 palette entries.
    void LoadFromPaletteHandle(const TPaletteHandle& palette);
    /// Replaces the table by n triples (at most 256 are taken).
    void LoadFromTriples(const TGIFColor* triples, std::int32_t n);
    /// Replaces the table by n bitmap colour quads (at most 256 are taken).
    void LoadFromRGBQuads(const TRGBQuad* quads, std::int32_t n);
    /// Replaces the table by the whole colour table of an indexed bitmap (the bitmap stands
    /// for the device context its image is selected into).
    void LoadFromDeviceContext(const TBitmap& bitmap);
    /// A new palette with one entry (flag no-collapse) per table entry; nullptr when empty.
    [[nodiscard]] TPaletteHandle MakePaletteHandle() const;
    /// Orders the table by decreasing use, drops unused entries and remaps the pixels.
    /// Returns false, changing nothing, for a table of at most one entry.
    bool SortAndTrim();
    /// Writes the entries, padded with zero triples to 2^BitsNeeded; nothing when empty.
    void WriteTable(TStream& stream) const;
    /// Replaces the table by n triples read from the stream. Throws GIFException
    /// "Premature end of data" when the stream ends early. No NotifyChanged.
    void ReadTable(TStream& stream, std::int32_t n);

    /// The entries in use (EntryCount of them).
    [[nodiscard]] const TGIFColor* Entries() const noexcept { return FEntries.data(); }
    [[nodiscard]] TGIFColor* Entries() noexcept { return FEntries.data(); }
    [[nodiscard]] std::int32_t EntryCount() const noexcept { return FEntryCount; }
    [[nodiscard]] std::int32_t EntryCapacity() const noexcept { return FEntryCapacity; }
    [[nodiscard]] bool SortedByUse() const noexcept { return FSortedByUse; }
    void SetSortedByUse(bool value) noexcept { FSortedByUse = value; }

    [[nodiscard]] std::string ClassName() const override { return "TGIFColorMap"; }

  private:
    std::vector<TGIFColor> FEntries;  // EntryCapacity triples
    std::int32_t FEntryCount = 0;
    std::int32_t FEntryCapacity = 0;
    bool FSortedByUse = false;
};
