// The window program's start-up: application object, picture formats, main window, main loop.
#include "main_window/Main.h"

#include "platform/Icon.h"
#include "platform/JPEGImage.h"
#include "platform/qt/Application.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    // The open dialog previews these besides bitmaps; GIF joins with the codec's start-up.
    RegisterJPEGImage();
    RegisterIcon();
    TMainForm mainForm;
    mainForm.show();
    return TApplication::exec();
}
