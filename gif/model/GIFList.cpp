// The owning item list: append, free, detach, and the warning route to the document.
#include "gif/model/GIFList.h"

#include <algorithm>

#include "gif/model/GIFImage.h"
#include "platform/core/Exceptions.h"

namespace {
constexpr const char* kListIndexError = "List index out of bounds";
}  // namespace

TGIFList::~TGIFList() { FreeAll(); }

void TGIFList::ReportWarning(int severity, const std::string& message) {
    if (FOwnerImage != nullptr) FOwnerImage->ReportWarning(this, severity, message);
}

TGIFItem* TGIFList::ItemAt(std::int32_t index) const {
    if (index < 0 || index >= ItemCount()) throw EListError(kListIndexError);
    return FItems[static_cast<std::size_t>(index)].get();
}

std::int32_t TGIFList::AppendItem(std::unique_ptr<TGIFItem> item) {
    TGIFItem* held = item.get();
    FItems.push_back(std::move(item));
    const std::int32_t index = ItemCount() - 1;
    if (held != nullptr) {
        held->FOwnerList = this;
        held->FListIndex = index;
    }
    return index;
}

void TGIFList::FreeAt(std::int32_t index) {
    // Remove first, destroy afterwards: the item's destructor detaches itself from this list,
    // and finds that it is no longer there.
    std::unique_ptr<TGIFItem> item = ExtractAt(index);
    item.reset();
}

void TGIFList::FreeAll() {
    // Freeing from the front one by one would move the rest of the vector each time.
    std::vector<std::unique_ptr<TGIFItem>> items = std::move(FItems);
    FItems.clear();
    for (const auto& item : items) {
        if (item == nullptr) continue;
        item->FOwnerList = nullptr;
        item->FListIndex = -1;
    }
    for (auto& item : items) item.reset();
}

void TGIFList::FreeMarked(const std::vector<bool>& marks) {
    // Removing items one at a time from anywhere but the end would move the rest each time.
    const std::size_t marked = static_cast<std::size_t>(std::count(
        marks.begin(),
        marks.begin() + static_cast<std::ptrdiff_t>(std::min(marks.size(), FItems.size())), true));
    std::vector<std::unique_ptr<TGIFItem>> removed;
    removed.reserve(marked);  // the only step that can fail, before anything has changed
    std::size_t kept = 0;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (i < marks.size() && marks[i]) {
            removed.push_back(std::move(FItems[i]));
            continue;
        }
        if (kept != i) FItems[kept] = std::move(FItems[i]);
        if (FItems[kept] != nullptr) FItems[kept]->FListIndex = static_cast<std::int32_t>(kept);
        ++kept;
    }
    FItems.resize(kept);
    for (const auto& item : removed) {
        if (item == nullptr) continue;
        item->FOwnerList = nullptr;
        item->FListIndex = -1;
    }
    for (auto& item : removed) item.reset();
}

std::int32_t TGIFList::DetachItem(const TGIFItem* item) noexcept {
    const std::int32_t index = IndexOf(item);
    if (index < 0) return -1;
    (void)RemoveAt(static_cast<std::size_t>(index)).release();  // the caller owns it now
    return index;
}

std::unique_ptr<TGIFItem> TGIFList::ExtractAt(std::int32_t index) {
    if (index < 0 || index >= ItemCount()) throw EListError(kListIndexError);
    return RemoveAt(static_cast<std::size_t>(index));
}

std::int32_t TGIFList::IndexOf(const TGIFItem* item) const noexcept {
    return item != nullptr && item->FOwnerList == this ? item->FListIndex : -1;
}

std::unique_ptr<TGIFItem> TGIFList::RemoveAt(std::size_t index) noexcept {
    std::unique_ptr<TGIFItem> item = std::move(FItems[index]);
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
    for (std::size_t i = index; i < FItems.size(); ++i)
        if (FItems[i] != nullptr) FItems[i]->FListIndex = static_cast<std::int32_t>(i);
    if (item != nullptr) {
        item->FOwnerList = nullptr;
        item->FListIndex = -1;
    }
    return item;
}
