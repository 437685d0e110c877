// Shared test files and stream helpers.
#include "tests/support/TestData.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

// Builds paths below the two folders named by PARCELLON_TESTDATA_DIR and PARCELLON_SOURCE_DIR,
// moves whole files between disk and byte vectors, and throws std::runtime_error with the path
// when a file cannot be opened, which fails the test.
std::filesystem::path TestDataPath(const std::string& relative) {
    return std::filesystem::path(PARCELLON_TESTDATA_DIR) / relative;
}

std::filesystem::path SourcePath(const std::string& relative) {
    return std::filesystem::path(PARCELLON_SOURCE_DIR) / relative;
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in its failed state, so the write does nothing and this
    // check reports that case too.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::unique_ptr<TMemoryStream> MakeMemoryStream(std::vector<std::uint8_t> bytes) {
    return std::make_unique<TMemoryStream>(std::move(bytes));
}
