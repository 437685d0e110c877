// The metafile reader: header checks, the natural size and the framing of records.
#include "platform/formats/metafile/MetafileReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/Exceptions.h"
#include "platform/io/LittleEndian.h"

namespace {

// EMR_HEADER: the fixed part up to szlMillimeters; later fields (pixel format, OpenGL flag,
// micrometres) are optional and not needed.
constexpr std::size_t kEmfHeaderBytes = 88;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// The placeable header before a WMF: key, handle, box, units per inch, reserved, checksum.
constexpr std::size_t kPlaceableBytes = 22;
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
// META_HEADER: type, header size (9 words), version, size, objects, largest record, members.
constexpr std::size_t kWmfHeaderBytes = 18;
constexpr std::size_t kEmfMinRecord = 8;
constexpr std::size_t kWmfMinRecord = 6;

[[noreturn]] void Invalid() { throw EInvalidGraphic(PlatformMessages::kInvalidBitmap); }

std::int32_t I32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(LoadU32LE(b.data() + at));
}
std::int16_t I16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int16_t>(LoadU16LE(b.data() + at));
}
TRect RectAt(std::span<const std::uint8_t> b, std::size_t at) {
    return Rect(I32(b, at), I32(b, at + 4), I32(b, at + 8), I32(b, at + 12));
}

TMetafileHeader ReadEnhancedHeader(std::span<const std::uint8_t> bytes) {
    TMetafileHeader header;
    header.Kind = TMetafileKind::Enhanced;
    const std::uint32_t headerSize = LoadU32LE(bytes.data() + 4);
    if (headerSize < kEmfHeaderBytes || headerSize > bytes.size() || headerSize % 4 != 0) Invalid();
    header.Bounds = RectAt(bytes, 8);
    header.Frame = RectAt(bytes, 24);
    // A frame with no area, or one so large that its size overflows, is no picture.
    const std::int64_t frameWidth = std::int64_t{header.Frame.Right} - header.Frame.Left;
    const std::int64_t frameHeight = std::int64_t{header.Frame.Bottom} - header.Frame.Top;
    if (frameWidth <= 0 || frameHeight <= 0 || frameWidth > INT32_MAX || frameHeight > INT32_MAX)
        Invalid();
    header.Handles = LoadU16LE(bytes.data() + 56);
    // A reference device without pixels or millimetres cannot scale the frame; such writers
    // meant the common 96 pixels an inch.
    const std::int32_t devX = I32(bytes, 72);
    const std::int32_t devY = I32(bytes, 76);
    const std::int32_t mmX = I32(bytes, 80);
    const std::int32_t mmY = I32(bytes, 84);
    if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
        header.DevicePixelsX = devX;
        header.DevicePixelsY = devY;
        header.DeviceMillimetresX = mmX;
        header.DeviceMillimetresY = mmY;
    } else {
        header.DevicePixelsX = header.DevicePixelsY = 96 * 100;
        header.DeviceMillimetresX = header.DeviceMillimetresY = 2540;
    }
    // nBytes may be short (then the records end there) or claim more than the file holds (a
    // cut file: what is there is played).
    const std::uint32_t total = LoadU32LE(bytes.data() + 48);
    header.RecordsOffset = headerSize;
    header.RecordsEnd =
        total >= headerSize && total <= bytes.size() ? std::size_t{total} : bytes.size();
    return header;
}

TMetafileHeader ReadWindowsHeader(std::span<const std::uint8_t> bytes) {
    TMetafileHeader header;
    header.Kind = TMetafileKind::Windows;
    std::size_t at = 0;
    if (bytes.size() >= kPlaceableBytes && LoadU32LE(bytes.data()) == kPlaceableKey) {
        // The checksum is not trusted: writers leave it wrong often enough.
        header.Placeable = true;
        header.Box = Rect(I16(bytes, 6), I16(bytes, 8), I16(bytes, 10), I16(bytes, 12));
        header.UnitsPerInch = LoadU16LE(bytes.data() + 14);
        if (header.UnitsPerInch == 0 || header.Box.Right == header.Box.Left ||
            header.Box.Bottom == header.Box.Top)
            Invalid();
        at = kPlaceableBytes;
    }
    if (bytes.size() - at < kWmfHeaderBytes) Invalid();
    const std::uint16_t type = LoadU16LE(bytes.data() + at);
    const std::uint16_t headerWords = LoadU16LE(bytes.data() + at + 2);
    const std::uint16_t version = LoadU16LE(bytes.data() + at + 4);
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300))
        Invalid();
    header.Handles = LoadU16LE(bytes.data() + at + 10);
    header.RecordsOffset = at + kWmfHeaderBytes;
    // mtSize counts 16-bit words from the META_HEADER on; as with EMF, a short count ends the
    // records early and a long one is a cut file.
    const std::uint64_t words = LoadU32LE(bytes.data() + at + 6);
    const std::uint64_t total = words * 2 + at;
    header.RecordsEnd = total >= header.RecordsOffset && total <= bytes.size()
                            ? static_cast<std::size_t>(total)
                            : bytes.size();
    // The first window origin and extent, for a file without the placeable box.
    TMetafileRecords records(bytes, header);
    TMetafileRecord record;
    while (records.Next(record) && !(header.WindowOrigin && header.WindowExtent)) {
        if (record.Bytes.size() < 10) continue;
        const TPoint value{I16(record.Bytes, 8), I16(record.Bytes, 6)};  // y comes first
        if (record.Type == MetafileRecordTypes::kWmfSetWindowOrg && !header.WindowOrigin)
            header.WindowOrigin = value;
        else if (record.Type == MetafileRecordTypes::kWmfSetWindowExt && !header.WindowExtent &&
                 value.X != 0 && value.Y != 0)
            header.WindowExtent = value;
    }
    if (!header.Placeable && !header.WindowExtent) Invalid();
    return header;
}

