// The window program's start-up: application object, picture formats, main window, main loop.
#include "main_window/Main.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <string>
#include <vector>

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
    // The desktop entry of that name is the window's: its name and icon in a Wayland session.
    QGuiApplication::setDesktopFileName(QStringLiteral(PARCELLON_APP_ID));
    RegisterMetafile();
    TMainForm mainForm;
    mainForm.show();
    // A file on the command line, as the desktop's "Open with" passes it (Qt has taken its own
    // options out); a failure shows the error box over the empty window.
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdString());
    mainForm.OpenCommandLineFile(arguments);
    return TApplication::exec();
}
