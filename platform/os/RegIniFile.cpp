// Reading and writing through TRegIniFile, and the in-memory store.
#include "platform/os/RegIniFile.h"

#include <charconv>
#include <system_error>

// Settings are stored as strings, and the typed reads and writes convert on top of ReadValue and
// WriteValue, which a store supplies. ParseDecimal accepts a text only as a whole, so ReadInteger
// falls back to its default for a damaged number just as for a missing one. The in-memory store
// keys its values by section and name together, with a flag that hides non-strings from reads.
std::optional<std::int32_t> ParseDecimal(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes a minus but no plus; a leading plus is still a decimal number.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
    std::int32_t value = 0;
    // "+7" arrives here as "7", but "+-5" still has its plus and is refused; skipping that plus
    // would have read it as -5.
    const auto [end, error] = std::from_chars(first, last, value, 10);
    // Parsing stops at the first non-digit, so "12a" yields 12 with end short of last; 2147483648
    // fails through error instead.
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) {
    std::optional<std::string> value = ReadValue(section, ident);
    return value ? *value : defaultValue;
}

std::int32_t TRegIniFile::ReadInteger(const std::string& section, const std::string& ident,
                                      std::int32_t defaultValue) {
    const std::optional<std::string> value = ReadValue(section, ident);
    if (!value) return defaultValue;
    return ParseDecimal(*value).value_or(defaultValue);
}

void TRegIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
    WriteValue(section, ident, value);
}

void TRegIniFile::WriteInteger(const std::string& section, const std::string& ident,
                               std::int32_t value) {
    WriteValue(section, ident, std::to_string(value));
}

void TMemoryRegIniFile::WriteNonString(const std::string& section, const std::string& ident) {
    // Replaces a string already stored under this name, which then reads as missing.
    FValues[{section, ident}] = Value{false, {}};
}

bool TMemoryRegIniFile::SectionExists(const std::string& section) const {
    // A section exists only through its values; one holding nothing but non-strings still counts.
    for (const auto& [key, value] : FValues)
        if (key.first == section) return true;
    return false;
}

std::optional<std::string> TMemoryRegIniFile::Peek(const std::string& section,
                                                   const std::string& ident) const {
    const auto it = FValues.find({section, ident});
    if (it == FValues.end() || !it->second.IsString) return std::nullopt;
    return it->second.Text;
}

std::optional<std::string> TMemoryRegIniFile::ReadValue(const std::string& section,
                                                        const std::string& ident) {
    return Peek(section, ident);
}

void TMemoryRegIniFile::WriteValue(const std::string& section, const std::string& ident,
                                   const std::string& value) {
    FValues[{section, ident}] = Value{true, value};
}
