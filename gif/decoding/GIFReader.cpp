// The read side of the document: the document, header, frame list, frame, frame data and
// trailer reads of a GIF87a/GIF89a stream.
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <span>

#include "gif/decoding/DecodingMessages.h"
#include "gif/decoding/LZWDecoder.h"
#include "gif/decoding/StreamReading.h"
#include "gif/model/GIFBlockCodes.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFExtensionList.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFHeader.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFImageList.h"
#include "gif/model/GIFItem.h"
#include "gif/model/GIFSubImage.h"
#include "gif/model/GIFTrailer.h"
#include "platform/io/Stream.h"

namespace {

using GIFBlockCodes::kExtensionIntroducer;
using GIFBlockCodes::kImageSeparator;
using GIFBlockCodes::kTrailer;
constexpr std::uint8_t kGlobalTableFlag = 0x80;
constexpr std::uint8_t kLocalTableFlag = 0x80;
// Files from some tools carry a few bytes (a length prefix, a resource header) before the
// signature; only a gap of exactly 4 is looked for.
constexpr std::int64_t kSignatureSkip = 4;

const TRect kNoRect{0, 0, 0, 0};

bool HasGIFSignature(std::span<const std::uint8_t, 6> bytes) {
    return std::toupper(bytes[0]) == 'G' && std::toupper(bytes[1]) == 'I' &&
           std::toupper(bytes[2]) == 'F';
}

// A table of 2 << (flags & 7) entries: 2 to 256.
std::int32_t TableSize(std::uint8_t flags) { return 2 << (flags & 7); }

// The next byte that is not 0; false when the stream ends first.
bool ReadNonZeroByte(TStream& stream, std::uint8_t& value) {
    do {
        if (!ReadOptionalByte(stream, value)) return false;
    } while (value == 0);
    return true;
}

void StepBack(TStream& stream) { stream.Seek(-1, TSeekOrigin::soCurrent); }

std::uint8_t PercentOf(std::int64_t position, std::int64_t size) {
    if (size <= 0 || position >= size) return 100;
    if (position <= 0) return 0;
    return static_cast<std::uint8_t>((position * 100 + size / 2) / size);
}

}  // namespace

