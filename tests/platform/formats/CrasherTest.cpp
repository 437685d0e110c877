// Every regression file in tests/platform/formats/crashers fails through the picture registry
// with its exact message, as cut and the open dialog's preview load pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/formats/JPEGImage.h"
#include "platform/formats/PNGImage.h"
#include "platform/graphics/Picture.h"
#include "platform/io/FileNames.h"
#include "tests/support/TestData.h"

namespace {

// Loads damaged picture files from a directory and compares each failure with a fixed text. The
// sorted directory listing drives one loop, which looks the file name up in the table, loads the
// file into a fresh TPicture and compares the exception's text. Both format registrations must
// come first, since TPicture picks the decoder from the registry. A new file needs its own entry
// in the table.
std::vector<std::filesystem::path> Crashers() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(SourcePath("tests/platform/formats/crashers")))
        if (entry.path().extension() != ".md") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

const std::map<std::string, std::string>& Outcomes() {
    static const std::map<std::string, std::string> outcomes = {
        {"progressive-claims-65500.jpg", "Frame exceeds the pixel limit"},
        {"baseline-claims-18900.jpg", "Frame exceeds the pixel limit"},
        {"cut-after-700-bytes.jpg", "Premature end of JPEG file"},
        {"claims-65500.png", "Frame exceeds the pixel limit"},
    };
    return outcomes;
}

TEST(FormatsCrasherTest, EveryFileFailsWithItsMessageAndLeavesNoPicture) {
    RegisterJPEGImage();
    RegisterPNGImage();
    const std::vector<std::filesystem::path> files = Crashers();
    // Equal counts plus a table hit for each file name pair the two one to one, so an entry whose
    // file is gone fails here.
    ASSERT_EQ(files.size(), Outcomes().size()) << "every file has its outcome in the table";
    for (const std::filesystem::path& file : files) {
        const std::string name = Utf8FromPath(file.filename());
        SCOPED_TRACE(name);
        // Outcomes returns a reference to one static map, so this iterator and the end() below
        // belong to the same container.
        const auto outcome = Outcomes().find(name);
        ASSERT_NE(outcome, Outcomes().end());
        TPicture picture;
        try {
            picture.LoadFromFile(Utf8FromPath(file));
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), outcome->second);
        }
        EXPECT_EQ(picture.Graphic(), nullptr);
    }
}

}  // namespace
