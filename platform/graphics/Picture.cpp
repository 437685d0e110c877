// The picture-format registry: one locked table behind one accessor.
#include "platform/graphics/Picture.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/core/TextCase.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/FileNames.h"

namespace {

// An extension as the registry keys it: lower case, without a leading dot.
std::string Lower(std::string text) {
    text = LowerCase(std::move(text));
    // Only one leading dot goes, so ".BMP" and "bmp" both become "bmp", while "..bmp" keeps a dot.
    if (!text.empty() && text.front() == '.') text.erase(0, 1);
    return text;
}

// Both tables are guarded by Lock, which the callers take. Reset does not lock by itself, and the
// mutex is not recursive, so a method holding it must not call another that locks.
struct Registry {
    std::mutex Lock;
    std::vector<TFileFormat> Files;
    std::vector<std::pair<TClipboardFormat, const TGraphicClass*>> Clipboard;

    void Reset() {
        Files = {{"bmp", "Bitmaps", &BitmapGraphicClass()}};
        Clipboard = {{CF_BITMAP, &BitmapGraphicClass()}};
    }
};

Registry& TheRegistry() {
    static Registry registry;
    static std::once_flag filled;
    // The built-in entries go in once, before any caller gets the reference, so a first
    // registration is not overwritten by them.
    std::call_once(filled, [] { registry.Reset(); });
    return registry;
}

}  // namespace

const TGraphicClass& BitmapGraphicClass() {
    // One static object gives the class one address, which lookups and removals by identity depend
    // on.
    static const TGraphicClass kBitmap{
        "TBitmap", []() -> std::unique_ptr<TGraphic> { return std::make_unique<TBitmap>(); }};
    return kBitmap;
}

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const TGraphicClass& graphicClass) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Lock);
    const std::string ext = Lower(extension);
    // Dropping the old entry keeps extensions unique, but the new one goes to the end. With "jpg"
    // then "jpeg" registered for one class, GraphicExtension gives "jpg"; after registering "jpg"
    // again it gives "jpeg".
    std::erase_if(r.Files, [&](const TFileFormat& f) { return f.Extension == ext; });
    // Only the descriptor's address is kept, so it must outlive its registration.
    r.Files.push_back({ext, description, &graphicClass});
}

void TPicture::RegisterClipboardFormat(TClipboardFormat format, const TGraphicClass& graphicClass) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Lock);
    std::erase_if(r.Clipboard, [&](const auto& entry) { return entry.first == format; });
    r.Clipboard.emplace_back(format, &graphicClass);
}

void TPicture::UnregisterGraphicClass(const TGraphicClass& graphicClass) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Lock);
    std::erase_if(r.Files, [&](const TFileFormat& f) { return f.GraphicClass == &graphicClass; });
    std::erase_if(r.Clipboard, [&](const auto& entry) { return entry.second == &graphicClass; });
}

const TGraphicClass* TPicture::FindFileFormat(const std::string& extension) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Lock);
    const std::string ext = Lower(extension);
    for (const TFileFormat& f : r.Files)
        if (f.Extension == ext) return f.GraphicClass;
    return nullptr;
}

const TGraphicClass* TPicture::FindClipboardFormat(TClipboardFormat format) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Lock);
    for (const auto& [f, graphicClass] : r.Clipboard)
        if (f == format) return graphicClass;
    return nullptr;
}

std::string TPicture::GraphicExtension(const TGraphicClass& graphicClass) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Lock);
    for (const TFileFormat& f : r.Files)
        if (f.GraphicClass == &graphicClass) return f.Extension;
    return {};
}

std::vector<TFileFormat> TPicture::FileFormats() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Lock);
    // The copy is made while the lock is still held; callers then walk it without blocking the
    // registry.
    return r.Files;
}

void TPicture::ResetRegistryForTests() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.Lock);
    r.Reset();
}

void TPicture::LoadFromFile(const std::string& fileName) {
    const std::string ext = Utf8FromPath(PathFromUtf8(fileName).extension());
    const TGraphicClass* graphicClass = FindFileFormat(ext);
    if (graphicClass == nullptr)
        throw EInvalidGraphic(FormatMessage(PlatformMessages::kUnknownExtension, Lower(ext)));
    // The new graphic is loaded in full before SetGraphic. If the reader throws, the old picture
    // stays and OnChange does not run.
    std::unique_ptr<TGraphic> graphic = graphicClass->Create();
    graphic->OnProgress = OnProgress;
    graphic->LoadFromFile(fileName);
    SetGraphic(std::move(graphic));
}

void TPicture::Assign(const TPersistent* source) {
    if (source == nullptr) {
        SetGraphic(nullptr);
        return;
    }
    if (const auto* picture = dynamic_cast<const TPicture*>(source)) {
        // An empty picture passes nullptr here, which clears this one through the branch above.
        Assign(picture->Graphic());
        return;
    }
    if (const auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        const TGraphicClass* graphicClass = nullptr;
        // Matches by class name, since an instance carries no descriptor. The loop runs on a copy
        // of the table, but the pointer found refers to the descriptor itself and stays usable
        // afterwards.
        for (const TFileFormat& f : FileFormats())
            if (graphic->ClassName() == f.GraphicClass->Name) graphicClass = f.GraphicClass;
        if (graphicClass == nullptr) AssignError(source);
        std::unique_ptr<TGraphic> copy = graphicClass->Create();
        // Copying before the replacement lets a picture be assigned its own graphic: the source is
        // still alive here.
        copy->Assign(graphic);
        SetGraphic(std::move(copy));
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::AssignTo(TPersistent* dest) const {
    if (FGraphic) {
        // The destination is handed the graphic, not this picture, so it need not know TPicture.
        dest->Assign(FGraphic.get());
        return;
    }
    TPersistent::AssignTo(dest);
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
    // The previous graphic is destroyed here, so pointers obtained earlier from Graphic() dangle.
    // OnChange then sees the new state, also after clearing with nullptr.
    FGraphic = std::move(graphic);
    if (OnChange) OnChange(this);
}
