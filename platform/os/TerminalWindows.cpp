// The terminal test of standard error on Windows: a console, not a file or a pipe.
#include <io.h>

#include <cstdio>

#include "platform/os/Terminal.h"

bool StandardErrorIsTerminal() noexcept { return _isatty(_fileno(stderr)) != 0; }
