// The extension list's typed access.
#include "gif/model/GIFExtensionList.h"

#include "gif/model/GIFExtension.h"

TGIFExtension* TGIFExtensionList::ExtensionAt(std::int32_t index) const {
    return static_cast<TGIFExtension*>(ItemAt(index));
}
