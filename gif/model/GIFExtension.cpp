// The extension base: ownership by its frame and the version it needs.
#include "gif/model/GIFExtension.h"

#include "gif/model/GIFSubImage.h"

TGIFExtension::TGIFExtension(TGIFSubImage* owner)
    : TGIFItem(owner != nullptr ? owner->OwnerImage() : nullptr), FOwnerFrame(owner) {}

TGIFExtension::~TGIFExtension() {
    if (FOwnerFrame != nullptr) FOwnerFrame->ExtensionItems().DetachItem(this);
}

int TGIFExtension::RequiredVersion() const { return 2; }
