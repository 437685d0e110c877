// TQtRegIniFile: TRegIniFile over QSettings (the registry on Windows, a config file elsewhere).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/os/RegIniFile.h"

class QSettings;

/// The settings of one organisation key of the current user. On Windows the values live in
/// HKEY_CURRENT_USER\Software\<organisation>\<section>; elsewhere in the user's configuration
/// file for the organisation (<config>/<organisation>.conf), one group per section. Opening
/// never creates anything; the first write does.
class TQtRegIniFile : public TRegIniFile {
  public:
    explicit TQtRegIniFile(const std::string& organisation);
    ~TQtRegIniFile() override;

    /// Writes pending values to the store.
    void Flush() override;

  protected:
    std::optional<std::string> ReadValue(const std::string& section,
                                         const std::string& ident) override;
    void WriteValue(const std::string& section, const std::string& ident,
                    const std::string& value) override;

  private:
    std::unique_ptr<QSettings> FSettings;
};
