// The colour table: growth, search, append and remove, palettes, compaction and file bytes.
#include "gif/model/GIFColorMap.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "gif/model/GIFException.h"
#include "gif/model/PartitionSort.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/Stream.h"

namespace {
constexpr std::int32_t kFirstCapacity = 16;
// Past 16 entries the capacity moves in whole multiples of this step, so repeated appends
// reallocate once per 32 colours at most.
constexpr std::int32_t kCapacityStep = 32;
constexpr std::uint8_t kNoCollapse = 4;
}  // namespace

// A source that is not a colour map goes to the base class, which decides what to do with it.
// Otherwise the entries, capacity and sort flag are copied, and the change is announced once at
// the end.
void TGIFColorMap::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TGIFColorMap*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // Without this check RemoveAll would empty the source before its entries were copied.
    if (other == this) return;
    RemoveAll();
    FEntryCapacity = other->FEntryCapacity;
    FEntryCount = other->FEntryCount;
    FSortedByUse = other->FSortedByUse;
    // The vector is sized to the capacity, not the count, because the other methods index FEntries
    // directly up to FEntryCapacity. Slots past FEntryCount hold default colours and carry no
    // meaning.
    FEntries.assign(static_cast<std::size_t>(FEntryCapacity), TGIFColor{});
    std::copy_n(other->FEntries.begin(), FEntryCount, FEntries.begin());
    NotifyChanged();
}

// Resets count, capacity and sort flag along with the storage, so Reserve starts from zero
// afterwards. It sends no change notice itself; that is left to the callers.
void TGIFColorMap::RemoveAll() {
    FEntries.clear();
    FEntries.shrink_to_fit();
    FEntryCount = 0;
    FEntryCapacity = 0;
    FSortedByUse = false;
}

// Makes room for n entries without touching FEntryCount; callers fill the slots and then set the
// count. Existing entries survive the resize.
void TGIFColorMap::Reserve(std::int32_t n) {
    if (n < FEntryCapacity) return;
    std::int32_t capacity = kFirstCapacity;
    // Rounds up to a multiple of 32: n = 17 gives 48 / 32 * 32 = 32, and n = 33 gives 64. Up to 16
    // the first capacity is enough.
    if (n > kFirstCapacity) capacity = (n + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
    capacity = std::min(capacity, kMaxColors);
    FEntryCapacity = capacity;
    FEntries.resize(static_cast<std::size_t>(capacity));
}

TGIFColor TGIFColorMap::ColorToTriple(TColor color) noexcept {
    return TGIFColor{GetRValue(color), GetGValue(color), GetBValue(color)};
}

TColor TGIFColorMap::TripleToColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
    return RGBColor(r, g, b);
}

// Exact match on all three channels. When a colour occurs twice, say at 2 and 7, a sorted table
// yields 2 and an unsorted one 7.
std::int32_t TGIFColorMap::FindColor(TColor color) const noexcept {
    const TGIFColor wanted = ColorToTriple(color);
    // A sorted table puts frequent colours first, so the first hit is the best one; an
    // unsorted table was filled in import order, where the latest entry is the likeliest.
    if (FSortedByUse) {
        for (std::int32_t i = 0; i < FEntryCount; ++i)
            if (FEntries[static_cast<std::size_t>(i)] == wanted) return i;
    } else {
        for (std::int32_t i = FEntryCount - 1; i >= 0; --i)
            if (FEntries[static_cast<std::size_t>(i)] == wanted) return i;
    }
    return -1;
}

std::int32_t TGIFColorMap::Append(TColor color) {
    // The limit is tested before anything changes, so a full table is left intact when this
    // throws.
    if (FEntryCount >= kMaxColors) throw GIFException(GIFMessages::kColorTableOverflow);
    if (FEntryCount >= FEntryCapacity) Reserve(FEntryCount + 1);
    const std::int32_t index = FEntryCount;
    FEntries[static_cast<std::size_t>(index)] = ColorToTriple(color);
    ++FEntryCount;
    // The new entry sits last whatever its use count, so the table can no longer claim to be
    // ordered by use.
    FSortedByUse = false;
    NotifyChanged();
    return index;
}