std::int32_t Scaled(std::int64_t units, std::int64_t perInch, std::int32_t dpi) {
    const double pixels = std::abs(static_cast<double>(units)) * dpi / static_cast<double>(perInch);
    return static_cast<std::int32_t>(
        std::clamp<double>(std::round(pixels), 1.0, MetafileLimits::kMaxEdge));
}

}  // namespace

TMetafileHeader ReadMetafileHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > MetafileLimits::kMaxFileBytes) Invalid();
    if (bytes.size() >= kEmfHeaderBytes &&
        LoadU32LE(bytes.data()) == MetafileRecordTypes::kEmrHeader &&
        LoadU32LE(bytes.data() + 40) == kEmfSignature)
        return ReadEnhancedHeader(bytes);
    if (bytes.size() >= kWmfHeaderBytes) return ReadWindowsHeader(bytes);
    Invalid();
}

TPoint NaturalSize(const TMetafileHeader& header, std::int32_t dpi) {
    if (header.Kind == TMetafileKind::Enhanced) {
        // The frame is in hundredths of a millimetre: 2540 to the inch.
        return {Scaled(std::int64_t{header.Frame.Right} - header.Frame.Left, 2540, dpi),
                Scaled(std::int64_t{header.Frame.Bottom} - header.Frame.Top, 2540, dpi)};
    }
    if (header.Placeable)
        return {Scaled(std::int64_t{header.Box.Right} - header.Box.Left, header.UnitsPerInch, dpi),
                Scaled(std::int64_t{header.Box.Bottom} - header.Box.Top, header.UnitsPerInch, dpi)};
    const TPoint extent = header.WindowExtent.value_or(TPoint{1, 1});
    return {Scaled(extent.X, 96, dpi), Scaled(extent.Y, 96, dpi)};
}

TMetafileRecords::TMetafileRecords(std::span<const std::uint8_t> bytes,
                                   const TMetafileHeader& header)
    : FBytes(bytes),
      FKind(header.Kind),
      FAt(header.RecordsOffset),
      FEnd(std::min(header.RecordsEnd, bytes.size())) {}

bool TMetafileRecords::Next(TMetafileRecord& record) {
    if (FDone || FAt >= FEnd) return false;
    const std::size_t left = FEnd - FAt;
    std::size_t size = 0;
    std::uint32_t type = 0;
    if (FKind == TMetafileKind::Enhanced) {
        if (left < kEmfMinRecord) {
            FDone = true;
            return false;
        }
        type = LoadU32LE(FBytes.data() + FAt);
        size = LoadU32LE(FBytes.data() + FAt + 4);
        // A record that is not a whole number of 32-bit words, or reaches past the end, cannot
        // be framed: nothing after it can be found either.
        if (size < kEmfMinRecord || size % 4 != 0 || size > left) {
            FDone = true;
            return false;
        }
        if (type == MetafileRecordTypes::kEmrEof) FDone = true;
    } else {
        if (left < kWmfMinRecord) {
            FDone = true;
            return false;
        }
        const std::uint64_t words = LoadU32LE(FBytes.data() + FAt);
        type = LoadU16LE(FBytes.data() + FAt + 4);
        if (words * 2 < kWmfMinRecord || words * 2 > left) {
            FDone = true;
            return false;
        }
        size = static_cast<std::size_t>(words * 2);
        if (type == MetafileRecordTypes::kWmfEof) FDone = true;
    }
    record.Type = type;
    record.Bytes = FBytes.subspan(FAt, size);
    FAt += size;
    return true;
}
