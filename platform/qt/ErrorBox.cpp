// Error box display.
#include "platform/qt/ErrorBox.h"

#include <QMessageBox>
#include <QString>

// Shows a modal critical message box under the application title and blocks in exec until the user
// dismisses it.
void ShowErrorBox(QWidget* parent, const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle),
                    QString::fromStdString(ErrorBoxText(message)), QMessageBox::Ok, parent);
    box.exec();
}
