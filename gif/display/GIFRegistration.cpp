// The codec's registration with the picture machinery, under a nesting counter.
#include "gif/display/GIFRegistration.h"

#include <memory>
#include <mutex>

#include "gif/display/DisplayMessages.h"
#include "gif/model/ExtensionList.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSettings.h"
#include "platform/os/Clipboard.h"
#include "platform/os/Screen.h"

namespace {

// The registration state shared by start-up, shutdown and the format query; Lock guards both other
// fields.
struct TRegistrationState {
    std::mutex Lock;
    int Nesting = 0;
    TClipboardFormat ClipboardFormat = 0;
};

TRegistrationState& State() {
    // Built on the first call, so it is ready however early a caller comes.
    static TRegistrationState state;
    return state;
}

}  // namespace

const TGraphicClass& GIFImageClass() {
    static const TGraphicClass kClass{
        "TGIFImage", []() -> std::unique_ptr<TGraphic> { return std::make_unique<TGIFImage>(); }};
    return kClass;
}

void GIFCodecStartup() {
    TRegistrationState& state = State();
    // Held to the end, so a concurrent second start-up returns only after the first has registered
    // everything. The mutex is not recursive: nothing called below may re-enter these functions.
    std::lock_guard lock(state.Lock);
    if (state.Nesting++ > 0) return;
    TPicture::RegisterFileFormat(DisplayMessages::kExtension, DisplayMessages::kFormatName,
                                 GIFImageClass());
    state.ClipboardFormat = RegisterClipboardFormat(DisplayMessages::kFormatName);
    TPicture::RegisterClipboardFormat(state.ClipboardFormat, GIFImageClass());
    const TScreenDepth depth = ScreenDepth();
    // 8 bits on 1 plane give 8 and turn palette display on; 24 bits on 1 plane turn it off.
    SetPaletteDisplay(depth.BitsPerPixel * depth.Planes <= 8);
    // The cross-thread calls need no helper thread here: their queue exists from the start.
}

void GIFCodecShutdown() {
    TRegistrationState& state = State();
    std::lock_guard lock(state.Lock);
    // Testing for 0 first keeps an unmatched shutdown from driving the count negative; 2 drops to
    // 1 and returns, 1 drops to 0 and cleans up.
    if (state.Nesting == 0 || --state.Nesting > 0) return;
    FreeExtensionRegistries();
    TPicture::UnregisterGraphicClass(GIFImageClass());
}

TClipboardFormat GifClipboardFormat() {
    TRegistrationState& state = State();
    std::lock_guard lock(state.Lock);
    // Shutdown does not reset the number, so it outlives the registration.
    return state.ClipboardFormat;
}
