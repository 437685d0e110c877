// A gtest environment that creates the application object on the offscreen platform and
// moves every settings file into a temporary folder before any test runs.
#include "tests/support/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QtGlobal>
#include <memory>

#include "platform/qt/Application.h"
#include "tests/support/TempDir.h"

namespace {

struct QtState {
    std::unique_ptr<TempDir> Folder;
    std::unique_ptr<TApplication> Application;
};

QtState& State() {
    static QtState state;
    return state;
}

// The offscreen platform warns about every window that tells it its size hints; nothing to act on.
QtMessageHandler& PreviousHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("propagateSizeHints"))) return;
    if (PreviousHandler() != nullptr) PreviousHandler()(type, context, message);
}

class QtEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
        PreviousHandler() = qInstallMessageHandler(FilterMessages);
        QStandardPaths::setTestModeEnabled(true);
        static int argc = 1;
        static char name[] = "parcellon_tests";
        static char* argv[] = {name, nullptr};
        State().Folder = std::make_unique<TempDir>();
        State().Application = std::make_unique<TApplication>(argc, argv);
        UseSettingsFolder(State().Folder->File("config"));
    }
    void TearDown() override {
        State().Application.reset();
        State().Folder.reset();
    }
};

// gtest takes ownership of the environment.
[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

const std::string& TestSettingsFolder() {
    static std::string folder;
    folder = State().Folder ? State().Folder->File("config") : std::string();
    return folder;
}

void UseSettingsFolder(const std::string& folder) {
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, QString::fromStdString(folder));
        QSettings::setPath(format, QSettings::SystemScope,
                           QString::fromStdString(folder + "/system"));
    }
}
