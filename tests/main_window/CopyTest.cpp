// Tests of Copy through the window's command: what reaches the system clipboard.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "tests/main_window/FormTestSupport.h"
#include "tests/support/TestData.h"

namespace {

// Checks that Copy, run while the open picture is empty, leaves the system clipboard as it was and
// reports no error.
class CopyTest : public FormTest {};

TEST_F(CopyTest, EmptyPictureLeavesTheClipboardAlone) {
    TMainForm& form = Start();
    WriteFileBytes(FDir.File("empty.bmp"), {});
    Open(FDir.File("empty.bmp"));
    ASSERT_TRUE(form.SourceBitmap().Empty());
    ASSERT_TRUE(form.Components().EditCopy->isEnabled());
    // The text is a marker: a Copy that cleared the clipboard or put an empty image there would
    // replace it.
    QGuiApplication::clipboard()->setText(QStringLiteral("what was there"));
    form.Components().CopyItem->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("what was there"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasImage());
    EXPECT_TRUE(FDialogs->Errors.empty());
}

}  // namespace
