// The window program's start-up: application object, picture formats, main window, main loop.
#include "main_window/Main.h"

#include "gif/display/GIFRegistration.h"
#include "platform/formats/Icon.h"
#include "platform/formats/JPEGImage.h"
#include "platform/formats/metafile/Metafile.h"
#include "platform/io/TemporaryFile.h"
#include "platform/os/HeapTuning.h"
#include "platform/qt/Application.h"

int main(int argc, char** argv) {
    // Save frees section-sized buffers on several threads; they go back at once.
    ReturnLargeBlocksToSystem();
    // A window closed by a signal takes its half-written sections with it.
    InstallTemporaryFileCleanup();
    TApplication application(argc, argv);
    // The open dialog previews these besides bitmaps. The codec's start-up registers GIF and
    // decides from the screen whether frames are shown through the web palette.
    const TGIFCodecScope codec;
    RegisterJPEGImage();
    RegisterIcon();
    RegisterMetafile();
    TMainForm mainForm;
    mainForm.show();
    return TApplication::exec();
}
