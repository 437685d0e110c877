// TFormServices: what the main window asks of the desktop (settings, clipboard, dialogs), so
// tests can put their own in place of the modal dialogs and the user's settings.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/os/Clipboard.h"
#include "platform/os/RegIniFile.h"

class QWidget;

/// The window's modal dialogs.
class TFormDialogs {
  public:
    TFormDialogs() = default;
    TFormDialogs(const TFormDialogs&) = delete;
    TFormDialogs& operator=(const TFormDialogs&) = delete;
    virtual ~TFormDialogs() = default;

    /// Runs the open dialog with the filter, starting in initialDir (empty: the default
    /// folder); the chosen file, or std::nullopt when the user cancels.
    virtual std::optional<std::string> ExecuteOpenDialog(QWidget* parent, const std::string& filter,
                                                         const std::string& initialDir) = 0;
    /// Runs a save dialog with the filter, starting in initialDir with fileName proposed; the
    /// chosen path, or std::nullopt when the user cancels. It never asks before replacing:
    /// the caller writes other files than the one named. The base version cancels, for
    /// dialogs that never open.
    virtual std::optional<std::string> ExecuteSaveDialog(QWidget* parent, const std::string& filter,
                                                         const std::string& initialDir,
                                                         const std::string& fileName);
    /// A plain message box with an OK button.
    virtual void ShowMessage(QWidget* parent, const std::string& text,
                             const std::string& caption) = 0;
    /// The application's default error box with the error's message.
    virtual void ShowError(QWidget* parent, const std::string& message) = 0;
};

/// The real dialogs: TOpenPictureDialog, QMessageBox and the default error box.
class TStandardDialogs : public TFormDialogs {
  public:
    std::optional<std::string> ExecuteOpenDialog(QWidget* parent, const std::string& filter,
                                                 const std::string& initialDir) override;
    std::optional<std::string> ExecuteSaveDialog(QWidget* parent, const std::string& filter,
                                                 const std::string& initialDir,
                                                 const std::string& fileName) override;
    void ShowMessage(QWidget* parent, const std::string& text, const std::string& caption) override;
    void ShowError(QWidget* parent, const std::string& message) override;
};

/// The services of one window; empty members get the desktop's own.
struct TFormServices {
    /// Opens the settings key (called each time settings are read or written).
    std::function<std::unique_ptr<TRegIniFile>()> OpenSettings;
    std::unique_ptr<TClipboard> Clipboard;
    std::unique_ptr<TFormDialogs> Dialogs;
};

/// The organisation whose key holds the settings.
inline constexpr const char* kSettingsOrganisation = "Pellwick";

/// Fills the empty members with the desktop's services: the Qt settings store of
/// kSettingsOrganisation, the system clipboard and the standard dialogs.
void CompleteFormServices(TFormServices& services);
