// The program's icon: the window shows it, and the build renders it into the hicolor theme's
// PNG files (app/WriteIcons.cpp), so it is drawn in one place and kept nowhere twice.
#pragma once

#include <QIcon>
#include <QImage>

/// The icon drawn side x side pixels (16 and up), on a transparent ground.
[[nodiscard]] QImage ProgramIconImage(int side);

/// The window's icon, at the sizes the desktop asks for.
[[nodiscard]] QIcon ProgramIcon();
