// parcellon-screenshot PICTURE OUTPUT.png: the main window with a picture, a snapped selection
// and the files Save wrote, saved as an image with the window manager's frame. Settings and
// dialogs are kept in memory and Save writes into a temporary folder, so nothing of the user's
// is touched.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <iostream>

#include "gif/display/GIFRegistration.h"
#include "main_window/Main.h"
#include "main_window/PaintBox.h"
#include "platform/formats/Icon.h"
#include "platform/formats/JPEGImage.h"
#include "platform/formats/metafile/Metafile.h"
#include "platform/os/RegIniFile.h"
#include "platform/qt/Application.h"
#include "platform/qt/OuterBoundsKeeper.h"

namespace {

// Where the window stands: its outer bounds, frame included.
const QRect kOuterBounds(40, 30, 800, 600);

// Lets the event loop run for a while (layout, paint, window system round trips).
void Wait(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Waits (at most a few seconds) until the window manager has framed the window and the window
// stands at its outer bounds.
void WaitUntilPlaced(const QWidget& window) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000 &&
           (FrameMargins(window).isNull() || OuterBounds(window) != kOuterBounds))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    Wait(300);
}

void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::cerr << "usage: parcellon-screenshot PICTURE OUTPUT.png\n";
        return 2;
    }
    QTemporaryDir folder;
    const QString picture = folder.filePath(QFileInfo(args.at(1)).fileName());
    if (!folder.isValid() || !QFile::copy(args.at(1), picture)) {
        std::cerr << "cannot copy " << args.at(1).toStdString() << "\n";
        return 1;
    }
    const TGIFCodecScope codec;
    RegisterJPEGImage();
    RegisterIcon();
    RegisterMetafile();
    TFormServices services;
    services.OpenSettings = [] {
        auto settings = std::make_unique<TMemoryRegIniFile>();
        settings->WriteInteger("Tilbrook", "WindowLeft", kOuterBounds.left());
        settings->WriteInteger("Tilbrook", "WindowTop", kOuterBounds.top());
        settings->WriteInteger("Tilbrook", "WindowWidth", kOuterBounds.width());
        settings->WriteInteger("Tilbrook", "WindowHeight", kOuterBounds.height());
        return settings;
    };
    TMainForm form(std::move(services));
    form.show();
    WaitUntilPlaced(form);
    form.Guard([&] { form.OpenPicture(picture.toStdString()); });
    form.Components().rulers->trigger();
    // A drag from (40, 30) across most of the visible picture; it snaps to the 2 x 3 grid.
    QWidget* box = form.Components().ScrollBox;
    SendMouse(box, QEvent::MouseButtonPress, QPoint(40, 30), Qt::LeftButton);
    SendMouse(box, QEvent::MouseMove, QPoint(200, 150), Qt::LeftButton);
    SendMouse(box, QEvent::MouseMove, QPoint(420, 330), Qt::LeftButton);
    SendMouse(box, QEvent::MouseButtonRelease, QPoint(420, 330), Qt::NoButton);
    form.Components().FileSave1->trigger();
    Wait(300);
    // The screen where the window stands, frame and title included; without a window manager
    // only the window itself.
    QPixmap shot;
    if (!FrameMargins(form).isNull()) {
        const QRect outer = OuterBounds(form);
        shot = form.screen()->grabWindow(0, outer.x(), outer.y(), outer.width(), outer.height());
    } else {
        shot = form.grab();
    }
    if (!shot.toImage().save(args.at(2))) {
        std::cerr << "cannot write " << args.at(2).toStdString() << "\n";
        return 1;
    }
    std::cout << args.at(2).toStdString() << "\n";
    return 0;
}
