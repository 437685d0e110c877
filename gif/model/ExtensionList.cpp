// The two extension registries and their unit-wide instances.
#include "gif/model/ExtensionList.h"

#include <memory>

#include "gif/model/GIFAppExtNSLoop.h"
#include "gif/model/GIFCommentExtension.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFTextExtension.h"

// Maps the label byte or the 11-byte application identity of an extension to the class descriptor
// for it. The constructors fill each list through Add, and both lookups walk backwards so that a
// later entry overrides an earlier one. One shared instance of each list is created on first use
// under a common lock, while each list guards its own entries with a lock of its own.
TExtensionList::TExtensionList() {
    Add(TGIFTextExtension::StaticClass(), TGIFTextExtension::kLabel);
    Add(TGIFGraphicControlExtension::StaticClass(), TGIFGraphicControlExtension::kLabel);
    Add(TGIFCommentExtension::StaticClass(), TGIFCommentExtension::kLabel);
    Add(TGIFApplicationExtension::StaticClass(), TGIFApplicationExtension::kLabel);
}

void TExtensionList::Add(const TGIFExtensionClass& extensionClass, std::uint8_t label) {
    std::lock_guard lock(FLock);
    // Only the address is stored, so the descriptor must outlive the registry.
    FEntries.push_back(Entry{&extensionClass, label});
}

const TGIFExtensionClass* TExtensionList::ClassOfLabel(std::uint8_t label) const {
    std::lock_guard lock(FLock);
    for (auto it = FEntries.rbegin(); it != FEntries.rend(); ++it)
        if (it->Label == label) return it->Class;
    return nullptr;
}

TAppExtensionList::TAppExtensionList() {
    Add(TGIFAppExtNSLoop::StaticClass(), MakeAppIdentity("NETSCAPE2.0"));
    Add(TGIFAppExtNSLoop::StaticClass(), MakeAppIdentity("ANIMEXTS1.0"));
}

void TAppExtensionList::Add(const TGIFExtensionClass& extensionClass,
                            const TGIFAppIdentity& identity) {
    std::lock_guard lock(FLock);
    FEntries.push_back(Entry{&extensionClass, identity});
}

const TGIFExtensionClass* TAppExtensionList::ClassOfIdentity(
    const TGIFAppIdentity& identity) const {
    std::lock_guard lock(FLock);
    for (auto it = FEntries.rbegin(); it != FEntries.rend(); ++it)
        if (it->Identity == identity) return it->Class;
    return nullptr;
}

namespace {

struct TRegistries {
    std::mutex Lock;
    std::unique_ptr<TExtensionList> Labels;
    std::unique_ptr<TAppExtensionList> Identities;
};

TRegistries& Registries() {
    // A function-local static is initialised once even when threads race for the first call, so
    // the lock exists before it is taken.
    static TRegistries registries;
    return registries;
}

}  // namespace

TExtensionList& ExtensionList() {
    TRegistries& r = Registries();
    std::lock_guard lock(r.Lock);
    // The list's constructor runs with this lock held and takes only the list's own lock; calling
    // ExtensionList() from it would deadlock.
    if (!r.Labels) r.Labels = std::make_unique<TExtensionList>();
    return *r.Labels;
}

TAppExtensionList& AppExtensionList() {
    TRegistries& r = Registries();
    std::lock_guard lock(r.Lock);
    if (!r.Identities) r.Identities = std::make_unique<TAppExtensionList>();
    return *r.Identities;
}

// References returned earlier dangle after this call, so callers must fetch them again through the
// accessors.
void FreeExtensionRegistries() {
    TRegistries& r = Registries();
    std::lock_guard lock(r.Lock);
    r.Labels.reset();
    r.Identities.reset();
}
