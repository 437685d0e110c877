// TempDir: a fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
  public:
    /// Makes a new, empty folder under the system's temporary folder that no other TempDir of
    /// any process shares; throws std::system_error when none can be made.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return FPath; }
    /// The path of a file in the folder, as a UTF-8 string.
    [[nodiscard]] std::string File(const std::string& name) const;

  private:
    std::filesystem::path FPath;
};
