#!/usr/bin/env bash
# Rebuilds tests/platform/formats/golden/: the expected pixels of every bmpsuite g/ file, decoded by
# Qt's own bitmap reader (an implementation independent of ours) and stored as binary PPM.
# Identical pictures are stored once; MANIFEST maps each bitmap file to its PPM.
# Usage: scripts/make_bmp_golden.sh [bmpsuite folder]   (needs qt6-base-dev and g++)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
suite=${1:-"$root/../shared/testdata/bmpsuite"}
out="$root/tests/platform/formats/golden"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/topnm.cpp" <<'CPP'
// Decodes each bitmap given with QImage and writes it as 8-bit RGB binary PPM next to "out".
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstdio>
int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2) {
        QImageReader reader(QString::fromLocal8Bit(argv[i]), "bmp");
        QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "%s: %s\n", argv[i], qPrintable(reader.errorString()));
            return 1;
        }
        if (!image.convertToFormat(QImage::Format_RGB888).save(QString::fromLocal8Bit(argv[i + 1]), "PPM"))
            return 1;
    }
    return 0;
}
CPP
# shellcheck disable=SC2046
g++ -std=c++17 -fPIC -o "$work/topnm" "$work/topnm.cpp" $(pkg-config --cflags --libs Qt6Gui)

args=()
for f in "$suite"/g/*.bmp; do
    name=$(basename "$f" .bmp)
    args+=("$f" "$work/$name.ppm")
done
QT_QPA_PLATFORM=offscreen "$work/topnm" "${args[@]}"

rm -f "$out"/*.ppm "$out/MANIFEST"
declare -A kept=()
for f in "$suite"/g/*.bmp; do
    name=$(basename "$f" .bmp)
    sum=$(sha256sum "$work/$name.ppm" | cut -d' ' -f1)
    if [[ -z ${kept[$sum]:-} ]]; then
        kept[$sum]="$name.ppm"
        cp "$work/$name.ppm" "$out/$name.ppm"
    fi
    echo "$name.bmp ${kept[$sum]}" >>"$out/MANIFEST"
done
echo "golden: $(ls "$out"/*.ppm | wc -l) pictures for $(wc -l <"$out/MANIFEST") files in $out"
