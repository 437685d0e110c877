// The read side of the extensions: the extension list, class resolution through the label and
// identity registries, and each extension kind's block read.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "gif/decoding/DecodingMessages.h"
#include "gif/decoding/StreamReading.h"
#include "gif/model/ExtensionList.h"
#include "gif/model/GIFAppExtNSLoop.h"
#include "gif/model/GIFApplicationExtension.h"
#include "gif/model/GIFBlock.h"
#include "gif/model/GIFBlockCodes.h"
#include "gif/model/GIFCommentExtension.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFExtension.h"
#include "gif/model/GIFExtensionList.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFSubImage.h"
#include "gif/model/GIFTextExtension.h"
#include "gif/model/GIFUnknownAppExtension.h"
#include "platform/io/LittleEndian.h"
#include "platform/io/Stream.h"

namespace {

using GIFBlockCodes::kExtensionIntroducer;
using GIFBlockCodes::kImageSeparator;
using GIFBlockCodes::kTrailer;
constexpr std::uint8_t kShortIdentityLength = 10;
constexpr std::uint8_t kIdentityLength = 11;
// Looping sub-block identifiers (low 3 bits): 1 loop count (u16), 2 buffer hint (u32).
constexpr std::uint8_t kLoopCountBlock = 1;
constexpr std::uint8_t kBufferHintBlock = 2;

// Moves forward by count bytes, but never past the end of the stream.
void SkipBytes(TStream& stream, std::int64_t count) {
    const std::int64_t left = std::max<std::int64_t>(0, stream.Size() - stream.Position());
    stream.Seek(std::min(count, left), TSeekOrigin::soCurrent);
}

std::uint16_t ReadU16LE(std::span<const std::uint8_t, 2> b) { return LoadU16LE(b.data()); }

std::uint32_t ReadU32LE(std::span<const std::uint8_t, 4> b) { return LoadU32LE(b.data()); }

// A missing byte reads as 0: for the looping extension's sub-blocks that ends the loop.
std::uint8_t ReadByteOrZero(TStream& stream) {
    std::uint8_t value = 0;
    return ReadOptionalByte(stream, value) ? value : std::uint8_t{0};
}

}  // namespace

void TGIFExtensionList::ReadItems(TStream& stream, TPersistent* parent) {
    auto* frame = dynamic_cast<TGIFSubImage*>(parent);
    std::uint8_t next = 0;
    if (!ReadOptionalByte(stream, next)) return;
    while (next != kImageSeparator && next != kTrailer) {
        if (next != kExtensionIntroducer) {
            // The frame goes on: a 0 ends it without an image, anything else is taken as its
            // image separator.
            ReportWarning(kGIFWarningSeverity, DecodingMessages::kInvalidIntroducer);
            break;
        }
        const TGIFExtensionClass* extensionClass = TGIFExtension::ResolveExtensionClass(stream);
        if (extensionClass == nullptr) throw GIFException(DecodingMessages::kUnknownExtension);
        stream.Seek(-1, TSeekOrigin::soCurrent);  // the item reads its introducer again
        std::unique_ptr<TGIFExtension> extension = extensionClass->Create(frame);
        extension->LoadFromStream(stream);
        AppendItem(std::move(extension));
        if (!ReadOptionalByte(stream, next)) return;
    }
    stream.Seek(-1, TSeekOrigin::soCurrent);  // the frame reads the stopping byte again
}

const TGIFExtensionClass* TGIFExtension::ResolveExtensionClass(TStream& stream) {
    const std::int64_t start = stream.Position();
    std::uint8_t label = 0;
    if (!ReadOptionalByte(stream, label)) return nullptr;
    const TGIFExtensionClass* extensionClass = ExtensionList().ClassOfLabel(label);
    // Each refinement reads on from where the previous one stopped; the search ends when a
    // class refines to itself. Every change of class consumes bytes, so the stream bounds it.
    while (extensionClass != nullptr) {
        const TGIFExtensionClass* refined =
            extensionClass->RefineExtensionClass(*extensionClass, stream);
        if (refined == extensionClass) break;
        extensionClass = refined;
    }
    stream.SetPosition(start);
    return extensionClass;
}

const TGIFExtensionClass* TGIFExtension::RefineExtensionClass(const TGIFExtensionClass& self,
                                                              TStream&) {
    return &self;
}

