// bmp-to-ppm: decodes bitmaps with Qt's own reader and writes them as 8-bit RGB binary PPM, the
// independent expected pixels of tests/platform/formats/golden/ (scripts/make_bmp_golden.sh).
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdio>

// Usage: bmp-to-ppm IN.bmp OUT.ppm [IN.bmp OUT.ppm]...
int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: bmp-to-ppm IN.bmp OUT.ppm [IN.bmp OUT.ppm]...\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        QImageReader reader(QString::fromLocal8Bit(argv[i]), "bmp");
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "%s: %s\n", argv[i], qPrintable(reader.errorString()));
            return 1;
        }
        if (!image.convertToFormat(QImage::Format_RGB888)
                 .save(QString::fromLocal8Bit(argv[i + 1]), "PPM")) {
            std::fprintf(stderr, "%s: cannot be written\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
