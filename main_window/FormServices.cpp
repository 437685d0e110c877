// The desktop's services for the main window.
#include "main_window/FormServices.h"

#include <QMessageBox>
#include <QString>

#include "platform/qt/ErrorBox.h"
#include "platform/qt/OpenPictureDialog.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtRegIniFile.h"

// Supplies the desktop's own dialogs and fills whatever services the caller left empty. The dialog
// calls are modal, so control returns to the window once the user has answered.
std::optional<std::string> TStandardDialogs::ExecuteOpenDialog(QWidget* parent,
                                                               const std::string& filter,
                                                               const std::string& initialDir) {
    TOpenPictureDialog dialog(parent);
    dialog.SetFilter(filter);
    dialog.SetInitialDir(initialDir);
    return dialog.Execute();
}

void TStandardDialogs::ShowMessage(QWidget* parent, const std::string& text,
                                   const std::string& caption) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    box.exec();
}

void TStandardDialogs::ShowError(QWidget* parent, const std::string& message) {
    ShowErrorBox(parent, message);
}

// Members that are already set stay as they are, so a caller can replace one service and keep the
// rest.
void CompleteFormServices(TFormServices& services) {
    // Settings get a factory instead of an object, so each read or write opens its own store,
    // while the clipboard and the dialogs are created once here.
    if (!services.OpenSettings)
        services.OpenSettings = [] {
            return std::make_unique<TQtRegIniFile>(kSettingsOrganisation);
        };
    if (!services.Clipboard) services.Clipboard = std::make_unique<TQtClipboard>();
    if (!services.Dialogs) services.Dialogs = std::make_unique<TStandardDialogs>();
}
