// TGIFExtension: the base of the extension blocks, and the class descriptors the reader uses.
#pragma once

#include <cstdint>
#include <memory>

#include "gif/model/GIFItem.h"

class TGIFExtension;
class TGIFSubImage;
class TStream;

/// An extension class: its name, its factory and its refine hook. Registries hold pointers to
/// these descriptors and compare them by identity.
struct TGIFExtensionClass {
    const char* Name;
    /// Creates an instance belonging to owner (not yet added to its ExtensionItems).
    std::unique_ptr<TGIFExtension> (*Create)(TGIFSubImage* owner);
    /// The class's RefineExtensionClass: reads on from after the label and returns the class
    /// to use, self when there is nothing to refine, or nullptr.
    const TGIFExtensionClass* (*RefineExtensionClass)(const TGIFExtensionClass& self,
                                                      TStream& stream);
};

/// An extension block; it belongs to the frame it precedes.
class TGIFExtension : public TGIFItem {
  public:
    /// An extension of owner (not owned). The constructor never adds it to the frame's
    /// ExtensionItems: the caller appends it.
    explicit TGIFExtension(TGIFSubImage* owner);
    /// Detaches itself from its frame's ExtensionItems.
    ~TGIFExtension() override;

    /// Always 2: every extension needs GIF89a.
    [[nodiscard]] int RequiredVersion() const override;
    /// Writes the introducer and the label.
    void SaveToStream(TStream& stream) override;
    /// Reads and checks the introducer and the label.
    void LoadFromStream(TStream& stream) override;
    /// The label byte following the introducer 0x21.
    [[nodiscard]] virtual std::uint8_t ExtensionLabel() const = 0;
    /// The descriptor of this object's class.
    [[nodiscard]] virtual const TGIFExtensionClass& ExtensionClass() const = 0;

    /// The base refine hook: returns self without reading.
    [[nodiscard]] static const TGIFExtensionClass* RefineExtensionClass(
        const TGIFExtensionClass& self, TStream& stream);
    /// With the stream just after an introducer: the class to instantiate, or nullptr. The
    /// stream position is restored.
    [[nodiscard]] static const TGIFExtensionClass* ResolveExtensionClass(TStream& stream);

    [[nodiscard]] TGIFSubImage* OwnerFrame() const noexcept { return FOwnerFrame; }
    [[nodiscard]] std::string ClassName() const override { return "TGIFExtension"; }

  private:
    TGIFSubImage* FOwnerFrame;
};
