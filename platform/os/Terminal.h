// Whether the program's standard error reaches a terminal: the command line shows its progress
// line only there. One implementation per system: TerminalPosix.cpp, TerminalWindows.cpp.
#pragma once

/// True when standard error is a terminal (a console on Windows), false when it goes to a file
/// or a pipe.
[[nodiscard]] bool StandardErrorIsTerminal() noexcept;
