// Access to the shared test files and small stream helpers for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/io/Stream.h"

/// The path of a shared test file, e.g. TestDataPath("gif/muybridge.gif").
[[nodiscard]] std::filesystem::path TestDataPath(const std::string& relative);
/// The path of a file in the project tree, e.g. SourcePath("samples/tulips.bmp").
[[nodiscard]] std::filesystem::path SourcePath(const std::string& relative);
/// All bytes of a file (throws std::runtime_error when it cannot be read).
[[nodiscard]] std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
/// A memory stream holding the bytes, positioned at 0.
[[nodiscard]] std::unique_ptr<TMemoryStream> MakeMemoryStream(std::vector<std::uint8_t> bytes);
