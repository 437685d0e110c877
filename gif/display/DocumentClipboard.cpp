// A document on the clipboard: offered as a bitmap and as the bytes of a GIF file, and pasted
// from either form.
#include <new>

#include "gif/display/DisplayMessages.h"
#include "gif/display/GIFRegistration.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFImage.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/Stream.h"
#include "platform/os/Clipboard.h"

void TGIFImage::LoadFromClipboardFormat(TClipboardFormat format,
                                        const std::vector<std::uint8_t>& data,
                                        TPaletteHandle palette) {
    const bool bitmapFormat = format == CF_BITMAP || format == CF_DIB;
    TClipboard* clipboard = TClipboard::Opened();
    if (format != 0 && format == GifClipboardFormat()) {
        std::vector<std::uint8_t> bytes;
        const std::vector<std::uint8_t>* file = &data;
        if (data.empty() && clipboard != nullptr) {
            bytes = clipboard->GetData(format);
            file = &bytes;
        }
        if (!file->empty()) {
            // The block holds a whole GIF file, from the signature to the trailer.
            TMemoryStream stream(*file);
            LoadFromStream(stream);
            return;
        }
    } else if (bitmapFormat) {
        std::unique_ptr<TBitmap> bitmap;
        if (!data.empty()) {
            bitmap = std::make_unique<TBitmap>();
            bitmap->LoadFromClipboardFormat(CF_DIB, data, palette);
        } else if (clipboard != nullptr) {
            bitmap = clipboard->GetBitmap();
        }
        if (bitmap != nullptr && !bitmap->Empty()) {
            Assign(bitmap.get());
            return;
        }
    }
    throw GIFException(PlatformMessages::kUnsupportedClipboardFormat);
}

void TGIFImage::SaveToClipboardFormat(TClipboardFormat& format, std::vector<std::uint8_t>& data,
                                      TPaletteHandle& palette) {
    if (GetEmpty()) return;
    TBitmap* rendered = RenderedBitmap();
    if (rendered != nullptr) rendered->SaveToClipboardFormat(format, data, palette);

    TMemoryStream stream;
    SaveToStream(stream);
    std::vector<std::uint8_t> block;
    try {
        block = stream.Bytes();
    } catch (const std::bad_alloc&) {
        return;  // no memory for the GIF form: the bitmap form alone is offered
    }
    TClipboard* clipboard = TClipboard::Opened();
    if (clipboard == nullptr || GifClipboardFormat() == 0)
        throw GIFException(DisplayMessages::kClipboardStoreFailed);
    clipboard->SetData(GifClipboardFormat(), block);
}
