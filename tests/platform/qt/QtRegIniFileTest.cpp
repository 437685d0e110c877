// Tests of the QSettings settings store: values kept in the section, and values of another
// type or not decimal counting as missing.
#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>
#include <filesystem>

#include "platform/os/RegIniFile.h"
#include "platform/qt/QtRegIniFile.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace {

// Checks the settings store against a real file, once by writing through the store and reading the
// raw text, once by writing the text and reading through the store. The fixture points the
// settings folder into a temporary directory before each test and back to the shared test folder
// afterwards, while FDir still exists.
class QtRegIniFileTest : public testing::Test {
  protected:
    void SetUp() override { UseSettingsFolder(FDir.File("cfg")); }
    void TearDown() override { UseSettingsFolder(TestSettingsFolder()); }
    std::filesystem::path File() const { return FDir.Path() / "cfg" / "Pellwick.conf"; }
    TempDir FDir;
};

TEST_F(QtRegIniFileTest, RoundTripsStringValuesInTheSection) {
    {
        TQtRegIniFile settings("Pellwick");
        EXPECT_EQ(settings.ReadInteger("Tilbrook", "WindowWidth", 640), 640);
        EXPECT_FALSE(std::filesystem::exists(File()));  // reading creates nothing
        settings.WriteInteger("Tilbrook", "WindowWidth", 1024);
        // The space and the non-ASCII letter must survive the round trip.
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
    // The key was written only under Tilbrook, so another section yields the default.
    EXPECT_EQ(again.ReadString("Other", "LastOpenFile1", "none"), "none");
}

TEST_F(QtRegIniFileTest, ValuesOfAnotherTypeOrNotDecimalCountAsMissing) {
    std::filesystem::create_directories(File().parent_path());
    // QSettings reads an unquoted comma as a list separator, while the quotes around 480 are
    // dropped and leave a plain string.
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
    raw.setValue(QStringLiteral("Tilbrook/WindowWidth"), 900);
    // QSettings objects on the same file share their values within a process, so the 900 is
    // visible here at once and still as an int; the result is the default 640, not the earlier
    // 700.
    EXPECT_EQ(settings.ReadInteger("Tilbrook", "WindowWidth", 640), 640);
}

}  // namespace
