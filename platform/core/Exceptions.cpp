// Message formatting for the platform's exceptions.
#include "platform/core/Exceptions.h"

std::string FormatMessage(const char* pattern, const std::string& first,
                          const std::string& second) {
    std::string result(pattern);
    const std::string* values[] = {&first, &second};
    std::size_t from = 0;
    for (const std::string* value : values) {
        const std::size_t at = result.find("%s", from);
        // A pattern with fewer placeholders leaves the remaining values unused.
        if (at == std::string::npos) break;
        result.replace(at, 2, *value);
        // The search resumes past the inserted text, so a "%s" inside a file name stays literal.
        from = at + value->size();
    }
    return result;
}
