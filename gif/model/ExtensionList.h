// TExtensionList and TAppExtensionList: the registries from a label byte or an application
// identity to the extension class the reader creates.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "gif/model/GIFApplicationExtension.h"
#include "gif/model/GIFExtension.h"

/// Label byte -> extension class. Built with the four standard labels.
class TExtensionList {
  public:
    TExtensionList();

    /// Registers a class for a label; a later registration of the same label wins.
    void Add(const TGIFExtensionClass& extensionClass, std::uint8_t label);
    /// The class registered for the label (searched from the last entry), or nullptr.
    [[nodiscard]] const TGIFExtensionClass* ClassOfLabel(std::uint8_t label) const;

  private:
    struct Entry {
        const TGIFExtensionClass* Class;
        std::uint8_t Label;
    };
    mutable std::mutex FLock;
    std::vector<Entry> FEntries;
};

/// Application identity (all 11 bytes) -> application extension class. Built with
/// "NETSCAPE2.0" and "ANIMEXTS1.0", both the looping extension.
class TAppExtensionList {
  public:
    TAppExtensionList();

    void Add(const TGIFExtensionClass& extensionClass, const TGIFAppIdentity& identity);
    /// The class registered for the identity (searched from the last entry), or nullptr.
    [[nodiscard]] const TGIFExtensionClass* ClassOfIdentity(const TGIFAppIdentity& identity) const;

  private:
    struct Entry {
        const TGIFExtensionClass* Class;
        TGIFAppIdentity Identity;
    };
    mutable std::mutex FLock;
    std::vector<Entry> FEntries;
};

/// The unit-wide label registry, created on first use.
[[nodiscard]] TExtensionList& ExtensionList();
/// The unit-wide identity registry, created on first use.
[[nodiscard]] TAppExtensionList& AppExtensionList();
/// Frees both registries (the codec's shutdown, and tests); the next use rebuilds them.
void FreeExtensionRegistries();
