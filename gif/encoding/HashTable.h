// THashTable: the LZW encoder's string table, (prefix code, pixel) → code, in one 128 kB block.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Object.h"

/// An open-addressing table of 32768 32-bit slots. Codes are held in a scrambled numbering
/// (ScrambleCode, a bijection of the 12-bit codes): a used slot holds (key << 12) | scrambled
/// code, with key = (scrambled prefix << 8) | pixel; an empty slot has every bit set. Only code
/// 4095 scrambles to 0xFFF, and it is never a prefix, so no key reaches the empty pattern. The
/// table holds at most 4089 strings between two clears, so it stays at most an eighth full:
/// on dithered pictures most lookups miss, and a fuller table's longer probes cost more than
/// its smaller size saves.
///
/// Why scrambled: the home slot is the scrambled prefix XOR a hash of the pixel. The pixel's
/// part is known before the previous lookup ends, so a match leads to the next probe through a
/// single XOR, not a multiply; the scrambling (a multiply, done only when a code is assigned or
/// written) spreads the sequentially assigned codes so that linear probing finds no long runs.
class THashTable : public TObject {
  public:
    static constexpr int kSlotBits = 15;
    static constexpr std::uint32_t kSlotCount = 1u << kSlotBits;
    static constexpr std::uint32_t kSlotMask = kSlotCount - 1;
    static constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;
    static constexpr std::uint32_t kHashFactor = 0x9E3779B1u;
    /// ScrambleCode multiplies by this odd number (about 4096 / golden ratio), UnscrambleCode by
    /// its inverse modulo 4096.
    static constexpr std::uint32_t kScrambleFactor = 2531;
    static constexpr std::uint32_t kUnscrambleFactor = 971;
    static_assert((kScrambleFactor * kUnscrambleFactor) % 4096 == 1);

    /// A table with every slot empty.
    THashTable();

    /// Empties every slot.
    void EmptyAll() noexcept;
    /// Stores code for key ((prefix code << 8) | pixel, plain numbering); a key is stored at most
    /// once between two clears.
    void StoreCode(std::uint32_t key, std::uint32_t code) noexcept {
        const std::uint32_t slotKey = ScrambleKey(key);
        FSlotArray[ProbeSlot(FSlotArray.get(), slotKey)] = (slotKey << 12) | ScrambleCode(code);
    }
    /// The code stored for key (plain numbering), or −1.
    [[nodiscard]] std::int32_t FindCode(std::uint32_t key) const noexcept {
        const std::uint32_t slot = FSlotArray[ProbeSlot(FSlotArray.get(), ScrambleKey(key))];
        return slot == kEmptySlot ? -1 : static_cast<std::int32_t>(UnscrambleCode(slot & 0xFFFu));
    }
    /// The code's number in the table: ((code + 1) × kScrambleFactor − 1) mod 4096, so that
    /// 4095 maps to 0xFFF.
    [[nodiscard]] static constexpr std::uint32_t ScrambleCode(std::uint32_t code) noexcept {
        return ((code + 1) * kScrambleFactor - 1) & 0xFFFu;
    }
    /// The inverse of ScrambleCode.
    [[nodiscard]] static constexpr std::uint32_t UnscrambleCode(std::uint32_t scrambled) noexcept {
        return ((scrambled + 1) * kUnscrambleFactor - 1) & 0xFFFu;
    }
    /// A plain key with its prefix code scrambled.
    [[nodiscard]] static constexpr std::uint32_t ScrambleKey(std::uint32_t key) noexcept {
        return (ScrambleCode(key >> 8) << 8) | (key & 0xFFu);
    }
    /// The slot where the probe for a key (scrambled prefix) starts.
    [[nodiscard]] static std::uint32_t HomeSlot(std::uint32_t slotKey) noexcept {
        return (slotKey >> 8) ^ PixelShare(slotKey & 0xFFu);
    }
    /// The pixel's part of HomeSlot: the top 13 bits of a multiplicative hash.
    [[nodiscard]] static constexpr std::uint32_t PixelShare(std::uint32_t pixel) noexcept {
        return (pixel * kHashFactor) >> (32 - kSlotBits);
    }
    /// The slot probed after slot.
    [[nodiscard]] static std::uint32_t NextSlot(std::uint32_t slot) noexcept {
        return (slot + 1) & kSlotMask;
    }
    /// The slot holding slotKey (scrambled prefix), or the empty slot where it would be stored.
    [[nodiscard]] static std::uint32_t ProbeSlot(const std::uint32_t* slots,
                                                 std::uint32_t slotKey) noexcept {
        std::uint32_t h = HomeSlot(slotKey);
        for (;;) {
            const std::uint32_t slot = slots[h];
            if ((slot >> 12) == slotKey || slot == kEmptySlot) return h;
            h = NextSlot(h);
        }
    }
    /// The slot words, for the encoder's inner loop.
    [[nodiscard]] std::uint32_t* Slots() noexcept { return FSlotArray.get(); }

    [[nodiscard]] std::string ClassName() const override { return "THashTable"; }

  private:
    std::unique_ptr<std::uint32_t[]> FSlotArray;
};
