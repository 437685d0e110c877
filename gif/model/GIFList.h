// TGIFList: a list that owns its items (frames or extensions) and reports to its document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/model/GIFItem.h"
#include "platform/core/Object.h"

class TGIFImage;
class TStream;

/// An ordered list owning its items; removing an item with FreeAt or FreeAll destroys it.
class TGIFList : public TPersistent {
  public:
    /// An empty list reporting to owner (not owned).
    explicit TGIFList(TGIFImage* owner) : FOwnerImage(owner) {}
    /// Destroys every item (FreeAll).
    ~TGIFList() override;

    /// Passes (this, severity, message) to the document's ReportWarning.
    virtual void ReportWarning(int severity, const std::string& message);
    /// Writes every item with its SaveToStream, in list order.
    virtual void WriteItems(TStream& stream);
    /// Reads items from the stream; parent is the document (frames) or the frame (extensions).
    virtual void ReadItems(TStream& stream, TPersistent* parent) = 0;

    /// The item at index; throws EListError outside the list.
    [[nodiscard]] TGIFItem* ItemAt(std::int32_t index) const;
    [[nodiscard]] std::int32_t ItemCount() const noexcept {
        return static_cast<std::int32_t>(FItems.size());
    }
    /// Appends an item, taking ownership; returns its index.
    std::int32_t AppendItem(std::unique_ptr<TGIFItem> item);
    /// Removes the item at index, then destroys it; throws EListError outside the list.
    void FreeAt(std::int32_t index);
    /// Destroys every item, first to last. The items are taken out of the list before the
    /// first one is destroyed, so the whole list is freed in linear time.
    void FreeAll();
    /// Removes every item whose index is marked (marks[index] true; indices past the end of
    /// marks are kept), in one pass, then destroys them first to last. The kept items keep
    /// their order.
    void FreeMarked(const std::vector<bool>& marks);
    /// Removes item without destroying it and returns its former index, or -1 when the item
    /// is not in this list (found without a search). Used by an item's destructor; whoever
    /// detaches a live item takes over its ownership.
    std::int32_t DetachItem(const TGIFItem* item) noexcept;
    /// Removes the item at index and hands it over.
    [[nodiscard]] std::unique_ptr<TGIFItem> ExtractAt(std::int32_t index);
    /// The index of item, or -1 (the item knows its place: no search).
    [[nodiscard]] std::int32_t IndexOf(const TGIFItem* item) const noexcept;

    [[nodiscard]] TGIFImage* OwnerImage() const noexcept { return FOwnerImage; }
    [[nodiscard]] std::string ClassName() const override { return "TGIFList"; }

  private:
    /// Takes the item at a valid index out of the vector and renumbers those after it.
    std::unique_ptr<TGIFItem> RemoveAt(std::size_t index) noexcept;

    TGIFImage* FOwnerImage;
    std::vector<std::unique_ptr<TGIFItem>> FItems;
};
