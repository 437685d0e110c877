// parcellon-cli: the command-line front end for batch work.
#include <iostream>
#include <string>
#include <vector>

#include "platform/TemporaryFile.h"
#include "platform/Terminal.h"
#include "tools/cli/CliCommon.h"

int main(int argc, char** argv) {
    // An interrupted run takes its half-written files with it.
    InstallTemporaryFileCleanup();
    std::vector<std::string> args(argv + 1, argv + argc);
    cli::Console console{std::cout, std::cerr, StandardErrorIsTerminal()};
    return cli::RunCli(args, console);
}
