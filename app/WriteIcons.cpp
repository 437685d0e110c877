// parcellon-icons SIDE OUTPUT.png: renders the window's icon (main_window/ProgramIcon.cpp) at
// SIDE x SIDE pixels, for the hicolor icon theme the install puts it in.
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <iostream>
#include <string>

#include "main_window/ProgramIcon.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: parcellon-icons SIDE OUTPUT.png\n";
        return 2;
    }
    // The offscreen platform: the build has no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const int side = std::stoi(argv[1]);
    if (side < 16 || side > 1024) {
        std::cerr << "parcellon-icons: SIDE must be 16 to 1024\n";
        return 2;
    }
    if (!ProgramIconImage(side).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::cerr << "parcellon-icons: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
