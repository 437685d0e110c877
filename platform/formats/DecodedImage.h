// TDecodedImage: the base of the pictures that are only decoded (JPEG, PNG).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

/// A picture read from a file of a foreign format: keeps the file's bytes and the 24-bit bitmap
/// they decode to. Only decoding is offered; saving writes the bytes that were loaded. A
/// derived class supplies the decoder and the message for a change of size (JPEG, PNG, and the
/// icon, which keeps a transparency mask beside the bitmap).
class TDecodedImage : public TGraphic {
  public:
    TDecodedImage();
    ~TDecodedImage() override;

    /// Copies a picture of the same class (sharing its bitmap); nullptr empties the picture.
    void Assign(const TPersistent* source) override;
    void Draw(TCanvas& canvas, const TRect& rect) override;
    [[nodiscard]] bool GetEmpty() const override { return FBitmap == nullptr; }
    [[nodiscard]] std::int32_t GetHeight() const override;
    [[nodiscard]] std::int32_t GetWidth() const override;
    /// The size of a decoded picture cannot change: throws EInvalidGraphic.
    void SetHeight(std::int32_t value) override;
    void SetWidth(std::int32_t value) override;
    /// Reads the rest of the stream as one file and decodes it. Throws EOutOfResources for a
    /// file beyond kMaxFileBytes and whatever the decoder throws; the picture is unchanged on
    /// failure.
    void LoadFromStream(TStream& stream) override;
    /// Writes the bytes that were loaded (nothing for an empty picture).
    void SaveToStream(TStream& stream) override;

    /// The pixel budget: a picture whose header claims more pixels fails with EOutOfResources
    /// ("Frame exceeds the pixel limit") before anything is decoded. Values below 1 refuse
    /// every picture.
    [[nodiscard]] std::int64_t MaxPixels() const noexcept { return FMaxPixels; }
    void SetMaxPixels(std::int64_t value) noexcept { FMaxPixels = value; }

    /// The decoded picture (nullptr when empty).
    [[nodiscard]] const TBitmap* Bitmap() const noexcept { return FBitmap.get(); }

    /// The largest file read into memory.
    static constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;
    /// The default pixel budget, the GIF document's for one frame: 256 Mi pixels (16384 x
    /// 16384). A file of a kilobyte can claim 65500 x 65500 pixels.
    static constexpr std::int64_t kDefaultMaxPixels = std::int64_t{1} << 28;

  protected:
    /// A bitmap target receives the decoded pixels (shared, not copied).
    void AssignTo(TPersistent* dest) const override;

    /// The rest of stream, read into memory; tooLarge is called (and must throw) when that is
    /// more than maxBytes, before anything is read.
    [[nodiscard]] static std::vector<std::uint8_t> ReadWholeFile(TStream& stream,
                                                                 std::size_t maxBytes,
                                                                 void (*tooLarge)());
    /// Installs the file's bytes and their bitmap, without telling anyone (the caller calls
    /// Changed once all of its own state matches).
    void SetContents(std::vector<std::uint8_t> bytes,
                     std::shared_ptr<const TBitmap> bitmap) noexcept;

    /// The file's bytes as a 24-bit bitmap of at most maxPixels pixels (checked on the header,
    /// before the decoder allocates); throws for bytes that are no such picture.
    [[nodiscard]] virtual std::unique_ptr<TBitmap> Decode(const std::vector<std::uint8_t>& bytes,
                                                          std::int64_t maxPixels) const = 0;
    /// The message of SetWidth and SetHeight.
    [[nodiscard]] virtual const char* SizeChangeMessage() const = 0;

  private:
    std::vector<std::uint8_t> FData;
    std::shared_ptr<const TBitmap> FBitmap;
    std::int64_t FMaxPixels = kDefaultMaxPixels;
};
