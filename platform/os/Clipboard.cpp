// Clipboard assignment of pictures, and the in-memory clipboard.
#include "platform/os/Clipboard.h"

#include <mutex>

#include "platform/graphics/Bitmap.h"

namespace {

// Hands out numbers for named clipboard formats, tracks which clipboard is open, and turns a
// picture into Set calls. Assign opens a session around those calls, and each Set of the in-memory
// clipboard asks BeginAdding whether to clear first, so formats added in one session stay
// together. The name table is shared under a mutex; the open-clipboard pointer has no lock.
struct TFormatNames {
    std::mutex Lock;
    std::map<std::string, TClipboardFormat> Numbers;
};

TFormatNames& FormatNames() {
    static TFormatNames names;
    return names;
}

TClipboard*& OpenedClipboard() {
    static TClipboard* opened = nullptr;
    return opened;
}

}  // namespace

TClipboardFormat RegisterClipboardFormat(const std::string& name) {
    TFormatNames& names = FormatNames();
    std::lock_guard lock(names.Lock);
    const auto it = names.Numbers.find(name);
    if (it != names.Numbers.end()) return it->second;
    // Names are never removed, so the table's size gives an unused number: the first name gets
    // 0xC000, the third 0xC002.
    const auto format =
        static_cast<TClipboardFormat>(kFirstRegisteredClipboardFormat + names.Numbers.size());
    names.Numbers.emplace(name, format);
    return format;
}

std::string ClipboardFormatName(TClipboardFormat format) {
    TFormatNames& names = FormatNames();
    std::lock_guard lock(names.Lock);
    for (const auto& [name, number] : names.Numbers)
        if (number == format) return name;
    return {};
}

TClipboard::~TClipboard() {
    if (OpenedClipboard() == this) OpenedClipboard() = nullptr;
}

void TClipboard::Open() {
    // Only the outermost Open starts a new session; a nested one must keep FEmptied, or its first
    // Set would wipe what the outer session added.
    if (FOpenCount++ == 0) FEmptied = false;
    OpenedClipboard() = this;
}

void TClipboard::Close() {
    if (FOpenCount == 0) return;
    // Another clipboard may have been opened since, and its pointer must stay.
    if (--FOpenCount == 0 && OpenedClipboard() == this) OpenedClipboard() = nullptr;
}

TClipboard* TClipboard::Opened() noexcept { return OpenedClipboard(); }

// Asking changes the answer, so a Set must call this exactly once: within a session two Sets get
// true, then false.
bool TClipboard::BeginAdding() noexcept {
    if (FOpenCount == 0) return true;
    if (FEmptied) return false;
    FEmptied = true;
    return true;
}

void TClipboard::Assign(TGraphic& graphic) {
    // Opened before the picture is saved, so that formats it adds through Opened() and the one set
    // below share a session.
    Open();
    try {
        if (const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic)) {
            SetBitmap(*bitmap);
        } else {
            TClipboardFormat format = 0;
            std::vector<std::uint8_t> data;
            TPaletteHandle palette;
            graphic.SaveToClipboardFormat(format, data, palette);
            if (format == CF_DIB || format == CF_BITMAP) {
                // The bitmap formats travel as the clipboard's image.
                TBitmap image;
                image.LoadFromClipboardFormat(CF_DIB, data, palette);
                if (!image.Empty()) SetBitmap(image);
            } else if (format != 0) {
                SetData(format, data);
            }
        }
    } catch (...) {
        // Keeps the open count balanced on failure; formats already added stay on the clipboard.
        Close();
        throw;
    }
    Close();
}

TClipboardFormat TClipboard::RegisterFormat(const std::string& name) {
    return RegisterClipboardFormat(name);
}

std::string TClipboard::FormatName(TClipboardFormat format) const {
    return ClipboardFormatName(format);
}

TMemoryClipboard::TMemoryClipboard() = default;
TMemoryClipboard::~TMemoryClipboard() = default;

void TMemoryClipboard::Clear() {
    FBitmap.reset();
    FData.clear();
}

bool TMemoryClipboard::HasFormat(TClipboardFormat format) const {
    // The image is held apart from the byte blocks, so one stored bitmap answers for both formats.
    if (format == CF_BITMAP || format == CF_DIB) return FBitmap != nullptr;
    return FData.contains(format);
}

void TMemoryClipboard::SetBitmap(const TBitmap& bitmap) {
    if (BeginAdding()) Clear();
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
    if (BeginAdding()) Clear();
    FData[format] = data;
}

std::vector<std::uint8_t> TMemoryClipboard::GetData(TClipboardFormat format) const {
    const auto it = FData.find(format);
    return it == FData.end() ? std::vector<std::uint8_t>{} : it->second;
}
