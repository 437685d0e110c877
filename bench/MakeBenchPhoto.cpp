// Writes the conversion benchmarks' photograph as a 24-bit BMP file, for the whole-process
// comparison beside ImageMagick (bench/convert_vs_imagemagick.sh).
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "bench/BenchPhoto.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::cerr << "usage: make_bench_photo OUT.bmp [WIDTH HEIGHT]\n";
        return 2;
    }
    try {
        const std::int32_t width = argc == 4 ? std::stoi(argv[2]) : bench::kPhotoWidth;
        const std::int32_t height = argc == 4 ? std::stoi(argv[3]) : bench::kPhotoHeight;
        bench::MakePhoto(width, height)->SaveToFile(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
