// The QSettings mapping of sections and string values.
#include "platform/qt/QtRegIniFile.h"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace {

QString Key(const std::string& section, const std::string& ident) {
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(ident);
}

std::unique_ptr<QSettings> OpenSettings(const std::string& organisation) {
#ifdef Q_OS_WIN
    // The organisation's key itself, so that each section is a sub-key of it.
    auto settings = std::make_unique<QSettings>(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\") + QString::fromStdString(organisation),
        QSettings::NativeFormat);
#else
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QString::fromStdString(organisation));
#endif
    // Values of the whole system or of other programs must not stand in for missing ones.
    settings->setFallbacksEnabled(false);
    return settings;
}

}  // namespace

TQtRegIniFile::TQtRegIniFile(const std::string& organisation)
    : FSettings(OpenSettings(organisation)) {}

TQtRegIniFile::~TQtRegIniFile() = default;

void TQtRegIniFile::Flush() { FSettings->sync(); }

std::optional<std::string> TQtRegIniFile::ReadValue(const std::string& section,
                                                    const std::string& ident) {
    const QVariant value = FSettings->value(Key(section, ident));
    // A number stored by another tool, or a list in the file, is not one of our values.
    if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString().toStdString();
}

void TQtRegIniFile::WriteValue(const std::string& section, const std::string& ident,
                               const std::string& value) {
    FSettings->setValue(Key(section, ident), QString::fromStdString(value));
}
