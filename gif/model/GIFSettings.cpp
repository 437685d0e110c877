// The unit-wide settings: the defaults table and the two codec switches.
#include "gif/model/GIFSettings.h"

#include <atomic>

namespace {

// Holds the program-wide settings in function-local statics, each built on first use, so they are
// ready even during static initialisation. The two switches are atomic; the defaults table is a
// plain object without a lock.
std::atomic<bool>& PaletteDisplayFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<bool>& OptimizeOnStoreFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace

TGIFDefaults& GIFDefaults() {
    static TGIFDefaults defaults;
    return defaults;
}

// Assigns into the existing object, so references from GIFDefaults stay valid.
void ResetGIFDefaults() { GIFDefaults() = TGIFDefaults{}; }

bool PaletteDisplay() { return PaletteDisplayFlag().load(); }

void SetPaletteDisplay(bool value) { PaletteDisplayFlag().store(value); }

bool OptimizeOnStore() { return OptimizeOnStoreFlag().load(); }

void SetOptimizeOnStore(bool value) { OptimizeOnStoreFlag().store(value); }
