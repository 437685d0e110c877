// TClipboard: the system clipboard behind an interface (formats and data blocks), and an
// in-memory clipboard for tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Graphic.h"

class TBitmap;

/// The clipboard. Each Set call replaces what the clipboard held.
class TClipboard {
  public:
    TClipboard() = default;
    TClipboard(const TClipboard&) = delete;
    TClipboard& operator=(const TClipboard&) = delete;
    virtual ~TClipboard() = default;

    /// Puts a picture on the clipboard: a bitmap as an image at its own size (with its
    /// palette), any other picture as the data block its SaveToClipboardFormat produces.
    void Assign(TGraphic& graphic);

    virtual void Clear() = 0;
    /// True when the clipboard offers data of the format (CF_BITMAP for an image).
    [[nodiscard]] virtual bool HasFormat(TClipboardFormat format) const = 0;
    /// Puts a copy of the bitmap on the clipboard as an image.
    virtual void SetBitmap(const TBitmap& bitmap) = 0;
    /// The clipboard's image as a new bitmap, or nullptr when it holds no image.
    [[nodiscard]] virtual std::unique_ptr<TBitmap> GetBitmap() const = 0;
    /// The number of a named format, registering the name the first time. Numbers start at
    /// kFirstRegisteredClipboardFormat and are kept for the clipboard object's life.
    [[nodiscard]] TClipboardFormat RegisterFormat(const std::string& name);
    /// Puts a block of bytes of a format on the clipboard.
    virtual void SetData(TClipboardFormat format, const std::vector<std::uint8_t>& data) = 0;
    /// The bytes of a format; empty when the clipboard holds none.
    [[nodiscard]] virtual std::vector<std::uint8_t> GetData(TClipboardFormat format) const = 0;

  protected:
    /// The name a format number was registered under; empty for unregistered numbers.
    [[nodiscard]] std::string FormatName(TClipboardFormat format) const;

  private:
    std::map<std::string, TClipboardFormat> FNames;
};

/// A clipboard in memory.
class TMemoryClipboard : public TClipboard {
  public:
    TMemoryClipboard();
    ~TMemoryClipboard() override;

    void Clear() override;
    [[nodiscard]] bool HasFormat(TClipboardFormat format) const override;
    void SetBitmap(const TBitmap& bitmap) override;
    [[nodiscard]] std::unique_ptr<TBitmap> GetBitmap() const override;
    void SetData(TClipboardFormat format, const std::vector<std::uint8_t>& data) override;
    [[nodiscard]] std::vector<std::uint8_t> GetData(TClipboardFormat format) const override;

  private:
    std::unique_ptr<TBitmap> FBitmap;
    std::map<TClipboardFormat, std::vector<std::uint8_t>> FData;
};

/// Registered formats are numbered from here, as on the desktop system.
inline constexpr TClipboardFormat kFirstRegisteredClipboardFormat = 0xC000;
