// The desktop's services for the main window.
#include "main_window/FormServices.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include "platform/qt/ErrorBox.h"
#include "platform/qt/OpenPictureDialog.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtRegIniFile.h"

// Puts the desktop's dialogs, settings store and clipboard behind the interfaces the main window
// calls. The open, save and message dialogs are built for one call and keep nothing between calls;
// a cancelled file dialog comes back as std::nullopt. CompleteFormServices has to run before the
// window uses a service, since the window calls them without testing for empty members.
std::optional<std::string> TStandardDialogs::ExecuteOpenDialog(QWidget* parent,
                                                               const std::string& filter,
                                                               const std::string& initialDir) {
    TOpenPictureDialog dialog(parent);
    dialog.SetFilter(filter);
    dialog.SetInitialDir(initialDir);
    return dialog.Execute();
}

std::optional<std::string> TFormDialogs::ExecuteSaveDialog(QWidget*, const std::string&,
                                                           const std::string&, const std::string&) {
    // Not pure virtual, so a dialogs class without a save dialog need not override it; the form's
    // Save As takes this result as a cancel and writes nothing.
    return std::nullopt;
}

std::optional<std::string> TStandardDialogs::ExecuteSaveDialog(QWidget* parent,
                                                               const std::string& filter,
                                                               const std::string& initialDir,
                                                               const std::string& fileName) {
    // Not the desktop's own dialog, like the open dialog: the same look on every desktop.
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    // The name chosen is never written itself, only the sections named after it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Lets the user type a name that doesn't exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added only to a name without a suffix: "photo" comes back as "photo.bmp".
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    QStringList filters;
    for (const std::string& f : QtNameFilters(filter)) filters << QString::fromStdString(f);
    dialog.setNameFilters(filters);
    // Empty arguments are skipped, so the dialog keeps its own starting folder and proposes no
    // name.
    if (!initialDir.empty()) dialog.setDirectory(QString::fromStdString(initialDir));
    if (!fileName.empty()) dialog.selectFile(QString::fromStdString(fileName));
    // The empty-list test also protects the front() call below.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

void TStandardDialogs::ShowMessage(QWidget* parent, const std::string& text,
                                   const std::string& caption) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    // Blocks until the box is closed; the result is dropped because OK is the only button.
    box.exec();
}

void TStandardDialogs::ShowError(QWidget* parent, const std::string& message) {
    ShowErrorBox(parent, message);
}

void CompleteFormServices(TFormServices& services) {
    // Each member is tested on its own, so a test can supply just the dialogs and still get the
    // desktop's settings and clipboard.
    if (!services.OpenSettings)
        services.OpenSettings = [] {
            // A new store for each call, owned by the caller: loading and saving the settings each
            // open their own.
            return std::make_unique<TQtRegIniFile>(kSettingsOrganisation);
        };
    if (!services.Clipboard) services.Clipboard = std::make_unique<TQtClipboard>();
    if (!services.Dialogs) services.Dialogs = std::make_unique<TStandardDialogs>();
}
