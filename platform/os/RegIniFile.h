// TRegIniFile: ini-file-like settings (sections of string values), and an in-memory store.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

/// Sections of named string values under one key of the current user. Numbers are stored as
/// decimal text. A value that is missing, not a string, or (for ReadInteger) not a decimal
/// integer reads as the default, so a damaged store never stops the program.
class TRegIniFile {
  public:
    TRegIniFile() = default;
    TRegIniFile(const TRegIniFile&) = delete;
    TRegIniFile& operator=(const TRegIniFile&) = delete;
    virtual ~TRegIniFile() = default;

    /// The string value, or the default when it is missing or not a string.
    [[nodiscard]] std::string ReadString(const std::string& section, const std::string& ident,
                                         const std::string& defaultValue);
    /// The value read as a decimal integer, or the default when it is missing, not a string,
    /// or not a decimal integer within 32 bits.
    [[nodiscard]] std::int32_t ReadInteger(const std::string& section, const std::string& ident,
                                           std::int32_t defaultValue);
    /// Stores a string value, creating the section when it does not exist.
    void WriteString(const std::string& section, const std::string& ident,
                     const std::string& value);
    /// Stores the number as decimal text.
    void WriteInteger(const std::string& section, const std::string& ident, std::int32_t value);
    /// Makes written values durable (the base does nothing).
    virtual void Flush() {}

  protected:
    /// The value when it exists and is a string; std::nullopt otherwise.
    [[nodiscard]] virtual std::optional<std::string> ReadValue(const std::string& section,
                                                               const std::string& ident) = 0;
    virtual void WriteValue(const std::string& section, const std::string& ident,
                            const std::string& value) = 0;
};

/// Parses a decimal integer: optional sign, digits only, within 32 bits.
[[nodiscard]] std::optional<std::int32_t> ParseDecimal(const std::string& text);

/// A settings store in memory, for tests. It can hold values of another type than string, as a
/// registry can, to check that readers treat them as missing.
class TMemoryRegIniFile : public TRegIniFile {
  public:
    /// Stores a value that is not a string (reads treat it as missing).
    void WriteNonString(const std::string& section, const std::string& ident);
    [[nodiscard]] bool SectionExists(const std::string& section) const;
    /// The stored text of a string value (nullopt when missing or not a string).
    [[nodiscard]] std::optional<std::string> Peek(const std::string& section,
                                                  const std::string& ident) const;

  protected:
    std::optional<std::string> ReadValue(const std::string& section,
                                         const std::string& ident) override;
    void WriteValue(const std::string& section, const std::string& ident,
                    const std::string& value) override;

  private:
    struct Value {
        bool IsString = true;
        std::string Text;
    };
    std::map<std::pair<std::string, std::string>, Value> FValues;
};
