// The bash completion of parcellon-cli: four small lookup functions written from the help table,
// and one fixed driver that walks the command line with them.
#include "tools/cli/docs/BashCompletion.h"

#include <algorithm>
#include <cstddef>

#include "tools/cli/CommandHelp.h"

namespace cli {
namespace {

// The driver. COMP_WORDBREAKS holds "=" by default, so "--grid=2" arrives as the three words
// "--grid", "=", "2"; without it, the "--grid=" in front of the value is kept as a prefix.
constexpr const char* kDriver = R"BASH(
# Files whose extension (in any case of letters) is one of $1 ("bmp gif"; "@any": every
# file), and folders to walk into.
_parcellon_cli_files() {
    local IFS=$'\n' file extension
    compopt -o filenames 2>/dev/null
    for file in $(compgen -f -- "$2"); do
        extension=
        [[ $file == *.* ]] && extension=${file##*.}
        if [[ -d $file || $1 == @any || " $1 " == *" ${extension,,} "* ]]; then
            COMPREPLY+=("$file")
        fi
    done
}

_parcellon_cli() {
    COMPREPLY=()
    local cword=$COMP_CWORD
    local cur=${COMP_WORDS[cword]}
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$_parcellon_cli_commands help --help --version" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[1]}
    if [[ $command == help ]]; then
        ((cword == 2)) && COMPREPLY=($(compgen -W "$_parcellon_cli_commands" -- "$cur"))
        return
    fi
    [[ " $_parcellon_cli_commands " == *" $command "* ]] || return

    # Walk the words before the cursor: count the arguments, pass over option values, and
    # note the option whose value is being typed.
    local i=2 count=0 ended= option= word
    while ((i < cword)); do
        word=${COMP_WORDS[i]}
        if [[ -z $ended && $word == -- ]]; then
            ended=1
        elif [[ -z $ended && $word == -?* ]]; then
            if [[ ${COMP_WORDS[i + 1]} == = ]]; then
                ((i + 1 == cword || i + 2 == cword)) && option=$word
                ((i += 2))
            elif _parcellon_cli_valued "$command" "$word"; then
                ((i + 1 == cword)) && option=$word
                ((i += 1))
            fi
        else
            ((count += 1))
        fi
        ((i += 1))
    done
    local prefix=
    if [[ -z $option && -z $ended && $cur == --*=* ]]; then
        option=${cur%%=*}
        prefix=${cur%%=*}=
        cur=${cur#*=}
    fi
    [[ $cur == = ]] && cur=

    if [[ -n $option ]]; then
        local values
        values=$(_parcellon_cli_values "$command" "$option")
        case $values in
            @folder)
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -d -- "$cur"))
                ;;
            @text) ;;
            *) COMPREPLY=($(compgen -P "$prefix" -W "$values" -- "$cur")) ;;
        esac
        return
    fi
    if [[ -z $ended && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_parcellon_cli_options "$command") --help" -- "$cur"))
        return
    fi
    local argument
    argument=$(_parcellon_cli_argument "$command" "$count")
    case $argument in
        @folder)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            ;;
        @none) ;;
        *) _parcellon_cli_files "$argument" "$cur" ;;
    esac
}

complete -F _parcellon_cli parcellon-cli
)BASH";

// The result goes into an echo whose output the driver splits at spaces, so a word containing a
// space would turn into two.
std::string Join(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// What the N-th argument of a command takes, over all its forms: "@folder" when every form
// wants a folder there, else the extensions of all forms ("@any" when one takes any file).
std::string ArgumentKind(const std::vector<const TArgumentHelp*>& arguments) {
    // all_of is true for an empty list, which would yield "@folder". ArgumentCases does not pass
    // one: below the longest argument count at least one form supplies an argument.
    const bool folders = std::all_of(arguments.begin(), arguments.end(),
                                     [](const TArgumentHelp* a) { return a->Folder; });
    if (folders) return "@folder";
    std::vector<std::string> extensions;
    for (const TArgumentHelp* argument : arguments) {
        // A folder wanted by only some of the forms needs no entry, since the driver's file lookup
        // offers folders beside the matching files.
        if (argument->Folder) continue;
        // An empty extension list means any file, and that settles the answer whatever the other
        // forms take.
        if (argument->Extensions.empty()) return "@any";
        // Duplicates are dropped and the order of first appearance is kept: forms taking "bmp gif"
        // and "gif png" give "bmp gif png".
        for (const std::string& extension : argument->Extensions)
            if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
                extensions.push_back(extension);
    }
    return Join(extensions);
}

// Writes one case line for each argument position up to the longest form, merging what all forms
// accept there, then a catch-all if an argument repeats. The driver does not know which form is
// being typed, so it has to offer the choices of all of them.
void ArgumentCases(std::string& script, const TCommandHelp& command) {
    std::size_t longest = 0;
    const TArgumentHelp* repeating = nullptr;
    for (const TFormHelp& form : command.Forms) {
        longest = std::max(longest, form.Arguments.size());
        if (!form.Arguments.empty() && form.Arguments.back().Repeats)
            repeating = &form.Arguments.back();
    }
    for (std::size_t index = 0; index < longest; ++index) {
        std::vector<const TArgumentHelp*> arguments;
        for (const TFormHelp& form : command.Forms) {
            // A shorter form whose last argument repeats still counts past its end. With one form
            // of a single repeating argument and another of three arguments, positions 1 and 2
            // take both into account.
            if (index < form.Arguments.size())
                arguments.push_back(&form.Arguments[index]);
            else if (!form.Arguments.empty() && form.Arguments.back().Repeats)
                arguments.push_back(&form.Arguments.back());
        }
        // The label is the command name, a space and the position from 0, the same "$1 $2" the
        // generated case statement compares with.
        script += "        \"" + command.Name + " " + std::to_string(index) + "\") echo \"" +
                  ArgumentKind(arguments) + "\" ;;\n";
    }
    // The star stands outside the quotes, so it is a pattern that matches any later position. It
    // has to come after the numbered lines because case takes the first match.
    if (repeating != nullptr)
        script +=
            "        \"" + command.Name + " \"*) echo \"" + ArgumentKind({repeating}) + "\" ;;\n";
}

}  // namespace

