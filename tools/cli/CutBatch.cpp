// The cut of many pictures: planning the files, then workers that take pictures in turn.
#include "tools/cli/CutBatch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/core/ErrorGuard.h"
#include "platform/core/Exceptions.h"
#include "platform/io/FileNames.h"
#include "tools/cli/ProgressLine.h"

namespace cli {
namespace {

// One key for every spelling of a file's path: absolute, with "." and ".." and the links of
// folders that exist resolved, so "out/../out/photo_a.bmp" meets "out/photo_a.bmp".
std::filesystem::path FileKey(const std::string& fileName) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(PathFromUtf8(fileName), ec);
    if (ec) path = PathFromUtf8(fileName);
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

// The report of one picture's failure, in the form the command reports a failure of one file
// in: "parcellon-cli: PICTURE: text", with the file a failed write names after the picture.
// Nothing for an abort, which ends silently.
std::optional<std::string> FailureLine(const std::string& picture,
                                       const std::exception_ptr& error) {
    std::string where = picture;
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const EFileFailure& e) {
        if (e.FileName() != picture) where += ": " + e.FileName();
        message = e.what();
    } catch (const EWriteError& e) {
        if (!e.FileName().empty()) where += ": " + e.FileName();
        message = e.what();
    } catch (...) {
        if (!DescribeException(error, message)) return std::nullopt;
    }
    return "parcellon-cli: " + OneLine(where) + ": " + OneLine(ErrorBoxText(message));
}

// The memory of the pictures in flight, against the batch's budget. A picture waits while
// its need would take the total over the budget, unless nothing else is in flight: one
// picture always runs, and fails on its own if the system cannot hold it.
class TMemoryGate {
  public:
    explicit TMemoryGate(std::uint64_t budget) : FBudget(budget) {}

    void Acquire(std::uint64_t need) {
        std::unique_lock lock(FLock);
        FFreed.wait(
            lock, [&] { return FInFlight == 0 || need <= FBudget - std::min(FBudget, FInFlight); });
        FInFlight += need;
    }

    void Release(std::uint64_t need) {
        {
            const std::lock_guard lock(FLock);
            FInFlight -= need;
        }
        FFreed.notify_all();
    }

  private:
    std::mutex FLock;
    std::condition_variable FFreed;
    const std::uint64_t FBudget;
    std::uint64_t FInFlight = 0;
};

}  // namespace

std::uint64_t CutMemoryNeed(std::int64_t width, std::int64_t height, std::int32_t bitsPerPixel,
                            bool progressive, std::uint64_t fileBytes) {
    if (width <= 0 || height <= 0) return fileBytes;
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // Pictures of other formats are cut as 24 bits; a bitmap keeps its own depth.
    const std::uint64_t pixelBytes = std::max<std::uint64_t>(
        pixels * 3, pixels * static_cast<std::uint64_t>(std::max(bitsPerPixel, 1)) / 8);
    // A cut peaks at about 1.4 times the picture's bytes (bench/cut_memory.sh); a progressive
    // JPEG's decoder holds two bytes a sample of three components for the whole picture.
    return pixelBytes + pixelBytes / 2 + (progressive ? pixels * 6 : 0) + fileBytes;
}

std::vector<TCutTarget> PlanCut(const std::vector<std::string>& pictures,
                                const std::optional<std::string>& outFolder,
                                std::int32_t sectionCount) {
    std::vector<TCutTarget> targets;
    for (const std::string& picture : pictures) {
        std::string namedAs = picture;
        if (outFolder)
            namedAs = Utf8FromPath(PathFromUtf8(*outFolder) / PathFromUtf8(picture).filename());
        targets.push_back({picture, std::move(namedAs)});
    }
    std::map<std::filesystem::path, const std::string*> inputs;
    for (const std::string& picture : pictures) inputs.emplace(FileKey(picture), &picture);
    // Every file name of the whole call with the picture that writes it: pictures in parallel
    // must never write one file, and none may replace a picture another worker is reading.
    std::map<std::filesystem::path, const std::string*> writers;
    for (const TCutTarget& target : targets) {
        for (const std::string& fileName : TileFileNames(target.NamedAs, sectionCount)) {
            const std::filesystem::path key = FileKey(fileName);
            if (const auto input = inputs.find(key); input != inputs.end())
                throw EFileFailure(*input->second, "cutting " + target.Picture +
                                                       " would replace this picture, which is "
                                                       "being cut too");
            const auto [writer, added] = writers.emplace(key, &target.Picture);
            if (!added)
                throw EFileFailure(
                    fileName, *writer->second + " and " + target.Picture + " would both write it");
        }
    }
    return targets;
}

std::size_t CutPictures(const std::vector<TCutTarget>& targets, std::size_t jobs,
                        const TCutPicture& cut, TConsole& console, const TCutMemory& memory) {
    // All output, the progress line's included, goes out under one lock, a line at a time.
    std::mutex outputLock;
    TProgressLine progress(console.Err, targets.size(),
                           console.ErrIsTerminal && targets.size() > 1);
    const TFileWrittenEvent written = [&](const std::string& fileName) {
        std::lock_guard lock(outputLock);
        progress.Hide();
        // Flushed per line, so a later failure still shows which files exist.
        console.Out << OneLine(fileName) << '\n' << std::flush;
        progress.Show();
    };
    if (targets.size() == 1) {
        // One picture fails as the command fails, with its own exit status, and names the
        // picture as the failures of several do.
        AboutFile(targets.front().Picture, [&] {
            cut(targets.front(), written);
            return kExitOk;
        });
        return 0;
    }
    std::size_t failed = 0;
    std::atomic<std::size_t> next = 0;
    const bool gated = memory.Budget > 0 && memory.Need;
    TMemoryGate gate(memory.Budget);
    auto work = [&] {
        for (std::size_t i = next++; i < targets.size(); i = next++) {
            std::optional<std::string> failure;
            const std::uint64_t need = gated ? memory.Need(targets[i]) : 0;
            if (gated) gate.Acquire(need);
            try {
                cut(targets[i], written);
            } catch (...) {
                failure = FailureLine(targets[i].Picture, std::current_exception());
                if (!failure) failure.emplace();
            }
            if (gated) gate.Release(need);
            std::lock_guard lock(outputLock);
            if (failure) {
                ++failed;
                progress.Hide();
                if (!failure->empty()) console.Err << *failure << '\n' << std::flush;
            }
            progress.PictureDone();
        }
    };
    {
        std::lock_guard lock(outputLock);
        progress.Show();
    }
    {
        // This thread is one of the workers; the others are joined when the block ends.
        std::vector<std::jthread> helpers;
        const std::size_t workers = std::clamp<std::size_t>(jobs, 1, targets.size());
        for (std::size_t i = 1; i < workers; ++i) helpers.emplace_back(work);
        work();
    }
    progress.Finish();
    return failed;
}

}  // namespace cli
