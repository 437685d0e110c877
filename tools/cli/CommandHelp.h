// What parcellon-cli tells about itself: its commands, their forms, options and examples. This
// table is the one source of the usage, each command's --help, the man page and the bash
// completion (parcellon-cli-docs writes those two at build time), so an option added here shows
// everywhere at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

/// A command-line argument that is not an option: a file of the given extensions, or a folder.
struct TArgumentHelp {
    std::string Name;  // as the usage shows it: "PICTURE", "INPUT.gif"
    /// The file name extensions it takes, lower case and without the dot; none: any file.
    std::vector<std::string> Extensions;
    bool Folder = false;
    /// True for the last argument of a form that takes any number ("PICTURE...").
    bool Repeats = false;
};

/// One way to call a command: its arguments; the options it takes are those whose Forms hold
/// its bit.
struct TFormHelp {
    std::vector<TArgumentHelp> Arguments;
    unsigned Bit = 1;
};

inline constexpr unsigned kEveryForm = ~0u;

struct TOptionHelp {
    std::string Name;  // "--grid"
    /// The value as the usage shows it ("N", "1x1|1x2|2x2|2x3"); empty for a switch; in
    /// brackets for a value that may be left out and is then given after "=" ("[=best]").
    std::string Value;
    /// The values it takes, as the completion offers them; empty: any text.
    std::vector<std::string> Choices;
    /// True when the value is a folder (completed as one).
    bool FolderValue = false;
    std::string Text;
    /// The forms (TFormHelp::Bit) that take it.
    unsigned Forms = kEveryForm;
};

struct TExampleHelp {
    std::string CommandLine;  // after "parcellon-cli "
    std::string Text;         // what it does, a sentence
};

struct TCommandHelp {
    std::string Name;
    std::string Summary;  // one line
    std::vector<TFormHelp> Forms;
    std::vector<TOptionHelp> Options;
    std::vector<std::string> Description;  // paragraphs
    std::vector<TExampleHelp> Examples;
};

struct TExitStatusHelp {
    int Status;
    std::string Text;
};

/// The commands, in the order the usage lists them.
[[nodiscard]] const std::vector<TCommandHelp>& CommandHelps();
/// The command of that name, or nullptr.
[[nodiscard]] const TCommandHelp* FindCommandHelp(std::string_view name);
/// The program's own options (--help, --version), as the man page lists them.
[[nodiscard]] const std::vector<TOptionHelp>& ProgramOptionHelps();
[[nodiscard]] const std::vector<TExitStatusHelp>& ExitStatusHelps();
/// What the program is, in paragraphs (the man page's description).
[[nodiscard]] const std::vector<std::string>& ProgramDescription();

/// The version, the CMake project's.
[[nodiscard]] std::string_view ProgramVersion();
/// What --version prints: "parcellon-cli VERSION" and a newline.
[[nodiscard]] std::string VersionText();

/// The summary as a sentence: capitalised, with a full stop.
[[nodiscard]] std::string SummarySentence(const TCommandHelp& command);
/// One usage line of a form, without "usage:": "parcellon-cli cut PICTURE... [--grid ...]".
[[nodiscard]] std::string FormSynopsis(const TCommandHelp& command, const TFormHelp& form);
/// The options of a command that a form takes, in the table's order.
[[nodiscard]] std::vector<const TOptionHelp*> FormOptions(const TCommandHelp& command,
                                                          const TFormHelp& form);
/// An option as the usage names it: "--grid 1x1|1x2|2x2|2x3", "--optimize".
[[nodiscard]] std::string OptionWithValue(const TOptionHelp& option);

/// What parcellon-cli --help prints: the usage, the commands with their summaries, the exit
/// statuses.
[[nodiscard]] std::string ProgramHelpText();
/// What parcellon-cli COMMAND --help prints: the command's usage, description, options and
/// examples.
[[nodiscard]] std::string CommandHelpText(const TCommandHelp& command);

}  // namespace cli
