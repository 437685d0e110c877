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
    FItems.push_back(std::move(item));
    return ItemCount() - 1;
}

void TGIFList::FreeAt(std::int32_t index) {
    // Remove first, destroy afterwards: the item's destructor looks for itself in this list.
    std::unique_ptr<TGIFItem> item = ExtractAt(index);
    item.reset();
}

void TGIFList::FreeAll() {
    while (!FItems.empty()) FreeAt(0);
}

std::int32_t TGIFList::DetachItem(const TGIFItem* item) noexcept {
    const std::int32_t index = IndexOf(item);
    if (index < 0) return -1;
    const auto at = FItems.begin() + index;
    (void)at->release();  // the caller (normally the item's own destructor) owns it now
    FItems.erase(at);
    return index;
}

std::unique_ptr<TGIFItem> TGIFList::ExtractAt(std::int32_t index) {
    if (index < 0 || index >= ItemCount()) throw EListError(kListIndexError);
    const auto at = FItems.begin() + index;
    std::unique_ptr<TGIFItem> item = std::move(*at);
    FItems.erase(at);
    return item;
}

std::int32_t TGIFList::IndexOf(const TGIFItem* item) const noexcept {
    const auto it = std::find_if(FItems.begin(), FItems.end(),
                                 [item](const auto& held) { return held.get() == item; });
    return it == FItems.end() ? -1 : static_cast<std::int32_t>(it - FItems.begin());
}
