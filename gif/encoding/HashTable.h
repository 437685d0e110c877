// THashTable: the LZW encoder's string table, (prefix code, pixel) → code, in 80 kB.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Object.h"

/// An open-addressing table of 32768 16-bit slots, each empty (every bit set) or holding a code,
/// beside the key of every code. Codes are held in a scrambled numbering (ScrambleCode, a
/// bijection of the 12-bit codes); a key is (scrambled prefix << 8) | pixel. The table holds at
/// most 4089 strings between two clears, so it stays at most an eighth full:
/// on dithered pictures most lookups miss, and a fuller table's longer probes cost more than
/// its smaller size saves.
///
/// Why codes in the slots and keys aside: on a hit, the next probe's slot depends only on the
/// code just loaded, not on the key comparison (a branch, taken on trust by the processor), so
/// the chain of dependent loads through a long match runs through 64 kB of slots rather than
/// 128 kB of key-and-code words, mostly in the first-level cache; the keys (16 kB) are read off
/// that chain.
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
    static constexpr std::uint16_t kEmptySlot = 0xFFFFu;
    static constexpr std::uint32_t kCodeCount = 4096;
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
        const std::uint32_t scrambled = ScrambleCode(code);
        FSlotArray[ProbeSlot(FSlotArray.get(), FKeyArray.get(), slotKey)] =
            static_cast<std::uint16_t>(scrambled);
        FKeyArray[scrambled] = slotKey;
    }
    /// The code stored for key (plain numbering), or −1.
    [[nodiscard]] std::int32_t FindCode(std::uint32_t key) const noexcept {
        const std::uint32_t slot =
            FSlotArray[ProbeSlot(FSlotArray.get(), FKeyArray.get(), ScrambleKey(key))];
        return slot == kEmptySlot ? -1 : static_cast<std::int32_t>(UnscrambleCode(slot));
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
    [[nodiscard]] static std::uint32_t ProbeSlot(const std::uint16_t* slots,
                                                 const std::uint32_t* keys,
                                                 std::uint32_t slotKey) noexcept {
        std::uint32_t h = HomeSlot(slotKey);
        FindCode(slots, keys, slotKey, h);
        return h;
    }
    /// The stored (scrambled) code of slotKey, or kEmptySlot; h goes in as the home slot (the
    /// inner loops derive it as prefix ^ PixelShare(pixel)) and comes out as the slot found,
    /// or the empty slot where the key would be stored.
    static std::uint32_t FindCode(const std::uint16_t* slots, const std::uint32_t* keys,
                                  std::uint32_t slotKey, std::uint32_t& h) noexcept {
        for (;;) {
            const std::uint32_t slot = slots[h];
            if (slot == kEmptySlot || keys[slot] == slotKey) return slot;
            h = NextSlot(h);
        }
    }
    /// The slots, for the encoder's inner loop.
    [[nodiscard]] std::uint16_t* Slots() noexcept { return FSlotArray.get(); }
    /// The key of every stored code (by scrambled code), for the encoder's inner loop; entries of
    /// codes not stored since the last clear are stale.
    [[nodiscard]] std::uint32_t* Keys() noexcept { return FKeyArray.get(); }

    [[nodiscard]] std::string ClassName() const override { return "THashTable"; }

  private:
    std::unique_ptr<std::uint16_t[]> FSlotArray;
    std::unique_ptr<std::uint32_t[]> FKeyArray;
};
