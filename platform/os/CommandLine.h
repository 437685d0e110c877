// The program's command line and console in UTF-8, the encoding of every string here.
#pragma once

#include <string>
#include <vector>

/// The arguments after the program name, in UTF-8. Windows hands main its arguments in the
/// ANSI code page, which cannot hold every file name; there they come from the wide command
/// line instead, and argv is not used.
[[nodiscard]] std::vector<std::string> CommandLineArguments(int argc, char** argv);

/// Has a console show the program's UTF-8 output as such (Windows' console reads it in its
/// own code page otherwise). Output to files and pipes is bytes either way.
void UseUtf8Console() noexcept;