// The search comes first, so a colour already present is found even in a full table, where Append
// would throw.
std::int32_t TGIFColorMap::AppendUnique(TColor color) {
    const std::int32_t index = FindColor(color);
    return index >= 0 ? index : Append(color);
}

void TGIFColorMap::RemoveAt(std::int32_t index) {
    if (index < 0 || index >= FEntryCount) throw GIFException(GIFMessages::kInvalidColorIndex);
    const auto at = FEntries.begin() + index;
    // Closes the gap by shifting the later entries down one, so every index above the removed one
    // now names a different colour.
    std::move(at + 1, FEntries.begin() + FEntryCount, at);
    --FEntryCount;
    FSortedByUse = false;
    NotifyChanged();
}

TColor TGIFColorMap::ColorAt(std::int32_t index) {
    if (index < 0 || index >= FEntryCount) {
        // Damaged files name entries beyond their table; entry 0 is the usual stand-in.
        ReportWarning(kGIFWarningSeverity, GIFMessages::kInvalidColorIndex);
        // An empty table has no entry 0 to fall back on.
        if (FEntryCount == 0) throw GIFException(GIFMessages::kColorTableEmpty);
        index = 0;
    }
    const TGIFColor& c = FEntries[static_cast<std::size_t>(index)];
    return TripleToColor(c.Red, c.Green, c.Blue);
}

// The smallest width, at least 1, whose range covers every index: 1 or 2 colours need 1 bit, 5
// need 3, 256 need 8. An empty table gives 0.
int TGIFColorMap::BitsNeeded() const noexcept {
    if (FEntryCount == 0) return 0;
    int bits = 1;
    while ((1 << bits) < FEntryCount) ++bits;
    return bits;
}

void TGIFColorMap::LoadFromPaletteHandle(const TPaletteHandle& palette) {
    RemoveAll();
    if (palette == nullptr || palette->Entries.empty()) return;
    const auto n = static_cast<std::int32_t>(
        std::min<std::size_t>(palette->Entries.size(), static_cast<std::size_t>(kMaxColors)));
    Reserve(n);
    for (std::int32_t i = 0; i < n; ++i) {
        const TPaletteEntry& e = palette->Entries[static_cast<std::size_t>(i)];
        FEntries[static_cast<std::size_t>(i)] = TGIFColor{e.peRed, e.peGreen, e.peBlue};
    }
    FEntryCount = n;
    NotifyChanged();
}

void TGIFColorMap::LoadFromTriples(const TGIFColor* triples, std::int32_t n) {
    // The source may be this table's own entries, so take a copy before clearing.
    n = std::clamp(n, 0, kMaxColors);
    std::array<TGIFColor, kMaxColors> copy{};
    if (n > 0) std::copy_n(triples, n, copy.begin());
    RemoveAll();
    if (n <= 0) return;
    Reserve(n);
    std::copy_n(copy.begin(), n, FEntries.begin());
    FEntryCount = n;
    NotifyChanged();
}

void TGIFColorMap::LoadFromRGBQuads(const TRGBQuad* quads, std::int32_t n) {
    RemoveAll();
    n = std::clamp(n, 0, kMaxColors);
    if (n > 0) {
        Reserve(n);
        for (std::int32_t i = 0; i < n; ++i) {
            const TRGBQuad& q = quads[i];
            FEntries[static_cast<std::size_t>(i)] = TGIFColor{q.rgbRed, q.rgbGreen, q.rgbBlue};
        }
    }
    FEntryCount = n;
    NotifyChanged();
}

void TGIFColorMap::LoadFromDeviceContext(const TBitmap& bitmap) {
    RemoveAll();
    const std::vector<TPaletteEntry>& table = bitmap.ColorTable();
    const std::size_t n = std::min(table.size(), static_cast<std::size_t>(kMaxColors));
    std::array<TRGBQuad, kMaxColors> quads{};
    // TRGBQuad stores blue first, the reverse of the palette entry, hence the swapped order.
    for (std::size_t i = 0; i < n; ++i)
        quads[i] = TRGBQuad{table[i].peBlue, table[i].peGreen, table[i].peRed, 0};
    LoadFromRGBQuads(quads.data(), static_cast<std::int32_t>(n));
}

