// The frame list's typed access.
#include "gif/model/GIFImageList.h"

#include "gif/model/GIFSubImage.h"

TGIFSubImage* TGIFImageList::FrameAt(std::int32_t index) const {
    return static_cast<TGIFSubImage*>(ItemAt(index));
}
