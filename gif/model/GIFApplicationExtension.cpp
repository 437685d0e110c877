// The application extensions' class descriptors and identities.
#include "gif/model/GIFApplicationExtension.h"

#include <algorithm>

#include "gif/model/GIFAppExtNSLoop.h"
#include "gif/model/GIFUnknownAppExtension.h"

namespace {

// The base class cannot read a payload of its own; an extension that resolves to it (an
// identity block longer than 11 bytes) is kept as an unknown one, with its blocks raw.
std::unique_ptr<TGIFExtension> CreateApplicationExtension(TGIFSubImage* owner) {
    return std::make_unique<TGIFUnknownAppExtension>(owner);
}

std::unique_ptr<TGIFExtension> CreateUnknownAppExtension(TGIFSubImage* owner) {
    return std::make_unique<TGIFUnknownAppExtension>(owner);
}

std::unique_ptr<TGIFExtension> CreateNSLoopExtension(TGIFSubImage* owner) {
    return std::make_unique<TGIFAppExtNSLoop>(owner);
}

// The three descriptors share RefineExtensionClass and differ in name and factory. Registries keep
// their addresses, so they must stay objects of static lifetime.
const TGIFExtensionClass kApplicationExtensionClass{
    "TGIFApplicationExtension", &CreateApplicationExtension,
    &TGIFApplicationExtension::RefineExtensionClass};
const TGIFExtensionClass kUnknownAppExtensionClass{"TGIFUnknownAppExtension",
                                                   &CreateUnknownAppExtension,
                                                   &TGIFApplicationExtension::RefineExtensionClass};
const TGIFExtensionClass kNSLoopExtensionClass{"TGIFAppExtNSLoop", &CreateNSLoopExtension,
                                               &TGIFApplicationExtension::RefineExtensionClass};

}  // namespace

// The array reference accepts only literals of 11 characters plus the terminating null; a shorter
// or longer one does not compile. Just identity.size() = 11 characters are copied, so the null
// stays out of the identity.
TGIFAppIdentity MakeAppIdentity(const char (&text)[12]) noexcept {
    TGIFAppIdentity identity{};
    std::transform(text, text + identity.size(), identity.begin(),
                   [](char c) { return static_cast<std::uint8_t>(c); });
    return identity;
}

// Gives the same object as StaticClass, so a descriptor obtained from an instance and one obtained
// from the type have equal addresses.
const TGIFExtensionClass& TGIFApplicationExtension::ExtensionClass() const {
    return kApplicationExtensionClass;
}

const TGIFExtensionClass& TGIFApplicationExtension::StaticClass() {
    return kApplicationExtensionClass;
}

// Defined here because the descriptor is in this file's unnamed namespace.
const TGIFExtensionClass& TGIFUnknownAppExtension::ExtensionClass() const {
    return kUnknownAppExtensionClass;
}

const TGIFExtensionClass& TGIFUnknownAppExtension::StaticClass() {
    return kUnknownAppExtensionClass;
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* owner) : TGIFApplicationExtension(owner) {
    // The base constructor leaves the identity zero-filled; setting it here lets a newly made
    // extension be saved without a further step.
    AppIdentity() = MakeAppIdentity("NETSCAPE2.0");
}

const TGIFExtensionClass& TGIFAppExtNSLoop::ExtensionClass() const { return kNSLoopExtensionClass; }

const TGIFExtensionClass& TGIFAppExtNSLoop::StaticClass() { return kNSLoopExtensionClass; }
