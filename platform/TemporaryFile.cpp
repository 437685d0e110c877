// The safe file replace.
#include "platform/TemporaryFile.h"

#include <cstdint>
#include <random>
#include <system_error>

#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/FileReplace.h"

namespace {

// A name beside the target that no file has yet: "photo_a.bmp.3f9a0c17.tmp". The random part
// keeps two writers into one folder from meeting.
std::string TemporaryNameFor(const std::string& fileName) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint32_t value = random();
        std::string name = fileName + '.';
        for (int digit = 0; digit < 8; ++digit, value >>= 4) name += kHex[value & 0xFu];
        name += ".tmp";
        std::error_code ec;
        if (!std::filesystem::exists(PathFromUtf8(name), ec) && !ec) return name;
    }
    throw EFCreateError(FormatMessage(PlatformMessages::kFCreateError, fileName));
}

}  // namespace

TTemporaryFile::~TTemporaryFile() {
    FStream.reset();
    if (!FCommitted) {
        std::error_code ignored;
        std::filesystem::remove(FPath, ignored);
    }
}

void WriteFileReplacing(const std::string& fileName, const std::function<void(TStream&)>& write,
                        const TFileStreamFactory& createFile) {
    const std::string temporaryName = TemporaryNameFor(fileName);
    std::unique_ptr<TFileStream> stream;
    try {
        stream = createFile ? createFile(temporaryName)
                            : std::make_unique<TFileStream>(temporaryName, TFileMode::fmCreate);
    } catch (const EFCreateError&) {
        // The user asked for the target, not for our temporary name.
        throw EFCreateError(FormatMessage(PlatformMessages::kFCreateError, fileName));
    }
    TTemporaryFile temporary(PathFromUtf8(temporaryName), std::move(stream));
    write(temporary.Stream());
    temporary.Stream().Flush();
    temporary.Close();
    // Fails when the target is a folder or cannot be replaced; the old file stays as it was.
    if (!detail::ReplaceFileWith(temporaryName, fileName))
        throw EFCreateError(FormatMessage(PlatformMessages::kFCreateError, fileName));
    temporary.Commit();
}
