// Members whose work lives in a later folder of the codec; each leaves this file when it is written
// there.
#include "gif/model/ExtensionList.h"
#include "gif/model/GIFAppExtNSLoop.h"
#include "gif/model/GIFApplicationExtension.h"
#include "gif/model/GIFCommentExtension.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFExtension.h"
#include "gif/model/GIFExtensionList.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFHeader.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFImageList.h"
#include "gif/model/GIFItem.h"
#include "gif/model/GIFList.h"
#include "gif/model/GIFSubImage.h"
#include "gif/model/GIFTextExtension.h"
#include "gif/model/GIFTrailer.h"
#include "gif/model/GIFUnknownAppExtension.h"

namespace {
[[noreturn]] void NotAvailable() { throw GIFException(GIFMessages::kNotAvailable); }
}  // namespace

// --- Writing (encoding) ---

// --- Document optimization ---
void TGIFImage::OptimizeDocument(TOptimizeOptions, TReductionMethod, TDitherKind, std::int32_t) {
    NotAvailable();
}
void TGIFSubImage::CropToContent() { NotAvailable(); }
void TGIFSubImage::MergeWithPrevious(TGIFSubImage*) { NotAvailable(); }
