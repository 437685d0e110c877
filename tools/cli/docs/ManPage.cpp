// The man page parcellon-cli.1, written in the man macros from the help table.
#include "tools/cli/docs/ManPage.h"

#include <stdexcept>

#include "tools/cli/CommandHelp.h"

namespace cli {
namespace {

// Text as roff prints it: a backslash is the escape character, "-" must be the minus sign
// (a plain "-" may become a hyphen that copy and paste turn into another character), and a
// line beginning with "." or "'" would be a request.
std::string Roff(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The page is ASCII so that every man and groff formats it alike.
        if (byte >= 0x80 || (byte < 0x20 && c != '\n'))
            throw std::runtime_error("man page text must be printable ASCII: " + text);
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string Bold(const std::string& text) { return "\\fB" + Roff(text) + "\\fR"; }
std::string Italic(const std::string& text) { return "\\fI" + Roff(text) + "\\fR"; }

// An option as the synopsis and the option list show it: the name bold, the value italic.
std::string OptionRoff(const TOptionHelp& option) {
    if (option.Value.empty()) return Bold(option.Name);
    if (option.Value.starts_with("[")) return Bold(option.Name) + Italic(option.Value);
    return Bold(option.Name) + " " + Italic(option.Value);
}

void Synopsis(std::string& page, const TCommandHelp& command, const TFormHelp& form) {
    page += ".PP\n" + Bold("parcellon-cli " + command.Name);
    // Appended piece by piece: GCC 12 at -O3 takes " " + std::string&& for an overlapping copy.
    for (const TArgumentHelp& argument : form.Arguments) {
        page += ' ';
        page += Italic(argument.Name);
        if (argument.Repeats) page += "...";
    }
    for (const TOptionHelp* option : FormOptions(command, form)) {
        page += " [";
        page += OptionRoff(*option);
        page += ']';
    }
    page += "\n";
}

void Paragraph(std::string& page, const std::string& text) { page += ".PP\n" + Roff(text) + "\n"; }

void OptionItem(std::string& page, const TOptionHelp& option) {
    page += ".TP\n" + OptionRoff(option) + "\n" + Roff(option.Text) + "\n";
}

void Example(std::string& page, const TExampleHelp& example) {
    page += ".PP\n" + Bold("parcellon-cli " + example.CommandLine) + "\n.RS 4\n" +
            Roff(example.Text) + "\n.RE\n";
}

}  // namespace

std::string ManPage(const std::string& date) {
    std::string page;
    page += ".TH PARCELLON\\-CLI 1 \"" + Roff(date) + "\" \"Parcellon " +
            Roff(std::string(ProgramVersion())) + "\" \"User Commands\"\n";
    // File names and option values are long words: no hyphenation, a ragged right margin.
    page += ".nh\n.ad l\n";
    page +=
        ".SH NAME\nparcellon\\-cli \\- cut, convert and describe pictures from the command "
        "line\n";
    page += ".SH SYNOPSIS\n";
    for (const TCommandHelp& command : CommandHelps())
        for (const TFormHelp& form : command.Forms) Synopsis(page, command, form);
    page += ".PP\n" + Bold("parcellon-cli") + " " + Italic("COMMAND") + " " + Bold("--help") +
            "\n.PP\n" + Bold("parcellon-cli --help") + " | " + Bold("--version") + "\n";
    page += ".SH DESCRIPTION\n";
    for (const std::string& paragraph : ProgramDescription()) Paragraph(page, paragraph);
    page += ".SH OPTIONS\n";
    for (const TOptionHelp& option : ProgramOptionHelps()) OptionItem(page, option);
    page += ".SH COMMANDS\n";
    for (const TCommandHelp& command : CommandHelps()) {
        page += ".SS " + Roff(command.Name) + "\n";
        for (const TFormHelp& form : command.Forms) Synopsis(page, command, form);
        Paragraph(page, SummarySentence(command));
        for (const std::string& paragraph : command.Description) Paragraph(page, paragraph);
        for (const TOptionHelp& option : command.Options) OptionItem(page, option);
    }
    page += ".SH EXIT STATUS\n";
    for (const TExitStatusHelp& status : ExitStatusHelps())
        page += ".TP\n" + Bold(std::to_string(status.Status)) + "\n" + Roff(status.Text) + "\n";
    page += ".SH EXAMPLES\n";
    for (const TCommandHelp& command : CommandHelps())
        for (const TExampleHelp& example : command.Examples) Example(page, example);
    return page;
}

}  // namespace cli
