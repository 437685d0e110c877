// The status bar's texts.
#include "main_window/StatusText.h"

#include "platform/io/FileNames.h"

namespace {

// Words the message about written files: their count, then the first file's name without its
// folder and, for several files, the last one's.
std::string FileNameOf(const std::string& path) {
    return Utf8FromPath(PathFromUtf8(path).filename());
}

}  // namespace

std::string FilesWrittenText(const std::vector<std::string>& paths) {
    std::string text = std::to_string(paths.size()) + " files written";
    // front() and back() need at least one element.
    if (paths.empty()) return text;
    text += ": " + FileNameOf(paths.front());
    if (paths.size() > 1) text += " … " + FileNameOf(paths.back());
    return text;
}
