// Recent-file list operations in the order the menu relies on.
#include "main_window/RecentFiles.h"

namespace {

bool IsDelimiter(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/' || c == ':';
#else
    return c == '/';
#endif
}

}  // namespace

void UpdateRecentFileList(TRecentFileList& list, std::string name) {
    // An entry already in the list moves up; those above it move one place down.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == name) {
            for (std::size_t j = i; j > 0; --j) list[j] = list[j - 1];
            list[0] = name;
        }
    }
    if (list[0] != name) {
        for (std::size_t j = list.size() - 1; j > 0; --j) list[j] = list[j - 1];
        list[0] = name;
    }
}

std::string RecentFileCaption(int k, const std::string& path) {
    return "&" + std::to_string(k) + " " + path;
}

std::string RecentFileValueName(int k) { return "LastOpenFile" + std::to_string(k); }

std::string ExtractFileDir(const std::string& fileName) {
    std::size_t at = fileName.size();
    while (at > 0 && !IsDelimiter(fileName[at - 1])) --at;
    if (at == 0) return {};
    // Keep the separator of a root: "/" itself, or the one right after a drive's colon.
    if (at > 1 && fileName[at - 1] != ':' && !IsDelimiter(fileName[at - 2])) --at;
    return fileName.substr(0, at);
}
