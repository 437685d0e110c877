// Case folding: file extensions compare without case.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

/// The text with each byte folded by std::tolower: A-Z become a-z, and in the C and UTF-8
/// locales every other byte stays as it is.
[[nodiscard]] inline std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
