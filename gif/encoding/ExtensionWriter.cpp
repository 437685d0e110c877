// Writing the extension blocks: graphic control, plain text, comment, application (loop and
// unknown kinds), and the text sub-blocks they share.
#include <algorithm>
#include <cstring>

#include "gif/encoding/BlockBytes.h"
#include "gif/encoding/TextBlocks.h"
#include "gif/model/GIFAppExtNSLoop.h"
#include "gif/model/GIFApplicationExtension.h"
#include "gif/model/GIFBlockCodes.h"
#include "gif/model/GIFCommentExtension.h"
#include "gif/model/GIFExtension.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFTextExtension.h"
#include "gif/model/GIFUnknownAppExtension.h"

namespace {

using GIFBlockCodes::kExtensionIntroducer;
constexpr std::uint8_t kBlockTerminator = 0x00;
constexpr std::uint8_t kAppIdentityBlockSize = 0x0B;
constexpr std::uint8_t kControlBlockSize = TGIFControlBlock::kSize - 2;
constexpr std::uint8_t kTextBlockSize = TGIFTextBlock::kSize - 1;
constexpr std::size_t kMaxSubBlock = 255;

// Looping extension sub-blocks: 0x03, 0x01, loop count; 0x05, 0x02, buffer hint.
constexpr std::uint8_t kLoopBlock[2] = {0x03, 0x01};
constexpr std::uint8_t kBufferBlock[2] = {0x05, 0x02};

}  // namespace

void WriteTextBlocks(TStream& stream, const TGIFTextLines& lines) {
    std::uint8_t block[kMaxSubBlock + 1];
    for (const std::string& line : lines) {
        std::size_t offset = 0;
        while (offset < line.size()) {
            const std::size_t take = std::min(kMaxSubBlock, line.size() - offset);
            block[0] = static_cast<std::uint8_t>(take);
            std::memcpy(block + 1, line.data() + offset, take);
            stream.WriteBuffer(block, static_cast<std::int64_t>(take + 1));
            offset += take;
        }
    }
    detail::WriteByte(stream, kBlockTerminator);
}

void TGIFExtension::SaveToStream(TStream& stream) {
    const std::uint8_t bytes[2] = {kExtensionIntroducer, ExtensionLabel()};
    stream.WriteBuffer(bytes, 2);
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    // Flags, delay and transparent index as held. The block size and the terminator are the
    // block's frame, not its content: the reader keeps them as a damaged file had them, and
    // any other value there would make a decoder read the following blocks as sub-blocks.
    auto bytes = FControlBlock.ToBytes();
    bytes[0] = kControlBlockSize;
    bytes[TGIFControlBlock::kSize - 1] = kBlockTerminator;
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TGIFTextExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    // Text grid, cell size and colour indices as held; the block size is always 12, since
    // the 12 bytes are what is written (a damaged file's size byte is kept by the reader).
    auto bytes = FTextBlock.ToBytes();
    bytes[0] = kTextBlockSize;
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    WriteTextBlocks(stream, FTextLines);
}

void TGIFCommentExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    WriteTextBlocks(stream, FCommentLines);
}

void TGIFApplicationExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    detail::WriteByte(stream, kAppIdentityBlockSize);
    stream.WriteBuffer(FAppIdentity.data(), static_cast<std::int64_t>(FAppIdentity.size()));
    WritePayload(stream);
}

void TGIFAppExtNSLoop::WritePayload(TStream& stream) {
    stream.WriteBuffer(kLoopBlock, 2);
    detail::WriteU16LE(stream, FLoopCount);
    if (FBufferHint != 0) {
        stream.WriteBuffer(kBufferBlock, 2);
        detail::WriteU32LE(stream, FBufferHint);
    }
    detail::WriteByte(stream, kBlockTerminator);
}

void TGIFUnknownAppExtension::WritePayload(TStream& stream) {
    std::uint8_t block[kMaxSubBlock + 1];
    for (const auto& raw : FRawBlocks) {
        const std::size_t length = raw->BlockLength();
        // A zero length would end the sub-block chain here and leave the rest as garbage
        // to a reader; such a block carries no data, so it is left out.
        if (length == 0) continue;
        block[0] = static_cast<std::uint8_t>(length);
        // The bytes are held in a separate vector; never read past it (zeros fill a shortfall).
        const std::size_t held = std::min(length, raw->BlockBytes().size());
        std::memcpy(block + 1, raw->BlockBytes().data(), held);
        std::memset(block + 1 + held, 0, length - held);
        stream.WriteBuffer(block, static_cast<std::int64_t>(length + 1));
    }
    detail::WriteByte(stream, kBlockTerminator);
}
