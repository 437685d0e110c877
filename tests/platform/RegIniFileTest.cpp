// Tests of the settings stores: decimal parsing, defaults, and the QSettings mapping.
#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>
#include <filesystem>

#include "platform/RegIniFile.h"
#include "platform/qt/QtRegIniFile.h"
#include "tests/platform/QtTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace {

// Checks the decimal parser and two settings stores, one in memory and one on QSettings, that
// share a rule: a value that cannot be used counts as missing and the caller's default comes back.
// Integers are stored as decimal text, so a read can fail on the text as well as on an absent
// name. The parser table marks the 32-bit limit, where 2147483647 is accepted and 2147483648 is
// not. The QSettings tests run in a folder of their own and also look at the file itself.
TEST(RegIniFileTest, ParseDecimalAcceptsOnlyDecimalIntegers) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    for (const Case& c :
         {Case{"640", 640}, Case{"-12", -12}, Case{"+7", 7}, Case{"0", 0},
          Case{"2147483647", 2147483647}, Case{"2147483648", std::nullopt}, Case{"", std::nullopt},
          Case{"12abc", std::nullopt}, Case{" 12", std::nullopt}, Case{"0x10", std::nullopt},
          Case{"+", std::nullopt}, Case{"+-1", std::nullopt}, Case{"1.5", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDecimal(c.text), c.value);
    }
}

TEST(RegIniFileTest, MemoryStoreGivesDefaultsForMissingDamagedAndForeignValues) {
    TMemoryRegIniFile store;
    EXPECT_EQ(store.ReadInteger("S", "Missing", 640), 640);
    EXPECT_EQ(store.ReadString("S", "Missing", "x"), "x");
    store.WriteInteger("S", "Width", 800);
    // The last character is the letter O, not a zero, so ReadInteger below gives the default 480.
    store.WriteString("S", "Bad", "80O");
    // This leaves an entry that is present but not text, so both the integer and the string read
    // fall back to their defaults.
    store.WriteNonString("S", "Number");
    EXPECT_EQ(store.Peek("S", "Width"), "800");
    EXPECT_EQ(store.ReadInteger("S", "Width", 0), 800);
    EXPECT_EQ(store.ReadInteger("S", "Bad", 480), 480);
    EXPECT_EQ(store.ReadInteger("S", "Number", 5), 5);
    EXPECT_EQ(store.ReadString("S", "Number", "d"), "d");
    EXPECT_TRUE(store.SectionExists("S"));
    EXPECT_FALSE(store.SectionExists("T"));
}

// Points the settings folder at a fresh temporary directory for each test. TearDown puts the
// common test folder back while FDir still exists, because the setting outlasts the fixture
// object.
class QtRegIniFileTest : public testing::Test {
  protected:
    void SetUp() override { UseSettingsFolder(FDir.File("cfg")); }
    void TearDown() override { UseSettingsFolder(TestSettingsFolder()); }
    // On Unix QSettings names the file after the organisation when no application name is given.
    std::filesystem::path File() const { return FDir.Path() / "cfg" / "Pellwick.conf"; }
    TempDir FDir;
};

TEST_F(QtRegIniFileTest, RoundTripsStringValuesInTheSection) {
    {
        // The block ends this store's life before the file is examined and a second store opens
        // it, so the later reads cannot be answered from this object.
        TQtRegIniFile settings("Pellwick");
        EXPECT_EQ(settings.ReadInteger("Tilbrook", "WindowWidth", 640), 640);
        EXPECT_FALSE(std::filesystem::exists(File()));  // reading creates nothing
        settings.WriteInteger("Tilbrook", "WindowWidth", 1024);
        // The space and the umlaut check that the path survives the escaping and encoding of the
        // file format.
        settings.WriteString("Tilbrook", "LastOpenFile1", "/pics/ä b.bmp");
        settings.Flush();
    }
    const std::vector<std::uint8_t> bytes = ReadFileBytes(File());
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("[Tilbrook]"), std::string::npos);
    EXPECT_NE(text.find("WindowWidth=1024"), std::string::npos);
    TQtRegIniFile again("Pellwick");
    EXPECT_EQ(again.ReadInteger("Tilbrook", "WindowWidth", 640), 1024);
    EXPECT_EQ(again.ReadString("Tilbrook", "LastOpenFile1", ""), "/pics/ä b.bmp");
    EXPECT_EQ(again.ReadString("Other", "LastOpenFile1", "none"), "none");
}

TEST_F(QtRegIniFileTest, ValuesOfAnotherTypeOrNotDecimalCountAsMissing) {
    // The folder does not exist yet, since nothing has been written through a store in this test.
    std::filesystem::create_directories(File().parent_path());
    // In this format an unquoted comma makes a value a list, so WindowLeft is not a string, while
    // the quotes around 480 are syntax and do not become part of the value.
    const std::string text =
        "[Tilbrook]\nWindowLeft=1, 2\nWindowTop=abc\nWindowWidth=700\nWindowHeight=\"480\"\n";
    WriteFileBytes(File(), std::vector<std::uint8_t>(text.begin(), text.end()));
    TQtRegIniFile settings("Pellwick");
    EXPECT_EQ(settings.ReadInteger("Tilbrook", "WindowLeft", 0), 0);  // a list
    EXPECT_EQ(settings.ReadString("Tilbrook", "WindowLeft", "-"), "-");
    EXPECT_EQ(settings.ReadInteger("Tilbrook", "WindowTop", 0), 0);
    EXPECT_EQ(settings.ReadInteger("Tilbrook", "WindowWidth", 640), 700);
    EXPECT_EQ(settings.ReadInteger("Tilbrook", "WindowHeight", 0), 480);
    // A number stored with its own type (as in the registry) is not a string value.
    QSettings raw(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Pellwick"));
    // QSettings objects for the same file share their data within a process, so the open store
    // sees this change without a flush. It finds an integer where it expects text and returns 640,
    // not 900.
    raw.setValue(QStringLiteral("Tilbrook/WindowWidth"), 900);
    EXPECT_EQ(settings.ReadInteger("Tilbrook", "WindowWidth", 640), 640);
}

}  // namespace