// Appends the command list, four lookup functions and the driver to one string. The variable and
// function names written here must match those the driver uses. Names and choices go into
// double-quoted shell text unescaped, so the help table must keep quotes, dollar signs, backticks
// and backslashes out of them.
std::string BashCompletion() {
    std::string commands;
    for (const TCommandHelp& command : CommandHelps())
        commands += (commands.empty() ? "" : " ") + command.Name;
    std::string script =
        "# bash completion for parcellon-cli " + std::string(ProgramVersion()) +
        ", written from its help table (tools/cli/CommandHelp.cpp) by parcellon-cli-docs.\n\n"
        "_parcellon_cli_commands=\"" +
        commands + "\"\n";

    // --help is missing from these lists unless the table names it, because the driver adds it for
    // each command.
    script += "\n# The options of command $1.\n_parcellon_cli_options() {\n    case $1 in\n";
    for (const TCommandHelp& command : CommandHelps()) {
        std::vector<std::string> names;
        for (const TOptionHelp& option : command.Options) names.push_back(option.Name);
        // A command without options still gets its line, with an empty list.
        script += "        " + command.Name + ") echo \"" + Join(names) + "\" ;;\n";
    }
    script += "    esac\n}\n";

    script +=
        "\n# True when option $2 of command $1 takes a value.\n"
        "_parcellon_cli_valued() {\n    case \"$1 $2\" in\n";
    // A value starting with "[" is optional and attached to its option, as in --name[=VALUE]. Such
    // an option must not count as valued here, or the driver would skip the next word, which is an
    // argument of its own.
    for (const TCommandHelp& command : CommandHelps())
        for (const TOptionHelp& option : command.Options)
            if (!option.Value.empty() && !option.Value.starts_with("["))
                script += "        \"" + command.Name + " " + option.Name + "\") return 0 ;;\n";
    script += "    esac\n    return 1\n}\n";

    script +=
        "\n# The values option $2 of command $1 takes: words, \"@folder\", or \"@text\" for "
        "anything.\n_parcellon_cli_values() {\n    case \"$1 $2\" in\n";
    for (const TCommandHelp& command : CommandHelps()) {
        for (const TOptionHelp& option : command.Options) {
            // Options with an optional value are kept here, unlike in the function above: once "="
            // has been typed the driver asks for their values too. A value with neither choices
            // nor a folder gets no line and falls through to @text, for which the driver offers
            // nothing.
            if (option.Value.empty() || (option.Choices.empty() && !option.FolderValue)) continue;
            // A folder value takes precedence over any choices listed with it.
            script += "        \"" + command.Name + " " + option.Name + "\") echo \"" +
                      (option.FolderValue ? "@folder" : Join(option.Choices)) + "\" ;;\n";
        }
    }
    // The default has to be the last pattern, since it matches everything.
    script += "        *) echo @text ;;\n    esac\n}\n";

    script +=
        "\n# What argument $2 (from 0) of command $1 takes: extensions, \"@any\" file, "
        "\"@folder\" or \"@none\".\n_parcellon_cli_argument() {\n    case \"$1 $2\" in\n";
    for (const TCommandHelp& command : CommandHelps()) ArgumentCases(script, command);
    // Reached for a position beyond the last argument of a command whose arguments do not repeat,
    // so nothing is offered there.
    script += "        *) echo @none ;;\n    esac\n}\n";

    // The driver ends with the complete command that registers it, so it closes the script.
    script += kDriver;
    return script;
}

}  // namespace cli
