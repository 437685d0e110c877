// TPicture: a holder of any picture, and the registry of picture classes by file extension
// and clipboard format.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Graphic.h"

/// A picture class: its name and a factory. Registries compare descriptors by identity.
struct TGraphicClass {
    const char* Name;
    std::unique_ptr<TGraphic> (*Create)();
};

/// The bitmap class descriptor (registered for "bmp" from the start).
[[nodiscard]] const TGraphicClass& BitmapGraphicClass();

struct TFileFormat {
    std::string Extension;  // lower case, without the dot
    std::string Description;
    const TGraphicClass* GraphicClass;
};

/// Holds one picture of any registered class and loads files through the registry.
class TPicture : public TPersistent {
  public:
    TPicture() = default;
    ~TPicture() override = default;

    /// Registers a class for a file extension (case-insensitive); a later registration of the
    /// same extension wins.
    static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                   const TGraphicClass& graphicClass);
    static void RegisterClipboardFormat(TClipboardFormat format, const TGraphicClass& graphicClass);
    /// Removes every registration of the class.
    static void UnregisterGraphicClass(const TGraphicClass& graphicClass);
    /// The class registered for the extension (with or without dot), or nullptr.
    [[nodiscard]] static const TGraphicClass* FindFileFormat(const std::string& extension);
    [[nodiscard]] static const TGraphicClass* FindClipboardFormat(TClipboardFormat format);
    /// The first extension registered for the class, lower case ("bmp", "gif"); empty if none.
    [[nodiscard]] static std::string GraphicExtension(const TGraphicClass& graphicClass);
    [[nodiscard]] static std::vector<TFileFormat> FileFormats();
    /// Restores the built-in registrations (tests only).
    static void ResetRegistryForTests();

    /// Loads a file with the class registered for its extension. Throws EInvalidGraphic for an
    /// unknown extension and whatever the class's reader throws.
    void LoadFromFile(const std::string& fileName);
    void Assign(const TPersistent* source) override;

    [[nodiscard]] TGraphic* Graphic() const noexcept { return FGraphic.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> graphic);
    [[nodiscard]] std::int32_t Width() const { return FGraphic ? FGraphic->Width() : 0; }
    [[nodiscard]] std::int32_t Height() const { return FGraphic ? FGraphic->Height() : 0; }

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

    [[nodiscard]] std::string ClassName() const override { return "TPicture"; }

  protected:
    void AssignTo(TPersistent* dest) const override;

  private:
    std::unique_ptr<TGraphic> FGraphic;
};
