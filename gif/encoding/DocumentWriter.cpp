// Writing a whole document: header and logical screen, frames with progress, trailer; the
// frame's descriptor and image data; item files.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <span>

#include "gif/encoding/BestLZWEncoder.h"
#include "gif/encoding/BlockBytes.h"
#include "gif/encoding/EncodingMessages.h"
#include "gif/encoding/LZWCodeParse.h"
#include "gif/encoding/LZWEncoder.h"
#include "gif/encoding/RLEEncoder.h"
#include "gif/model/GIFBlockCodes.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFHeader.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFImageList.h"
#include "gif/model/GIFItem.h"
#include "gif/model/GIFList.h"
#include "gif/model/GIFSubImage.h"
#include "gif/model/GIFTrailer.h"
#include "platform/io/Stream.h"

namespace {

using GIFBlockCodes::kTrailer;
constexpr TRect kNoRect{0, 0, 0, 0};

// Frame flags kept by PrepareDescriptor: interlace (0x40) and the reserved bits (0x18).
constexpr std::uint8_t kKeptFrameFlags = 0x58;
constexpr std::uint8_t kLocalTableFlag = 0x80;
constexpr std::uint8_t kLocalSortFlag = 0x20;
// Equal in value to kLocalTableFlag, but tested in the screen descriptor's flag byte, while the
// local one is set in a frame descriptor's.
constexpr std::uint8_t kGlobalTableFlag = 0x80;

// Writes a table padded with zero triples to entries (at least its own padded size).
void WritePaddedTable(TStream& stream, const TGIFColorMap& table, std::size_t entries) {
    // Zero-filled up front, so the entries after the table's own stay black. With 5 colours and
    // entries 8, 24 bytes go out and the last 9 are zero.
    std::vector<std::uint8_t> bytes(entries * 3, 0);
    const std::size_t count = std::min(entries, static_cast<std::size_t>(table.EntryCount()));
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i * 3] = table.Entries()[i].Red;
        bytes[i * 3 + 1] = table.Entries()[i].Green;
        bytes[i * 3 + 2] = table.Entries()[i].Blue;
    }
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

}  // namespace

void TGIFItem::WriteItemFile(const std::string& fileName) {
    TFileStream stream(fileName, TFileMode::fmCreate);
    SaveToStream(stream);
    stream.Flush();
}

// Items follow each other in list order with nothing written between them, so each item must write
// its own complete block.
void TGIFList::WriteItems(TStream& stream) {
    for (std::int32_t i = 0; i < ItemCount(); ++i) ItemAt(i)->SaveToStream(stream);
}

void TGIFImageList::WriteItems(TStream& stream) {
    const std::int32_t n = ItemCount();
    for (std::int32_t i = 1; i <= n; ++i) {
        FrameAt(i - 1)->SaveToStream(stream);
        if (OwnerImage() != nullptr) {
            // Adding n / 2 rounds to the nearest percent: 3 frames report 33, 67 and 100. The
            // event follows the frame's bytes, and an empty list never reaches the division.
            const auto percent = static_cast<std::uint8_t>((i * 100 + n / 2) / n);
            OwnerImage()->Progress(this, TProgressStage::psRunning, percent, false, kNoRect,
                                   EncodingMessages::kSaving);
        }
    }
}

void TGIFHeader::SaveToStream(TStream& stream) {
    // A header without an owner gets version 0 and is refused, before any byte reaches the stream.
    // Version 1 is written as GIF87a, version 2 as GIF89a.
    const int version = OwnerImage() != nullptr ? OwnerImage()->RequiredVersion() : 0;
    if (version != 1 && version != 2) throw GIFException(EncodingMessages::kUnsupportedVersion);
    const std::uint8_t signature[6] = {
        'G', 'I', 'F', '8', version == 1 ? std::uint8_t{'7'} : std::uint8_t{'9'}, 'a'};
    // Must come before ToBytes, so that the bytes written and the table size worked out below rest
    // on the same flags.
    UpdateScreenFlags();
    stream.WriteBuffer(signature, 6);
    const auto screen = FScreenDescriptor.ToBytes();
    stream.WriteBuffer(screen.data(), static_cast<std::int64_t>(screen.size()));
    if ((FScreenDescriptor.ScreenFlags & kGlobalTableFlag) != 0) {
        // The size field comes from the largest table of the document; a frame's local table
        // may need more bits than the global one. The global table is then written with as
        // many zero entries as the field announces, so that a reader finds the image
        // descriptor where the field says.
        const std::size_t announced = std::size_t{2} << (FScreenDescriptor.ScreenFlags & 0x07);
        // If the size field is 2, announced is 2 << 2 = 8; a global table needing 2 bits has own =
        // 4, so 8 entries are written.
        const std::size_t own = std::size_t{1} << FGlobalColors->BitsNeeded();
        WritePaddedTable(stream, *FGlobalColors, std::max(announced, own));
    }
}

// Rebuilds the flag byte from the local table as it is now; stale table, sort and size bits are
// dropped. An interlaced frame with a sorted table needing 3 bits gets 0x40 | 0x80 | 0x20 | 2 =
// 0xE2.
void TGIFSubImage::PrepareDescriptor() {
    std::uint8_t flags = FFrameDescriptor.FrameFlags & kKeptFrameFlags;
    if (FLocalColors->EntryCount() > 0) {
        flags |= kLocalTableFlag;
        if (FLocalColors->SortedByUse()) flags |= kLocalSortFlag;
        // The format stores the bit count less one: 8 bits become 7, which a reader turns back
        // into 2 << 7 = 256 entries.
        flags |= static_cast<std::uint8_t>((FLocalColors->BitsNeeded() - 1) & 7);
    }
    FFrameDescriptor.FrameFlags = flags;
}

