// The metafile reader: the EMF and WMF headers, the natural size, and the record walker that
// frames every record before a player sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/core/Types.h"

enum class TMetafileKind : std::uint8_t { Enhanced, Windows };

/// What the header of a metafile says, checked against the file.
struct TMetafileHeader {
    TMetafileKind Kind = TMetafileKind::Enhanced;
    /// EMF: the bounds of the drawing in reference-device pixels (inclusive), and the picture
    /// frame in 0.01 mm (inclusive).
    TRect Bounds;
    TRect Frame;
    /// EMF: the reference device's size in pixels and in millimetres (each at least 1).
    std::int32_t DevicePixelsX = 1;
    std::int32_t DevicePixelsY = 1;
    std::int32_t DeviceMillimetresX = 1;
    std::int32_t DeviceMillimetresY = 1;
    /// The number of object slots the records may use (EMF: nHandles, WMF: mtNoObjects).
    std::uint32_t Handles = 0;
    /// Where the first record after the header starts, and where the records end.
    std::size_t RecordsOffset = 0;
    std::size_t RecordsEnd = 0;
    /// WMF: the placeable header's box in its own units, and those units per inch.
    bool Placeable = false;
    TRect Box;
    std::uint16_t UnitsPerInch = 0;
    /// WMF: the first window origin and extent the records set (logical units).
    std::optional<TPoint> WindowOrigin;
    std::optional<TPoint> WindowExtent;
};

/// Limits of what a file may make the reader and player do.
namespace MetafileLimits {
/// The largest metafile read into memory.
inline constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;
/// The most object slots a file may ask for (pens, brushes, fonts, regions).
inline constexpr std::uint32_t kMaxHandles = 65535;
/// The deepest nesting of saved drawing states.
inline constexpr std::size_t kMaxSavedStates = 256;
/// The largest natural size edge in pixels (at any resolution).
inline constexpr std::int64_t kMaxEdge = 1 << 20;
}  // namespace MetafileLimits

/// Reads and checks the header of an EMF or WMF file (a WMF with or without the 22-byte
/// placeable header). Throws EInvalidGraphic ("Bitmap ist ungültig") for a file that is no
/// metafile, a header that does not fit the file, or a WMF with neither placeable box nor
/// window extent.
[[nodiscard]] TMetafileHeader ReadMetafileHeader(std::span<const std::uint8_t> bytes);

/// The picture's size in pixels at dpi pixels an inch: EMF from its frame, a placeable WMF
/// from its box at its units per inch, another WMF from its window extent taken as pixels at
/// 96 an inch. Each edge is at least 1.
[[nodiscard]] TPoint NaturalSize(const TMetafileHeader& header, std::int32_t dpi = 96);

/// One record: its type (EMF iType, WMF rdFunction) and all of its bytes, size fields included.
struct TMetafileRecord {
    std::uint32_t Type = 0;
    std::span<const std::uint8_t> Bytes;
};

/// Walks the records after the header. Each record's size is checked against the bytes left
/// and against the smallest record of its kind (8 bytes EMF, 6 bytes WMF); the walk ends at
/// the end-of-file record or at the first record that cannot be framed.
class TMetafileRecords {
  public:
    TMetafileRecords(std::span<const std::uint8_t> bytes, const TMetafileHeader& header);
    /// The next record, or false at the end.
    [[nodiscard]] bool Next(TMetafileRecord& record);

  private:
    std::span<const std::uint8_t> FBytes;
    TMetafileKind FKind;
    std::size_t FAt;
    std::size_t FEnd;
    bool FDone = false;
};

/// EMF record types and WMF functions the reader itself needs.
namespace MetafileRecordTypes {
inline constexpr std::uint32_t kEmrHeader = 1;
inline constexpr std::uint32_t kEmrEof = 14;
inline constexpr std::uint32_t kWmfEof = 0x0000;
inline constexpr std::uint32_t kWmfSetWindowOrg = 0x020B;
inline constexpr std::uint32_t kWmfSetWindowExt = 0x020C;
}  // namespace MetafileRecordTypes