TPaletteHandle TGIFColorMap::MakePaletteHandle() const {
    if (FEntryCount == 0) return nullptr;
    std::vector<TPaletteEntry> entries(static_cast<std::size_t>(FEntryCount));
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] =
            TPaletteEntry{FEntries[i].Red, FEntries[i].Green, FEntries[i].Blue, kNoCollapse};
    return CreatePalette(std::move(entries));
}

// Ranks colours by pixel count, then renumbers the pixels and reorders the entries with the same
// map, so that the image looks unchanged. Tables of zero or one colour are left alone and give
// false.
bool TGIFColorMap::SortAndTrim() {
    if (FEntryCount <= 1) return false;
    FSortedByUse = true;
    TUsageTable usage{};
    CountUsage(usage);
    // The upper bound is inclusive: only the elements of existing colours take part in the sort.
    detail::PartitionSortDescending(std::span<TUsageElement>(usage), 0, FEntryCount - 1,
                                    [](const TUsageElement& e) { return e.UseCount; });

    bool inOrder = true;
    for (std::int32_t k = 0; k < FEntryCount; ++k)
        if (usage[static_cast<std::size_t>(k)].ColorIndex != k) inOrder = false;
    if (inOrder) return true;

    // Indices beyond the table (which the codec never produces) keep their value.
    TColorRemap map{};
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint8_t>(i);
    // Inverts the ranking into old index -> new index. With use counts 5, 0, 9 the ranking is 2,
    // 0, 1, so map[2] = 0, map[0] = 1 and map[1] = 2.
    for (std::int32_t k = 0; k < FEntryCount; ++k)
        map[static_cast<std::size_t>(usage[static_cast<std::size_t>(k)].ColorIndex)] =
            static_cast<std::uint8_t>(k);
    RemapPixels(map);

    std::array<TGIFColor, kMaxColors> old{};
    // Reordering reads from a copy, since writing in place would overwrite entries not yet moved.
    std::copy_n(FEntries.begin(), FEntryCount, old.begin());
    for (std::int32_t i = 0; i < FEntryCount; ++i)
        FEntries[map[static_cast<std::size_t>(i)]] = old[static_cast<std::size_t>(i)];
    std::int32_t newCount = FEntryCount;
    // Counts are in descending order, so the first zero marks the start of the unused tail. In the
    // example above k = 2 stops the loop and two colours remain.
    for (std::int32_t k = 0; k < FEntryCount; ++k) {
        if (usage[static_cast<std::size_t>(k)].UseCount == 0) {
            newCount = k;
            break;
        }
    }
    FEntryCount = newCount;
    NotifyChanged();
    return true;
}

void TGIFColorMap::WriteTable(TStream& stream) const {
    // BitsNeeded is 0 here, and the shift below would still write one black entry.
    if (FEntryCount == 0) return;
    // The table is padded with black to a power of two: 5 colours need 3 bits, so 8 entries or 24
    // bytes go out, the last 9 of them zero.
    const std::size_t padded = std::size_t{1} << BitsNeeded();
    std::vector<std::uint8_t> bytes(padded * 3, 0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(FEntryCount); ++i) {
        bytes[i * 3] = FEntries[i].Red;
        bytes[i * 3 + 1] = FEntries[i].Green;
        bytes[i * 3 + 2] = FEntries[i].Blue;
    }
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TGIFColorMap::ReadTable(TStream& stream, std::int32_t n) {
    RemoveAll();
    n = std::clamp(n, 0, kMaxColors);
    if (n == 0) return;
    Reserve(n);
    std::array<std::uint8_t, kMaxColors * 3> bytes{};
    const std::int64_t wanted = std::int64_t{n} * 3;
    // Nothing is stored until all bytes have arrived; a short read leaves an empty table behind
    // the exception.
    if (stream.Read(bytes.data(), wanted) != wanted) {
        RemoveAll();
        throw GIFException(GIFMessages::kPrematureEnd);
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
        FEntries[i] = TGIFColor{bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]};
    FEntryCount = n;
}
