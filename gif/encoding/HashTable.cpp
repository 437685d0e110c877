// The LZW string table's storage.
#include "gif/encoding/HashTable.h"

#include <cstring>

// make_unique zeroes the slots, which reads as used: without EmptyAll, probing for a nonzero key
// never ends.
THashTable::THashTable() : FSlotArray(std::make_unique<std::uint32_t[]>(kSlotCount)) { EmptyAll(); }

void THashTable::EmptyAll() noexcept {
    std::memset(FSlotArray.get(), 0xFF, kSlotCount * sizeof(std::uint32_t));
}
