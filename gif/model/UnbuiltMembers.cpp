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

// --- Rendering ---
TBitmap* TGIFSubImage::FrameBitmap() { NotAvailable(); }
std::unique_ptr<TBitmap> TGIFSubImage::RenderPlain() { NotAvailable(); }
std::unique_ptr<TBitmap> TGIFSubImage::RenderDithered() { NotAvailable(); }
TRect TGIFSubImage::PlacedFrameRect(const TRect&) const { NotAvailable(); }
void TGIFSubImage::DrawAt(TCanvas&, const TRect&, bool, bool) { NotAvailable(); }
void TGIFSubImage::DrawStretched(TCanvas&, const TRect&, bool, bool) { NotAvailable(); }
std::uint8_t* TGIFSubImage::ScanlineAt(std::int32_t) { NotAvailable(); }
std::uint8_t TGIFSubImage::PixelAt(std::int32_t, std::int32_t) { NotAvailable(); }
void TGIFImage::Draw(TCanvas&, const TRect&) { NotAvailable(); }
TBitmap* TGIFImage::RenderedBitmap() { NotAvailable(); }
TBitmap* TGIFImage::BlankBitmap() { NotAvailable(); }
void TGIFImage::DrawCachedBitmap(TCanvas&, const TRect&, TBitmap&) { NotAvailable(); }

// --- Painters: no painter exists yet, so there is nothing to stop ---
void TGIFImage::StopAllPainters() {}
void TGIFImage::StopDrawPainter() {}
void TGIFImage::DetachPainters() noexcept {}

// --- Clipboard ---
void TGIFImage::LoadFromClipboardFormat(TClipboardFormat, const std::vector<std::uint8_t>&,
                                        TPaletteHandle) {
    NotAvailable();
}
void TGIFImage::SaveToClipboardFormat(TClipboardFormat&, std::vector<std::uint8_t>&,
                                      TPaletteHandle&) {
    NotAvailable();
}
