// THashTable: the LZW encoder's string table, (prefix code, pixel) → code, in one 32 kB block.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Object.h"

/// An open-addressing table of 8192 32-bit slots. A used slot holds (key << 12) | code; an empty
/// slot has every bit set, a pattern no key reaches because prefix codes stay below 4095. The
/// table holds at most 4089 strings between two clears, so it stays at most half full.
/// Probing is linear from a multiplicative hash: cheap, and it reaches every slot from any
/// home slot.
class THashTable : public TObject {
  public:
    static constexpr int kSlotBits = 13;
    static constexpr std::uint32_t kSlotCount = 1u << kSlotBits;
    static constexpr std::uint32_t kSlotMask = kSlotCount - 1;
    static constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;
    static constexpr std::uint32_t kHashFactor = 0x9E3779B1u;

    /// A table with every slot empty.
    THashTable();

    /// Empties every slot.
    void EmptyAll() noexcept;
    /// Stores code (its low 12 bits) for key; a key is stored at most once between two clears.
    void StoreCode(std::uint32_t key, std::uint32_t code) noexcept {
        FSlotArray[ProbeSlot(FSlotArray.get(), key)] = (key << 12) | (code & 0xFFFu);
    }
    /// The code stored for key, or −1.
    [[nodiscard]] std::int32_t FindCode(std::uint32_t key) const noexcept {
        const std::uint32_t slot = FSlotArray[ProbeSlot(FSlotArray.get(), key)];
        return slot == kEmptySlot ? -1 : static_cast<std::int32_t>(slot & 0xFFFu);
    }
    /// The slot where the probe for key starts: a multiplicative hash of the whole key, whose
    /// top bits spread the sequentially assigned prefix codes over the table.
    [[nodiscard]] static std::uint32_t HomeSlot(std::uint32_t key) noexcept {
        return (key * kHashFactor) >> (32 - kSlotBits);
    }
    /// The slot probed after slot.
    [[nodiscard]] static std::uint32_t NextSlot(std::uint32_t slot) noexcept {
        return (slot + 1) & kSlotMask;
    }
    /// The slot holding key, or the empty slot where it would be stored.
    [[nodiscard]] static std::uint32_t ProbeSlot(const std::uint32_t* slots,
                                                 std::uint32_t key) noexcept {
        std::uint32_t h = HomeSlot(key);
        for (;;) {
            const std::uint32_t slot = slots[h];
            if ((slot >> 12) == key || slot == kEmptySlot) return h;
            h = NextSlot(h);
        }
    }
    /// The slot words, for the encoder's inner loop.
    [[nodiscard]] std::uint32_t* Slots() noexcept { return FSlotArray.get(); }

    [[nodiscard]] std::string ClassName() const override { return "THashTable"; }

  private:
    std::unique_ptr<std::uint32_t[]> FSlotArray;
};
