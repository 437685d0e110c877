// The comment extension's class descriptor.
#include "gif/model/GIFCommentExtension.h"

namespace {

std::unique_ptr<TGIFExtension> CreateCommentExtension(TGIFSubImage* owner) {
    return std::make_unique<TGIFCommentExtension>(owner);
}

// The descriptor has static lifetime and a single address, which matters because classes are
// compared by identity. ExtensionClass and StaticClass both return this very object, so a lookup
// through either one matches.
const TGIFExtensionClass kCommentExtensionClass{"TGIFCommentExtension", &CreateCommentExtension,
                                                &TGIFExtension::RefineExtensionClass};

}  // namespace

const TGIFExtensionClass& TGIFCommentExtension::ExtensionClass() const {
    return kCommentExtensionClass;
}

const TGIFExtensionClass& TGIFCommentExtension::StaticClass() { return kCommentExtensionClass; }
