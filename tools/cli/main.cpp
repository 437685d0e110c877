// parcellon-cli: the command-line front end for batch work.
#include <iostream>
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "tools/cli/CliCommon.h"

int main(int argc, char** argv) {
    UseUtf8Console();
    const std::vector<std::string> args = CommandLineArguments(argc, argv);
    cli::Console console{std::cout, std::cerr};
    return cli::RunCli(args, console);
}
