// TClipboard: the system clipboard behind an interface (formats and data blocks), and an
// in-memory clipboard for tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Graphic.h"

class TBitmap;

/// The clipboard. Outside an Open/Close pair each Set call replaces what the clipboard held;
/// between them the first Set empties it and later ones add their formats beside it, so one
/// picture can be offered in several formats at once.
class TClipboard {
  public:
    TClipboard() = default;
    TClipboard(const TClipboard&) = delete;
    TClipboard& operator=(const TClipboard&) = delete;
    virtual ~TClipboard();

    /// Opens the clipboard for adding (calls nest). While open it is the program's open
    /// clipboard (Opened).
    void Open();
    /// Ends what the matching Open began.
    void Close();
    /// The clipboard that is open now (main thread), or nullptr.
    [[nodiscard]] static TClipboard* Opened() noexcept;

    /// Puts a picture on the clipboard: a bitmap as an image at its own size (with its
    /// palette); any other picture offers what its SaveToClipboardFormat produces (a bitmap
    /// image for the bitmap formats), plus whatever it adds to the open clipboard itself.
    void Assign(TGraphic& graphic);

    virtual void Clear() = 0;
    /// True when the clipboard offers data of the format (CF_BITMAP for an image).
    [[nodiscard]] virtual bool HasFormat(TClipboardFormat format) const = 0;
    /// Puts a copy of the bitmap on the clipboard as an image.
    virtual void SetBitmap(const TBitmap& bitmap) = 0;
    /// The clipboard's image as a new bitmap, or nullptr when it holds no image.
    [[nodiscard]] virtual std::unique_ptr<TBitmap> GetBitmap() const = 0;
    /// The number of a named format (RegisterClipboardFormat).
    [[nodiscard]] TClipboardFormat RegisterFormat(const std::string& name);
    /// Puts a block of bytes of a format on the clipboard.
    virtual void SetData(TClipboardFormat format, const std::vector<std::uint8_t>& data) = 0;
    /// The bytes of a format; empty when the clipboard holds none.
    [[nodiscard]] virtual std::vector<std::uint8_t> GetData(TClipboardFormat format) const = 0;

  protected:
    /// The name a format number was registered under; empty for unregistered numbers.
    [[nodiscard]] std::string FormatName(TClipboardFormat format) const;
    /// Called by every Set: true when the clipboard must be emptied first (outside a
    /// session, or the session's first Set).
    [[nodiscard]] bool BeginAdding() noexcept;

  private:
    int FOpenCount = 0;
    bool FEmptied = false;
};

/// The program-wide number of a named clipboard format, registering the name the first time.
/// Numbers start at kFirstRegisteredClipboardFormat and are kept for the program's run.
[[nodiscard]] TClipboardFormat RegisterClipboardFormat(const std::string& name);
/// The name a format number was registered under; empty for other numbers.
[[nodiscard]] std::string ClipboardFormatName(TClipboardFormat format);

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
