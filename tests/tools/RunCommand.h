// Runs parcellon-cli in-process for tests and captures its exit status and output.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tools/cli/CliCommon.h"

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

/// The whole program on args (without the program name); errIsTerminal makes standard error
/// pass for a terminal.
inline CliResult RunCommand(const std::vector<std::string>& args, bool errIsTerminal = false) {
    std::ostringstream out;
    std::ostringstream err;
    cli::TConsole console{out, err, errIsTerminal};
    const int status = cli::RunCli(args, console);
    return {status, out.str(), err.str()};
}

/// The line the program prints for a failure of file with message (its full stop included):
/// the platform's open and create errors name their file themselves.
inline std::string ErrorLine(const std::string& file, const std::string& message) {
    const bool named = message.rfind("Datei ", 0) == 0;
    return "parcellon-cli: " + (named ? std::string() : file + ": ") + message + "\n";
}
