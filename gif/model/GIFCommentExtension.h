// TGIFCommentExtension: a comment extension (label 0xFE) with its lines.
#pragma once

#include <cstdint>

#include "gif/model/GIFExtension.h"
#include "gif/model/GIFTextExtension.h"

/// The comment extension.
class TGIFCommentExtension : public TGIFExtension {
  public:
    static constexpr std::uint8_t kLabel = 0xFE;

    // Passing the owner on does not put the extension into the frame's ExtensionItems; whoever
    // creates it must append it there.
    explicit TGIFCommentExtension(TGIFSubImage* owner) : TGIFExtension(owner) {}

    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    [[nodiscard]] std::uint8_t ExtensionLabel() const override { return kLabel; }
    [[nodiscard]] const TGIFExtensionClass& ExtensionClass() const override;
    // Gives the descriptor when there is no instance yet; ExtensionClass returns the same object
    // for an existing one.
    [[nodiscard]] static const TGIFExtensionClass& StaticClass();

    [[nodiscard]] TGIFTextLines& CommentLines() noexcept { return FCommentLines; }
    [[nodiscard]] const TGIFTextLines& CommentLines() const noexcept { return FCommentLines; }
    [[nodiscard]] std::string ClassName() const override { return "TGIFCommentExtension"; }

  private:
    // Held by value, so the lines live and die with the extension.
    TGIFTextLines FCommentLines;
};
