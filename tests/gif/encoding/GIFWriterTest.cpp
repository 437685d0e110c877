// The sub-block writer: 255-byte blocks, the flush on destruction, refused stream operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "gif/encoding/GIFWriter.h"
#include "platform/core/Exceptions.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/FailingStream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sub-block lengths of a run of blocks (no terminator is written by the writer).
std::vector<int> BlockLengths(const Bytes& bytes) {
    std::vector<int> lengths;
    // Each step skips the length byte and the data it announces: for 256 data bytes, the length
    // 255 at offset 0 leads to offset 256, where the length 1 is read and the walk ends at 258.
    for (std::size_t i = 0; i < bytes.size(); i += bytes[i] + 1u) lengths.push_back(bytes[i]);
    return lengths;
}

TEST(GIFWriterTest, CutsWritesIntoFullBlocksAndARest) {
    const struct {
        int count;
        std::vector<int> lengths;
    } cases[] = {{1, {1}},        {254, {254}},          {255, {255}},
                 {256, {255, 1}}, {600, {255, 255, 90}}, {510, {255, 255}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        TMemoryStream target;
        Bytes data(static_cast<std::size_t>(c.count));
        // Values wrap after 255, but neighbouring bytes always differ, so a byte lost or doubled
        // at a block boundary shows up in the payload comparison.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
        {
            // The inner scope destroys the writer before target is read; the rest, such as the
            // last 90 of 600 bytes, is only flushed by the destructor.
            TGIFWriter writer(target);
            EXPECT_EQ(writer.Write(data.data(), c.count), c.count);
        }
        EXPECT_EQ(BlockLengths(target.Bytes()), c.lengths);
        Bytes payload;
        // Drops the length bytes and joins the data again, to compare content as well as block
        // sizes.
        for (std::size_t i = 0; i < target.Bytes().size(); i += target.Bytes()[i] + 1u)
            payload.insert(
                payload.end(), target.Bytes().begin() + static_cast<std::ptrdiff_t>(i + 1),
                target.Bytes().begin() + static_cast<std::ptrdiff_t>(i + 1 + target.Bytes()[i]));
        EXPECT_EQ(payload, data);
    }
}

TEST(GIFWriterTest, PutByteMatchesWrite) {
    TMemoryStream viaPut;
    TMemoryStream viaWrite;
    Bytes data(300);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 3);
    {
        TGIFWriter writer(viaPut);
        for (auto b : data) writer.PutByte(b);
    }
    {
        TGIFWriter writer(viaWrite);
        // The split leaves 100 bytes pending, so the second call must top up that block with 155
        // bytes and keep 45 for the flush.
        writer.Write(data.data(), 100);
        writer.Write(data.data() + 100, 200);
    }
    EXPECT_EQ(viaPut.Bytes(), viaWrite.Bytes());
}

TEST(GIFWriterTest, WritesNothingWithoutData) {
    TMemoryStream target;
    { TGIFWriter writer(target); }
    // Not even a zero length byte may appear, since GIF readers take that as the block terminator.
    EXPECT_TRUE(target.Bytes().empty());
    {
        TGIFWriter writer(target);
        Bytes block(255, 1);
        writer.Write(block.data(), 255);
    }
    // A full block leaves no pending data: no empty sub-block follows it.
    EXPECT_EQ(target.Bytes().size(), 256u);
}

TEST(GIFWriterTest, RefusesReadAndSeek) {
    TMemoryStream target;
    TGIFWriter writer(target);
    std::uint8_t b = 0;
    EXPECT_THROW_MSG(writer.Read(&b, 1), Exception, "Invalid stream operation");
    EXPECT_THROW_MSG(writer.Seek(0, TSeekOrigin::soBeginning), Exception,
                     "Invalid stream operation");
    // Unlike the writer, the bare stream refuses Write too.
    TGIFStream bare(target);
    EXPECT_THROW_MSG(bare.Write(&b, 1), Exception, "Invalid stream operation");
    EXPECT_THROW_MSG(bare.Read(&b, 1), Exception, "Invalid stream operation");
}

TEST(GIFWriterTest, ShortWriteRaisesWriteError) {
    TFailingStream target(100);
    TGIFWriter writer(target);
    // 255 bytes complete a block, so the target is written to inside Write and the error surfaces
    // there, not in the destructor.
    Bytes data(255, 7);
    EXPECT_THROW_MSG(writer.Write(data.data(), 255), EWriteError, "Stream-Write-Fehler");
}

}  // namespace
