// Tests of the application object's backstop: what escapes an event handler is shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/qt/Application.h"

namespace {

class ThrowingObject : public QObject {
  public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw EInvalidGraphic("Bitmap ist ungültig");
        return QObject::event(e);
    }
};

TEST(ApplicationTest, ApplicationCatchesWhatEscapesAnEventHandler) {
    auto* application = qobject_cast<TApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    std::vector<std::string> shown;
    application->OnException = [&](const std::string& m) { shown.push_back(m); };
    ThrowingObject target;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&target, &event);
    // The event queue takes ownership of a posted event.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    application->OnException = nullptr;
    EXPECT_THAT(shown, testing::ElementsAre("Bitmap ist ungültig", "Bitmap ist ungültig"));
}

}  // namespace
