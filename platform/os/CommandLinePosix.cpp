// The command line on POSIX systems: argv is already the bytes of the file names.
#include "platform/os/CommandLine.h"

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

void UseUtf8Console() noexcept {}
