// The item base: version and the warning route to the document.
#include "gif/model/GIFItem.h"

#include "gif/model/GIFImage.h"

int TGIFItem::RequiredVersion() const { return 1; }

void TGIFItem::ReportWarning(int severity, const std::string& message) {
    if (FOwnerImage != nullptr) FOwnerImage->ReportWarning(this, severity, message);
}
