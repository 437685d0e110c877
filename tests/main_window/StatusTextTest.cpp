// Tests of the status bar's texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_window/StatusText.h"

namespace {

// Compares FilesWrittenText with the expected text for lists of twelve, two, one and no paths. The
// text holds the count, then the names without folders of the first and last file. One path gives
// one name without an ellipsis, and an empty list gives the count alone, without a colon.
TEST(StatusTextTest, FilesWrittenNamesTheFirstAndLastFile) {
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        const char* text;
    };
    const Case cases[] = {
        {"SixSections",
         {"/pics/photo_a.bmp", "/pics/photo_a.gif", "/pics/photo_b.bmp", "/pics/photo_b.gif",
          "/pics/photo_c.bmp", "/pics/photo_c.gif", "/pics/photo_d.bmp", "/pics/photo_d.gif",
          "/pics/photo_e.bmp", "/pics/photo_e.gif", "/pics/photo_f.bmp", "/pics/photo_f.gif"},
         "12 files written: photo_a.bmp … photo_f.gif"},
        {"OneSection",
         {"/pics/bäume_a.bmp", "/pics/bäume_a.gif"},
         "2 files written: bäume_a.bmp … bäume_a.gif"},
        {"OneFile", {"/pics/photo_a.bmp"}, "1 files written: photo_a.bmp"},
        {"NoFolder", {"photo_a.bmp", "photo_a.gif"}, "2 files written: photo_a.bmp … photo_a.gif"},
        {"None", {}, "0 files written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result keeps the order of the list, so the paths decide which two names show.
        EXPECT_EQ(FilesWrittenText(c.paths), c.text);
    }
}

}  // namespace
