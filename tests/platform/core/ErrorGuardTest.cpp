// Tests of the error box text and the handler guard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/ErrorGuard.h"
#include "platform/core/Exceptions.h"

namespace {

// Pins down the text of the error box and the way RunGuarded turns an exception into a false
// result and a message for the reporter. The pairs "a-" and "Pfad /" mark the limit of the full
// stop rule, as '-' and '/' stand just before and just after '.' in ASCII.
TEST(ErrorGuardTest, FullStopIsAppendedAfterCharactersSortingAfterIt) {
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

TEST(ErrorGuardTest, GuardReportsErrorsAndSwallowsAborts) {
    std::vector<std::string> reported;
    const TErrorReporter report = [&](const std::string& m) { reported.push_back(m); };
    EXPECT_TRUE(RunGuarded([] {}, report));
    EXPECT_FALSE(RunGuarded([] { throw EAbort(); }, report));
    EXPECT_FALSE(RunGuarded([] { throw EReadError("Stream-Read-Fehler"); }, report));
    EXPECT_FALSE(RunGuarded([] { throw std::logic_error("logic"); }, report));
    // A thrown int carries no message, so the reporter gets a fixed text.
    EXPECT_FALSE(RunGuarded([] { throw 42; }, report));
    // The system's own allocation failures, whatever their what() says.
    EXPECT_FALSE(RunGuarded([] { throw std::bad_alloc(); }, report));
    EXPECT_FALSE(RunGuarded([] { throw std::bad_array_new_length(); }, report));
    // Six calls failed but five messages arrive: EAbort gives false like the others and is not
    // reported.
    EXPECT_THAT(reported,
                testing::ElementsAre("Stream-Read-Fehler", "logic", "Unbekannter Fehler",
                                     "Zu wenig Arbeitsspeicher", "Zu wenig Arbeitsspeicher"));
}

}  // namespace
