// The window program's start-up: application object, picture formats, main window, main loop.
#include "main_window/Main.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include "gif/display/GIFRegistration.h"
#include "platform/HeapTuning.h"
#include "platform/Icon.h"
#include "platform/JPEGImage.h"
#include "platform/TemporaryFile.h"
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
    // The desktop entry of that name is the window's: its name and icon in a Wayland session.
    QGuiApplication::setDesktopFileName(QStringLiteral(PARCELLON_APP_ID));
    TMainForm mainForm;
    mainForm.show();
    // A file on the command line, as the desktop's "Open with" passes it, is opened as File >
    // Open would; a failure shows the error box over the empty window.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1)
        mainForm.Guard([&] { mainForm.OpenPicture(arguments.at(1).toStdString()); });
    return TApplication::exec();
}
