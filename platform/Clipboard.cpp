// Clipboard assignment of pictures, and the in-memory clipboard.
#include "platform/Clipboard.h"

#include "platform/Bitmap.h"

// Sends a picture down one of two paths, as an image or as a data block, and keeps the result in
// memory. Storing either kind clears the other first, so the memory clipboard holds at most one
// item, while registered format names survive Clear.
void TClipboard::Assign(TGraphic& graphic) {
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic)) {
        SetBitmap(*bitmap);
        return;
    }
    TClipboardFormat format = 0;
    std::vector<std::uint8_t> data;
    TPaletteHandle palette;
    // Fills format and data; if it throws, SetData is not reached and the clipboard keeps its old
    // contents.
    graphic.SaveToClipboardFormat(format, data, palette);
    SetData(format, data);
}

TMemoryClipboard::TMemoryClipboard() = default;
TMemoryClipboard::~TMemoryClipboard() = default;

void TMemoryClipboard::Clear() {
    FBitmap.reset();
    FData.clear();
}

bool TMemoryClipboard::HasFormat(TClipboardFormat format) const {
    if (format == CF_BITMAP || format == CF_DIB) return FBitmap != nullptr;
    return FData.contains(format);
}

TClipboardFormat TClipboard::RegisterFormat(const std::string& name) {
    const auto it = FNames.find(name);
    if (it != FNames.end()) return it->second;
    // Names are not removed, so the count gives an unused number: the first name gets 0xC000, the
    // second 0xC001.
    const auto format =
        static_cast<TClipboardFormat>(kFirstRegisteredClipboardFormat + FNames.size());
    FNames.emplace(name, format);
    return format;
}

std::string TClipboard::FormatName(TClipboardFormat format) const {
    // The map is keyed by name, so a number is found by walking the entries.
    for (const auto& [name, number] : FNames)
        if (number == format) return name;
    return {};
}

void TMemoryClipboard::SetBitmap(const TBitmap& bitmap) {
    Clear();
    FBitmap = std::make_unique<TBitmap>();
    FBitmap->Assign(&bitmap);
}

std::unique_ptr<TBitmap> TMemoryClipboard::GetBitmap() const {
    if (!FBitmap) return nullptr;
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(FBitmap.get());
    return copy;
}

void TMemoryClipboard::SetData(TClipboardFormat format, const std::vector<std::uint8_t>& data) {
    Clear();
    FData[format] = data;
}

std::vector<std::uint8_t> TMemoryClipboard::GetData(TClipboardFormat format) const {
    // Uses find because operator[] would insert an empty block for an absent format.
    const auto it = FData.find(format);
    return it == FData.end() ? std::vector<std::uint8_t>{} : it->second;
}
