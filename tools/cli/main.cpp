// parcellon-cli: the command-line front end for batch work.
#include <iostream>
#include <string>
#include <vector>

#include "platform/io/TemporaryFile.h"
#include "platform/os/CommandLine.h"
#include "platform/os/HeapTuning.h"
#include "platform/os/Terminal.h"
#include "tools/cli/CliCommon.h"

int main(int argc, char** argv) {
    // A cut frees section-sized buffers on several threads; they go back at once.
    ReturnLargeBlocksToSystem();
    // An interrupted run takes its half-written files with it.
    InstallTemporaryFileCleanup();
    UseUtf8Console();
    const std::vector<std::string> args = CommandLineArguments(argc, argv);
    cli::TConsole console{std::cout, std::cerr, StandardErrorIsTerminal()};
    return cli::RunCli(args, console);
}
