// The terminal test of standard error on POSIX systems.
#include <unistd.h>

#include "platform/os/Terminal.h"

bool StandardErrorIsTerminal() noexcept { return isatty(STDERR_FILENO) != 0; }
