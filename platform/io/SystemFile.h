// The file calls of TFileStream that differ between systems: one implementation per system
// (SystemFilePosix.cpp, SystemFileWindows.cpp), chosen in platform/CMakeLists.txt.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/io/Stream.h"

namespace detail {

/// Opens path as mode asks (fmCreate creates or truncates), in binary; nullptr when the system
/// refuses, and for fmOpenRead when path is no plain file (a pipe, device or socket), which
/// is found out without waiting.
[[nodiscard]] std::FILE* OpenSystemFile(const std::filesystem::path& path, TFileMode mode) noexcept;

/// Moves the position of file as fseek does (whence SEEK_SET, SEEK_CUR or SEEK_END), with
/// 64-bit offsets; returns the position after it (unchanged when the move was refused).
std::int64_t SeekSystemFile(std::FILE* file, std::int64_t offset, int whence) noexcept;

/// Has the system put the bytes of file (flushed already) on the disk before returning; false
/// when it reports a failure. Files that cannot be synced at all (devices, pipes) count as
/// synced.
[[nodiscard]] bool SyncSystemFile(std::FILE* file) noexcept;

}  // namespace detail
