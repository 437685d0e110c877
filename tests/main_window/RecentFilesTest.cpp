// Tests of the recent-file list, its captions and the folder of a file name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_window/RecentFiles.h"

namespace {

// One table row: opening the names in `opened`, in order, on a copy of `before` must leave exactly
// `after`, whose first entry is the file opened last.
struct RecentCase {
    const char* name;
    TRecentFileList before;
    std::vector<std::string> opened;
    TRecentFileList after;
};

class RecentFilesUpdate : public testing::TestWithParam<RecentCase> {};

TEST_P(RecentFilesUpdate, MovesOpenedFileToTheFront) {
    const RecentCase& c = GetParam();
    TRecentFileList list = c.before;
    // Every name goes into the same list, so later names act on earlier results: A to E on an
    // empty list end as E, D, C, B, the fifth name pushing out A.
    for (const std::string& name : c.opened) UpdateRecentFileList(list, name);
    EXPECT_EQ(list, c.after);
}

// The lambda turns `name` into the test's suffix, so it must be unique here and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    All, RecentFilesUpdate,
    testing::Values(
        RecentCase{"FiveFilesDropTheOldest", {}, {"A", "B", "C", "D", "E"}, {"E", "D", "C", "B"}},
        RecentCase{"ReopenThirdMovesItUp", {"E", "D", "C", "B"}, {"C"}, {"C", "E", "D", "B"}},
        RecentCase{"ReopenFirstMovesNothing", {"E", "D", "C", "B"}, {"E"}, {"E", "D", "C", "B"}},
        RecentCase{"ReopenFourth", {"E", "D", "C", "B"}, {"B"}, {"B", "E", "D", "C"}},
        RecentCase{"CaseMatters", {"/pics/A.bmp"}, {"/pics/a.bmp"}, {"/pics/a.bmp", "/pics/A.bmp"}},
        RecentCase{"EmptyNameOnEmptyList", {}, {""}, {}},
        RecentCase{"FirstFileFillsPlaceOne", {}, {"A"}, {"A"}}),
    [](const testing::TestParamInfo<RecentCase>& p) { return std::string(p.param.name); });

TEST(RecentFilesTest, CaptionsAndValueNames) {
    EXPECT_EQ(RecentFileCaption(1, "/p/x.bmp"), "&1 /p/x.bmp");
    // An empty name still leaves the digit and the space after it.
    EXPECT_EQ(RecentFileCaption(4, ""), "&4 ");
    EXPECT_EQ(RecentFileValueName(3), "LastOpenFile3");
}

TEST(RecentFilesTest, ExtractFileDirDropsTrailingSeparatorButKeepsRoot) {
    EXPECT_EQ(ExtractFileDir("/home/user/photo.bmp"), "/home/user");
    // The root keeps its separator, since an empty result already stands for a name without a
    // folder.
    EXPECT_EQ(ExtractFileDir("/photo.bmp"), "/");
    EXPECT_EQ(ExtractFileDir("photo.bmp"), "");
    EXPECT_EQ(ExtractFileDir(""), "");
#ifdef _WIN32
    EXPECT_EQ(ExtractFileDir("C:\\Pics\\photo.bmp"), "C:\\Pics");
    EXPECT_EQ(ExtractFileDir("C:\\photo.bmp"), "C:\\");
#endif
}

}  // namespace
