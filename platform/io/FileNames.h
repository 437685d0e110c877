// Conversions between UTF-8 strings and file-system paths (the only place paths are built).
#pragma once

#include <filesystem>
#include <string>

/// The path of a UTF-8 file name.
[[nodiscard]] inline std::filesystem::path PathFromUtf8(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

/// A path as a UTF-8 string.
[[nodiscard]] inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