void TGIFItem::ReadItemFile(const std::string& fileName) {
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

void TGIFImage::LoadFromStream(TStream& stream) {
    Progress(this, TProgressStage::psStarting, 0, false, kNoRect, DecodingMessages::kLoading);
    try {
        ClearDocument();
        const std::int64_t start = stream.Position();
        try {
            DocumentHeader().LoadFromStream(stream);
            Frames().ReadItems(stream, this);
            // The trailer is read and checked but not kept in the document.
            TGIFTrailer trailer(this);
            trailer.LoadFromStream(stream);
        } catch (...) {
            stream.SetPosition(start);
            throw;
        }
    } catch (...) {
        Progress(this, TProgressStage::psEnding, 0, true, kNoRect, DecodingMessages::kLoading);
        throw;
    }
    Progress(this, TProgressStage::psEnding, 100, true, kNoRect, DecodingMessages::kLoading);
}

void TGIFHeader::LoadFromStream(TStream& stream) {
    // Header: "GIF" and a version that is not examined; any version is read alike.
    const std::int64_t start = stream.Position();
    std::array<std::uint8_t, 6> signature{};
    ReadExact(stream, signature);
    if (!HasGIFSignature(signature)) {
        stream.SetPosition(start + kSignatureSkip);
        ReadExact(stream, signature);
        if (!HasGIFSignature(signature)) throw GIFException(DecodingMessages::kInvalidSignature);
    }
    // Logical screen descriptor: width, height (u16 LE), flags, background index, aspect.
    std::array<std::uint8_t, TGIFScreenDescriptor::kSize> screen{};
    ReadExact(stream, screen);
    ScreenDescriptor() = TGIFScreenDescriptor::FromBytes(screen);
    // The file's sort flag is not kept: the table's SortedByUse stays false.
    if ((ScreenDescriptor().ScreenFlags & kGlobalTableFlag) != 0)
        GlobalColors().ReadTable(stream, TableSize(ScreenDescriptor().ScreenFlags));
    else
        GlobalColors().RemoveAll();
}

void TGIFImageList::ReadItems(TStream& stream, TPersistent* parent) {
    auto* document = dynamic_cast<TGIFImage*>(parent);
    if (document == nullptr) document = OwnerImage();
    std::uint8_t block = 0;
    if (!ReadNonZeroByte(stream, block)) return;
    while (block != kTrailer) {
        StepBack(stream);  // the item reads the byte again
        if (block != kExtensionIntroducer && block != kImageSeparator) {
            // Left at the unknown byte: the trailer then reports it too.
            ReportWarning(kGIFWarningSeverity, DecodingMessages::kUnknownBlockType);
            return;
        }
        auto frame = std::make_unique<TGIFSubImage>(document);
        frame->LoadFromStream(stream);
        AppendItem(std::move(frame));
        if (document != nullptr)
            document->Progress(this, TProgressStage::psRunning,
                               PercentOf(stream.Position(), stream.Size()), false, kNoRect,
                               DecodingMessages::kLoading);
        if (!ReadNonZeroByte(stream, block)) return;
    }
    StepBack(stream);  // the trailer reads it
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
    ClearFrame();
    ExtensionItems().ReadItems(stream, this);
    // Extensions without an image after them (a closing comment) make an empty frame.
    std::uint8_t next = 0;
    if (!ReadOptionalByte(stream, next)) return;
    StepBack(stream);
    if (next == kTrailer || next == 0) return;

    // Image descriptor: separator (not checked), left, top, width, height (u16 LE), flags.
    std::array<std::uint8_t, TGIFFrameDescriptor::kSize> descriptor{};
    ReadExact(stream, descriptor);
    FrameDescriptor() = TGIFFrameDescriptor::FromBytes(descriptor);
    if (FrameWidth() == 0 || FrameHeight() == 0) {
        // Some writers leave the size out; the frame then covers the logical screen.
        TGIFImage* document = OwnerImage();
        FrameDescriptor().FrameHeight =
            document != nullptr ? document->DocumentHeader().ScreenDescriptor().LogicalHeight : 0;
        FrameDescriptor().FrameWidth =
            document != nullptr ? document->DocumentHeader().ScreenDescriptor().LogicalWidth : 0;
        ReportWarning(kGIFWarningSeverity, GIFMessages::kExceedsScreen);
    }
    if ((FrameDescriptor().FrameFlags & kLocalTableFlag) != 0)
        LocalColors().ReadTable(stream, TableSize(FrameDescriptor().FrameFlags));
    DecodePixels(stream);
}

void TGIFSubImage::DecodePixels(TStream& stream) {
    // The minimum code size is the one thing of the image data that can refuse a frame before
    // its buffer exists; the decoder reads it again.
    std::uint8_t minCodeSize = 0;
    if (ReadOptionalByte(stream, minCodeSize)) {
        StepBack(stream);
        if (minCodeSize > TLZWDecoder::kMaxMinCodeSize)
            throw GIFException(DecodingMessages::kInvalidCodeSize);
    }
    // Within the document's pixel budget, or refused before any memory is taken.
    AllocatePixels();
    // Pixels the data does not reach show the transparent colour, or else index 0. The fresh
    // buffer is zero already: a large frame with little data then touches few of its pages.
    const std::uint8_t fill = HasTransparency() && ControlExtension() != nullptr
                                  ? ControlExtension()->TransparentIndex()
                                  : std::uint8_t{0};
    if (fill != 0 && PixelBytes() > 0)
        std::memset(PixelIndices(), fill, static_cast<std::size_t>(PixelBytes()));
    const TLZWDecoder::TWarningSink warning = [this](const std::string& message) {
        ReportWarning(kGIFWarningSeverity, message);
    };
    TLZWDecoder::DecodeFrame(stream, PixelIndices(), FrameWidth(), FrameHeight(), InterlaceFlag(),
                             fill, warning);
}

void TGIFTrailer::LoadFromStream(TStream& stream) {
    // A missing trailer (the file ends after the last image) is accepted silently.
    std::uint8_t byte = 0;
    if (ReadOptionalByte(stream, byte) && byte != kTrailer)
        ReportWarning(kGIFWarningSeverity, DecodingMessages::kInvalidTrailer);
}
