// TGIFItem: the base of every block object of a GIF document (header, frame, extension, trailer).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Object.h"

class TGIFImage;
class TGIFList;
class TStream;

/// A part of a document that reads and writes its own blocks.
class TGIFItem : public TPersistent {
  public:
    /// An item of owner (not owned; nullptr for a free-standing item).
    explicit TGIFItem(TGIFImage* owner) : FOwnerImage(owner) {}
    ~TGIFItem() override = default;

    /// The GIF version the item needs: 1 (87a) unless overridden; 2 means 89a.
    [[nodiscard]] virtual int RequiredVersion() const;
    /// Passes (this, severity, message) to the document's ReportWarning.
    virtual void ReportWarning(int severity, const std::string& message);
    /// Writes the item's blocks at the stream's position.
    virtual void SaveToStream(TStream& stream) = 0;
    /// Reads the item's blocks from the stream's position.
    virtual void LoadFromStream(TStream& stream) = 0;
    /// Creates or truncates the file and writes the item into it.
    virtual void WriteItemFile(const std::string& fileName);
    /// Opens the file for reading and reads the item from it.
    virtual void ReadItemFile(const std::string& fileName);

    [[nodiscard]] TGIFImage* OwnerImage() const noexcept { return FOwnerImage; }
    [[nodiscard]] std::string ClassName() const override { return "TGIFItem"; }

  protected:
    void SetOwnerImage(TGIFImage* owner) noexcept { FOwnerImage = owner; }

  private:
    // The list holding the item keeps these, so that finding and detaching an item takes no
    // search: a list of a million extensions is freed in linear time.
    friend class TGIFList;

    TGIFImage* FOwnerImage;
    TGIFList* FOwnerList = nullptr;  // the list whose vector holds this item, or none
    std::int32_t FListIndex = -1;    // its index there
};
