// Tiny EMF and WMF files built in memory for the metafile tests, record by record.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

/// An EMF of a square picture of `pixels` at 96 pixels an inch: the 88-byte header, the
/// records added, the end-of-file record. Record fields are 32-bit words.
class TEmfBuilder {
  public:
    explicit TEmfBuilder(std::int32_t pixels = 40, std::uint16_t handles = 4)
        : FPixels(pixels), FHandles(handles) {}
    /// Appends a record of the type with the 32-bit fields after its type and size.
    TEmfBuilder& Record(std::uint32_t type, std::initializer_list<std::uint32_t> words) {
        FRecords.push_back(type);
        FRecords.push_back(static_cast<std::uint32_t>(8 + 4 * words.size()));
        FRecords.insert(FRecords.end(), words.begin(), words.end());
        ++FCount;
        return *this;
    }
    /// Appends a record whose size field claims `size` bytes, whatever follows.
    TEmfBuilder& RawRecord(std::uint32_t type, std::uint32_t size,
                           std::initializer_list<std::uint32_t> words) {
        FRecords.push_back(type);
        FRecords.push_back(size);
        FRecords.insert(FRecords.end(), words.begin(), words.end());
        ++FCount;
        return *this;
    }
    [[nodiscard]] std::vector<std::uint8_t> Bytes() const {
        // Frame: pixels at 96 an inch in 0.01 mm; reference device 96 pixels an inch (960
        // pixels on 254 mm).
        const auto frame = static_cast<std::uint32_t>((FPixels * 2540 + 48) / 96);
        std::vector<std::uint32_t> words = {1,
                                            88,
                                            0,
                                            0,
                                            static_cast<std::uint32_t>(FPixels - 1),
                                            static_cast<std::uint32_t>(FPixels - 1),
                                            0,
                                            0,
                                            frame,
                                            frame,
                                            0x464D4520,
                                            0x10000,
                                            0 /* nBytes */,
                                            FCount + 2,
                                            FHandles /* nHandles, reserved 0 */,
                                            0,
                                            0,
                                            0,
                                            960,
                                            960,
                                            254,
                                            254};
        words.insert(words.end(), FRecords.begin(), FRecords.end());
        for (const std::uint32_t w : {14u, 20u, 0u, 16u, 20u}) words.push_back(w);
        words[12] = static_cast<std::uint32_t>(words.size() * 4);
        std::vector<std::uint8_t> bytes;
        for (const std::uint32_t w : words)
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        return bytes;
    }

  private:
    std::int32_t FPixels;
    std::uint32_t FHandles;
    std::uint32_t FCount = 0;
    std::vector<std::uint32_t> FRecords;
};

/// A WMF with the placeable header (box 0, 0, pixels, pixels at 96 units an inch) or without
/// it; records of 16-bit parameter words.
class TWmfBuilder {
  public:
    explicit TWmfBuilder(bool placeable = true, std::int16_t pixels = 40, std::uint16_t objects = 4)
        : FPlaceable(placeable), FPixels(pixels), FObjects(objects) {}
    TWmfBuilder& Record(std::uint16_t function, std::initializer_list<std::uint16_t> words) {
        const auto size = static_cast<std::uint32_t>(3 + words.size());
        FRecords.push_back(static_cast<std::uint16_t>(size & 0xFFFF));
        FRecords.push_back(static_cast<std::uint16_t>(size >> 16));
        FRecords.push_back(function);
        FRecords.insert(FRecords.end(), words.begin(), words.end());
        return *this;
    }
    [[nodiscard]] std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint16_t> words;
        if (FPlaceable) {
            const auto p = static_cast<std::uint16_t>(FPixels);
            words = {0xCDD7, 0x9AC6, 0, 0, 0, p, p, 96, 0, 0, 0};
        }
        const std::size_t start = words.size();
        std::vector<std::uint16_t> records = FRecords;
        records.insert(records.end(), {std::uint16_t{3}, std::uint16_t{0}, std::uint16_t{0}});
        const auto total = static_cast<std::uint32_t>(9 + records.size());
        for (const std::uint16_t w :
             {std::uint16_t{1}, std::uint16_t{9}, std::uint16_t{0x0300},
              static_cast<std::uint16_t>(total & 0xFFFF), static_cast<std::uint16_t>(total >> 16),
              FObjects, std::uint16_t{0}, std::uint16_t{0}, std::uint16_t{0}})
            words.push_back(w);
        (void)start;
        words.insert(words.end(), records.begin(), records.end());
        std::vector<std::uint8_t> bytes;
        for (const std::uint16_t w : words) {
            bytes.push_back(static_cast<std::uint8_t>(w));
            bytes.push_back(static_cast<std::uint8_t>(w >> 8));
        }
        return bytes;
    }

  private:
    bool FPlaceable;
    std::int16_t FPixels;
    std::uint16_t FObjects;
    std::vector<std::uint16_t> FRecords;
};
