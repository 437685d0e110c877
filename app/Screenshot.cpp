// parcellon-screenshot PICTURE OUTPUT.png: the main window with a picture and a selection,
// saved as an image. Settings and dialogs are kept in memory, so the user's are untouched.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <iostream>

#include "gif/display/GIFRegistration.h"
#include "main_window/ImageView.h"
#include "main_window/Main.h"
#include "main_window/PaintBox.h"
#include "platform/Icon.h"
#include "platform/JPEGImage.h"
#include "platform/RegIniFile.h"
#include "platform/qt/Application.h"

namespace {

// Lets the event loop run for a while (layout, paint, window system round trips).
void Wait(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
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
    const TGIFCodecScope codec;
    RegisterJPEGImage();
    RegisterIcon();
    TFormServices services;
    services.OpenSettings = [] {
        auto settings = std::make_unique<TMemoryRegIniFile>();
        settings->WriteInteger("Tilbrook", "WindowWidth", 800);
        settings->WriteInteger("Tilbrook", "WindowHeight", 600);
        return settings;
    };
    TMainForm form(std::move(services));
    form.show();
    Wait(200);
    form.Guard([&] { form.OpenPicture(args.at(1).toStdString()); });
    form.rulers->trigger();
    // A drag from (40, 30) across most of the visible picture.
    SendMouse(form.ScrollBox, QEvent::MouseButtonPress, QPoint(40, 30), Qt::LeftButton);
    SendMouse(form.ScrollBox, QEvent::MouseMove, QPoint(200, 150), Qt::LeftButton);
    SendMouse(form.ScrollBox, QEvent::MouseMove, QPoint(420, 330), Qt::LeftButton);
    SendMouse(form.ScrollBox, QEvent::MouseButtonRelease, QPoint(420, 330), Qt::NoButton);
    Wait(200);
    const QImage shot = form.grab().toImage();
    if (!shot.save(args.at(2))) {
        std::cerr << "cannot write " << args.at(2).toStdString() << "\n";
        return 1;
    }
    std::cout << args.at(2).toStdString() << "\n";
    return 0;
}
