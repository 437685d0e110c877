// The LZW string table's storage.
#include "gif/encoding/HashTable.h"

#include <cstring>

THashTable::THashTable()
    : FSlotArray(std::make_unique<std::uint16_t[]>(kSlotCount)),
      FKeyArray(std::make_unique<std::uint32_t[]>(kCodeCount)) {
    // Zeroed slots would read as holding scrambled code 0, not as empty.
    EmptyAll();
}

void THashTable::EmptyAll() noexcept {
    // Two 0xFF bytes make kEmptySlot; old keys may stay, since only filled slots lead to them.
    std::memset(FSlotArray.get(), 0xFF, kSlotCount * sizeof(std::uint16_t));
}