void TGIFSubImage::CompressPixels(TStream& stream) {
    int bits = 0;
    std::int32_t colorLimit = 0;
    if (FLocalColors->EntryCount() > 0) {
        bits = FLocalColors->BitsNeeded();
        colorLimit = FLocalColors->EntryCount();
    } else {
        bits = OwnerImage() != nullptr ? OwnerImage()->MaxBitsPerPixel() : 0;
        colorLimit = std::int32_t{1} << bits;
    }
    // The encoder reads FrameWidth x FrameHeight bytes; never let it past the buffer.
    const std::int64_t pixels = std::int64_t{FrameWidth()} * FrameHeight();
    if (PixelIndices() == nullptr || pixels != FPixelBytes)
        throw GIFException(GIFMessages::kInvalidDimensions);
    if (OwnerImage() != nullptr &&
        OwnerImage()->CompressionKind() == TCompressionKind::BestLzwCompression) {
        const std::shared_ptr<const TPreparedImageData> prepared = std::move(FPreparedImageData);
        const std::span<const std::uint8_t> indices(PixelIndices(),
                                                    static_cast<std::size_t>(pixels));
        int largest = 0;
        for (const std::uint8_t index : indices) largest = std::max<int>(largest, index);
        if (largest >= colorLimit) throw GIFException(EncodingMessages::kColorNotInColorTable);
        if (prepared != nullptr &&
            prepared->Codes(indices, FrameWidth(), FrameHeight(), InterlaceFlag())) {
            stream.WriteBuffer(prepared->Data.data(),
                               static_cast<std::int64_t>(prepared->Data.size()));
            return;
        }
        TBestLZWEncoder best(indices, FrameWidth(), FrameHeight(), InterlaceFlag(),
                             TBestLZWEncoder::MinCodeSizeFor(largest));
        best.Write(stream);
        return;
    }
    // The import's parse, packed, when the frame is still what was parsed (renumbered).
    const std::shared_ptr<const TLZWCodeParse> codes = std::move(FImportedCodes);
    if (codes != nullptr && OwnerImage() != nullptr &&
        OwnerImage()->CompressionKind() == TCompressionKind::LzwCompression && !InterlaceFlag() &&
        codes->WriteIfSame(stream, PixelIndices(), FrameWidth(), FrameHeight(), bits, colorLimit))
        return;
    std::unique_ptr<TGIFEncoder> encoder;
    if (OwnerImage() != nullptr &&
        OwnerImage()->CompressionKind() == TCompressionKind::RleCompression)
        encoder = std::make_unique<TRLEEncoder>();
    else
        encoder = std::make_unique<TLZWEncoder>();
    encoder->EncodeFrame(stream, static_cast<std::uint8_t>(bits), FrameWidth(), FrameHeight(),
                         InterlaceFlag(), PixelIndices(), colorLimit);
}

void TGIFSubImage::SaveToStream(TStream& stream) {
    FExtensionItems->WriteItems(stream);
    if (IsEmpty()) return;
    PrepareDescriptor();
    // The reader takes any byte after a frame's extensions as its separator and keeps it; a
    // decoder knows an image descriptor only by 0x2C.
    auto descriptor = FFrameDescriptor.ToBytes();
    descriptor[0] = GIFBlockCodes::kImageSeparator;
    stream.WriteBuffer(descriptor.data(), static_cast<std::int64_t>(descriptor.size()));
    FLocalColors->WriteTable(stream);
    CompressPixels(stream);
}

void TGIFTrailer::SaveToStream(TStream& stream) { detail::WriteByte(stream, kTrailer); }

void TGIFImage::SaveToStream(TStream& stream) {
    Progress(this, TProgressStage::psStarting, 0, false, kNoRect, EncodingMessages::kSaving);
    // Taken once for the whole write, and forgotten on every way out.
    struct TBitsCache {
        std::optional<int>& Bits;
        ~TBitsCache() { Bits.reset(); }
    } cache{FSavingBitsPerPixel};
    cache.Bits = MaxBitsPerPixel();
    try {
        FDocumentHeader->SaveToStream(stream);
        FFrames->WriteItems(stream);
        TGIFTrailer trailer(this);
        trailer.SaveToStream(stream);
    } catch (...) {
        Progress(this, TProgressStage::psEnding, 0, true, kNoRect, EncodingMessages::kSaving);
        throw;
    }
    Progress(this, TProgressStage::psEnding, 100, true, kNoRect, EncodingMessages::kSaving);
}

void TGIFImage::WriteData(TStream& stream) {
    // Optimizing works on this document itself, so storing can change its frames and tables in
    // memory. Calling SaveToStream directly skips this step.
    if (OptimizeOnStore()) {
        OptimizeDocument(OptimizeOption::OptCrop | OptimizeOption::OptMerge |
                             OptimizeOption::OptCleanup | OptimizeOption::OptCompactTables |
                             OptimizeOption::OptReduceColors,
                         TReductionMethod::KeepColors, TDitherKind::NearestColor, 8);
    }
    SaveToStream(stream);
}
