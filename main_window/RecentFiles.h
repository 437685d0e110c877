// The recent-file list: moving an opened file to the front, captions and folder names.
#pragma once

#include <array>
#include <string>

/// The four most recently opened files; element 0 is place 1 (the most recent). An empty
/// string is an unused place.
using TRecentFileList = std::array<std::string, 4>;

/// Puts name in place 1: an entry equal to it (exact, case-sensitive) moves to the front,
/// otherwise every entry moves one place down and the fourth is dropped. name is taken by value,
/// so it may be one of the list's own entries.
void UpdateRecentFileList(TRecentFileList& list, std::string name);

/// The caption of the k-th recent-file menu item (k = 1 .. 4): "&k " and the path.
[[nodiscard]] std::string RecentFileCaption(int k, const std::string& path);

/// The name of the k-th settings value: "LastOpenFile" and k.
[[nodiscard]] std::string RecentFileValueName(int k);

/// The folder part of a file name without its trailing separator; a root ("/", "C:\") keeps
/// it; empty when the name has no folder part.
[[nodiscard]] std::string ExtractFileDir(const std::string& fileName);
