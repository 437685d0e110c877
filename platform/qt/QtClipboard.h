// TQtClipboard: TClipboard over the system clipboard (QClipboard).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/Clipboard.h"

class QMimeData;

/// The system clipboard. Bitmaps travel as images; named formats as data of a MIME type of
/// their own. Needs a QGuiApplication.
class TQtClipboard : public TClipboard {
  public:
    TQtClipboard();
    ~TQtClipboard() override;

    void Clear() override;
    [[nodiscard]] bool HasFormat(TClipboardFormat format) const override;
    void SetBitmap(const TBitmap& bitmap) override;
    [[nodiscard]] std::unique_ptr<TBitmap> GetBitmap() const override;
    void SetData(TClipboardFormat format, const std::vector<std::uint8_t>& data) override;
    [[nodiscard]] std::vector<std::uint8_t> GetData(TClipboardFormat format) const override;

  private:
    [[nodiscard]] std::string MimeType(TClipboardFormat format) const;
    /// A new data object; unless empty, it carries the formats the clipboard holds now.
    [[nodiscard]] static std::unique_ptr<QMimeData> StartMimeData(bool empty);
};
