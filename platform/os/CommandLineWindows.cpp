// The command line on Windows: the wide command line, split as the C runtime splits it.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>

#include "platform/io/FileNames.h"
#include "platform/os/CommandLine.h"

namespace {

struct LocalFreer {
    void operator()(wchar_t** block) const noexcept { LocalFree(block); }
};

}  // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
    int count = 0;
    const std::unique_ptr<wchar_t*[], LocalFreer> wide(
        CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> args;
    if (!wide) return args;
    for (int i = 1; i < count; ++i)
        args.push_back(Utf8FromPath(std::filesystem::path(wide.get()[i])));
    return args;
}

void UseUtf8Console() noexcept { SetConsoleOutputCP(CP_UTF8); }
