// TNativeFile's part that is the same on every system: moves and the destructor, all built on
// the system file's Close.
#include "platform/io/NativeFile.h"

#include <utility>

namespace detail {

TNativeFile::TNativeFile(TNativeFile&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)) {}

TNativeFile& TNativeFile::operator=(TNativeFile&& other) noexcept {
    if (this != &other) {
        Close();
        FHandle = std::exchange(other.FHandle, -1);
    }
    return *this;
}

TNativeFile::~TNativeFile() { Close(); }

}  // namespace detail
