// TQtClipboard: TClipboard over the system clipboard (QClipboard).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/Clipboard.h"

class QMimeData;

/// The system clipboard. Named formats travel as data of a MIME type of their own. A bitmap
/// is offered to other programs as image/bmp and image/png, each encoded ahead of time on a
/// worker thread and listed only once it is ready: a paste never waits for an encoder on the
/// event loop. Within this program the bitmap reads back exactly as it was put there. Needs
/// a QGuiApplication.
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

    /// The image types a bitmap put here is offered in, cheapest first.
    [[nodiscard]] static std::vector<std::string> BitmapTypes();
    /// True once every type of BitmapTypes is ready to be served for the bitmap on the
    /// clipboard now (false when it holds none of ours).
    [[nodiscard]] static bool BitmapEncoded();

  private:
    [[nodiscard]] std::string MimeType(TClipboardFormat format) const;
    /// A new data object; unless empty, it carries the formats the clipboard holds now.
    [[nodiscard]] static std::unique_ptr<QMimeData> StartMimeData(bool empty);
};
