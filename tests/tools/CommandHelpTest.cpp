// Tests of parcellon-cli's help table and the texts made from it: per-command --help,
// --version, the usage, and that every option the help names is one its command takes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/tools/RunCommand.h"
#include "tools/cli/CliCommon.h"
#include "tools/cli/CommandHelp.h"

namespace {

using testing::HasSubstr;

TEST(CommandHelpTest, VersionIsTheProjectVersion) {
    const CliResult result = RunCommand({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "parcellon-cli " PARCELLON_VERSION "\n");
    EXPECT_EQ(result.err, "");
}

TEST(CommandHelpTest, ProgramHelpListsEveryCommand) {
    const CliResult result = RunCommand({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, testing::StartsWith(cli::UsageText()));
    for (const cli::TCommandHelp& command : cli::CommandHelps())
        EXPECT_THAT(result.out, HasSubstr("  " + command.Name + " ")) << command.Name;
    EXPECT_THAT(result.out, HasSubstr("Exit status:"));
}

// One line per form, each the form's synopsis: the command, its arguments, then its options in
// the table's order, each in brackets.
TEST(CommandHelpTest, UsageHasOneLinePerForm) {
    std::string expected;
    const char* lead = "usage: ";
    for (const cli::TCommandHelp& command : cli::CommandHelps()) {
        for (const cli::TFormHelp& form : command.Forms) {
            expected += lead + cli::FormSynopsis(command, form) + "\n";
            lead = "       ";
        }
    }
    expected += "       parcellon-cli COMMAND --help\n       parcellon-cli --help | --version\n";
    EXPECT_EQ(cli::UsageText(), expected);

    const cli::TCommandHelp* convert = cli::FindCommandHelp("convert");
    ASSERT_NE(convert, nullptr);
    ASSERT_EQ(convert->Forms.size(), 4u);
    EXPECT_EQ(cli::FormSynopsis(*convert, convert->Forms[2]),
              "parcellon-cli convert INPUT.gif OUTPUT.bmp [--frame N] [--max-pixels N]");
}

TEST(CommandHelpTest, OptionsShowTheirValues) {
    EXPECT_EQ(cli::OptionWithValue({"--json", "", {}, false, "", cli::kEveryForm}), "--json");
    EXPECT_EQ(cli::OptionWithValue({"--jobs", "N", {}, false, "", cli::kEveryForm}), "--jobs N");
    // A value that may be left out is given after "=", so it is shown on the name.
    EXPECT_EQ(cli::OptionWithValue({"--optimize", "[=best]", {"best"}, false, "", cli::kEveryForm}),
              "--optimize[=best]");
}

// Each command's help, asked for in each way: usage, every option, an example.
TEST(CommandHelpTest, EachCommandPrintsItsUsageOptionsAndExample) {
    for (const cli::TCommandHelp& command : cli::CommandHelps()) {
        SCOPED_TRACE(command.Name);
        const std::string expected = cli::CommandHelpText(command);
        EXPECT_THAT(expected, testing::StartsWith("usage: parcellon-cli " + command.Name + " "));
        for (const cli::TOptionHelp& option : command.Options)
            EXPECT_THAT(expected, HasSubstr("\n  " + cli::OptionWithValue(option) + "\n"));
        EXPECT_THAT(expected,
                    testing::ContainsRegex("\nExamples?:\n  parcellon-cli " + command.Name + " "));
        const std::vector<std::vector<std::string>> askings = {
            {command.Name, "--help"},
            {command.Name, "-h"},
            {"help", command.Name},
            // The help wins over the rest of the command line, even a bad one.
            {command.Name, "x.gif", "--no-such-option", "--help"},
        };
        for (const std::vector<std::string>& args : askings) {
            const CliResult result = RunCommand(args);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.out, expected);
            EXPECT_EQ(result.err, "");
        }
    }
}

TEST(CommandHelpTest, HelpForAnUnknownCommandIsAUsageError) {
    const CliResult result = RunCommand({"help", "slice"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "parcellon-cli: unknown command: slice\n" + cli::UsageText());
}

TEST(CommandHelpTest, HelpAfterTheEndOfOptionsIsAFileName) {
    TempDir dir;
    const CliResult result = RunCommand({"cut", "--out", dir.Path().string(), "--", "--help"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "parcellon-cli: Datei --help kann nicht geöffnet werden.\n");
}

// Every option the help names for a form is one that form's parser takes: run with a value
// that no option accepts, it fails on the value or on the missing input, never as unknown.
TEST(CommandHelpTest, EveryListedOptionIsTakenByItsForm) {
    TempDir dir;
    for (const cli::TCommandHelp& command : cli::CommandHelps()) {
        for (const cli::TFormHelp& form : command.Forms) {
            for (const cli::TOptionHelp* option : cli::FormOptions(command, form)) {
                std::vector<std::string> args = {command.Name};
                for (const cli::TArgumentHelp& argument : form.Arguments)
                    args.push_back(dir.File("missing-" + argument.Name));
                args.push_back(option->Value.empty() ? option->Name : option->Name + "=?");
                SCOPED_TRACE(testing::PrintToString(args));
                const CliResult result = RunCommand(args);
                EXPECT_NE(result.status, 0);
                EXPECT_THAT(result.err, testing::Not(HasSubstr("unknown option")));
            }
        }
    }
}

TEST(CommandHelpTest, ChoicesAreTheParsersNames) {
    const cli::TCommandHelp* cut = cli::FindCommandHelp("cut");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->Options.at(0).Name, "--grid");
    EXPECT_EQ(cut->Options.at(0).Choices, (std::vector<std::string>{"1x1", "1x2", "2x2", "2x3"}));
    const cli::TCommandHelp* convert = cli::FindCommandHelp("convert");
    ASSERT_NE(convert, nullptr);
    for (const cli::TOptionHelp& option : convert->Options) {
        if (option.Name != "--compression") continue;
        EXPECT_EQ(option.Choices, (std::vector<std::string>{"lzw", "rle"}));
    }
}

}  // namespace