const TGIFExtensionClass* TGIFApplicationExtension::RefineExtensionClass(
    const TGIFExtensionClass& self, TStream& stream) {
    const std::int64_t start = stream.Position();
    std::uint8_t length = 0;
    if (!ReadOptionalByte(stream, length)) return nullptr;
    if (length == kShortIdentityLength) {
        std::array<std::uint8_t, kShortIdentityLength> identity{};
        if (stream.Read(identity.data(), kShortIdentityLength) != kShortIdentityLength)
            return nullptr;
        return &TGIFUnknownAppExtension::StaticClass();
    }
    if (length == kIdentityLength) {
        TGIFAppIdentity identity{};
        if (stream.Read(identity.data(), kIdentityLength) == kIdentityLength) {
            const TGIFExtensionClass* known = AppExtensionList().ClassOfIdentity(identity);
            return known != nullptr ? known : &TGIFUnknownAppExtension::StaticClass();
        }
    }
    stream.SetPosition(start);
    return &self;
}

void TGIFExtension::LoadFromStream(TStream& stream) {
    std::array<std::uint8_t, 2> head{};
    ReadExact(stream, head);
    if (head[0] != kExtensionIntroducer) throw GIFException(DecodingMessages::kInvalidIntroducer);
    if (head[1] != ExtensionLabel()) throw GIFException(DecodingMessages::kExtensionMismatch);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    // Block size, flags, delay (u16 LE), transparent index, terminator: kept as read, even
    // when fewer than 6 bytes arrive.
    std::array<std::uint8_t, TGIFControlBlock::kSize> bytes = ControlBlock().ToBytes();
    const std::int64_t got = stream.Read(bytes.data(), TGIFControlBlock::kSize);
    ControlBlock() = TGIFControlBlock::FromBytes(bytes);
    if (got < static_cast<std::int64_t>(TGIFControlBlock::kSize)) {
        ReportWarning(kGIFWarningSeverity, GIFMessages::kPrematureEnd);
        return;
    }
    if (TransparentFlag() && OwnerFrame() != nullptr) OwnerFrame()->SetHasTransparency(true);
}

void TGIFTextExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    std::array<std::uint8_t, TGIFTextBlock::kSize> bytes{};
    ReadExact(stream, bytes);
    TextBlock() = TGIFTextBlock::FromBytes(bytes);
    ReadTextBlocks(stream, TextLines());
}

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    ReadTextBlocks(stream, CommentLines());
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    // Identity block: its length, then 8 identifier and 3 authentication bytes. Some old
    // writers send only 10 bytes; the 11th then stays 0.
    const std::uint8_t length = ReadByteOrZero(stream);
    if (length < kShortIdentityLength)
        throw GIFException(DecodingMessages::kUnsupportedAppBlockSize);
    if (length == kShortIdentityLength) {
        AppIdentity().fill(0);
        ReadExact(stream, std::span<std::uint8_t>(AppIdentity().data(), kShortIdentityLength));
    } else {
        ReadExact(stream, AppIdentity());
        SkipBytes(stream, length - kIdentityLength);
    }
    ReadPayload(stream);
}

void TGIFUnknownAppExtension::ReadPayload(TStream& stream) {
    RawBlocks().clear();
    std::uint8_t length = 0;
    while (ReadOptionalByte(stream, length) && length != 0) {
        auto block = std::make_unique<TGIFBlock>(length);
        ReadExact(stream, block->BlockBytes());
        RawBlocks().push_back(std::move(block));
    }
}

void TGIFAppExtNSLoop::ReadPayload(TStream& stream) {
    for (;;) {
        const std::uint8_t length = ReadByteOrZero(stream);
        if (length == 0) break;
        const std::uint8_t identifier = ReadByteOrZero(stream);
        std::int64_t consumed = 1;
        if ((identifier & 7) == kLoopCountBlock) {
            if (length < 3) throw GIFException(DecodingMessages::kInvalidData);
            std::array<std::uint8_t, 2> count{};
            ReadExact(stream, count);
            SetLoopCount(ReadU16LE(count));
            consumed += 2;
        } else if ((identifier & 7) == kBufferHintBlock) {
            if (length < 5) throw GIFException(DecodingMessages::kInvalidData);
            std::array<std::uint8_t, 4> hint{};
            ReadExact(stream, hint);
            SetBufferHint(ReadU32LE(hint));
            consumed += 4;
        }
        SkipBytes(stream, length - consumed);
    }
}
