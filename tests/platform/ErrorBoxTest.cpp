// Tests of the default error box text, the handler guard and the application's backstop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <stdexcept>

#include "platform/Exceptions.h"
#include "platform/qt/Application.h"
#include "platform/qt/ErrorBox.h"

namespace {

// Covers the way from a thrown exception to the text a user sees. ErrorBoxText adds a full stop
// when the last character sorts after '.', so '7' and '/' get one while '-', '!' and ')' do not,
// and an empty text stays empty. RunGuarded turns exceptions into a false result and a reported
// message, and the application does the same job for event handlers through OnException.
TEST(ErrorBoxTest, FullStopIsAppendedAfterCharactersSortingAfterIt) {
    struct Case {
        const char* message;
        const char* text;
    };
    for (const Case& c : {Case{"Bitmap ist ungültig", "Bitmap ist ungültig."},
                          Case{"Stream-Read-Fehler", "Stream-Read-Fehler."},
                          Case{"Fertig.", "Fertig."}, Case{"Achtung !", "Achtung !"},
                          Case{"Liste (leer)", "Liste (leer)"}, Case{"Nummer 7", "Nummer 7."},
                          Case{"a-", "a-"}, Case{"Pfad /", "Pfad /."}, Case{"", ""}}) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ErrorBoxText(c.message), c.text);
    }
}

// EAbort yields false without a report. A thrown value that is no exception object has no message,
// so a fixed text is reported for it.
TEST(ErrorBoxTest, GuardReportsErrorsAndSwallowsAborts) {
    std::vector<std::string> reported;
    const TErrorReporter report = [&](const std::string& m) { reported.push_back(m); };
    EXPECT_TRUE(RunGuarded([] {}, report));
    EXPECT_FALSE(RunGuarded([] { throw EAbort(); }, report));
    EXPECT_FALSE(RunGuarded([] { throw EReadError("Stream-Read-Fehler"); }, report));
    EXPECT_FALSE(RunGuarded([] { throw std::logic_error("logic"); }, report));
    EXPECT_FALSE(RunGuarded([] { throw 42; }, report));
    EXPECT_THAT(reported,
                testing::ElementsAre("Stream-Read-Fehler", "logic", "Unbekannter Fehler"));
}

class ThrowingObject : public QObject {
  public:
    // Throws for the User event only; other events take the normal QObject path.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw EInvalidGraphic("Bitmap ist ungültig");
        return QObject::event(e);
    }
};

TEST(ErrorBoxTest, ApplicationCatchesWhatEscapesAnEventHandler) {
    // The test needs the running application object to be a TApplication, so it stops here if the
    // test program created another kind.
    auto* application = qobject_cast<TApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    std::vector<std::string> shown;
    application->OnException = [&](const std::string& m) { shown.push_back(m); };
    ThrowingObject target;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&target, &event);
    // The event queue takes ownership of a posted event.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    // The sent event was handled inside sendEvent; the posted one is delivered here. Both routes
    // must end in OnException, hence two equal messages.
    QCoreApplication::processEvents();
    // The handler refers to the local vector, so it is removed before that goes out of scope.
    application->OnException = nullptr;
    EXPECT_THAT(shown, testing::ElementsAre("Bitmap ist ungültig", "Bitmap ist ungültig"));
}

}  // namespace
