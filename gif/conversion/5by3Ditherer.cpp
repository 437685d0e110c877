// The five-by-three error diffusion kernels' general step.
#include "gif/conversion/5by3Ditherer.h"

// Hands this object, its stored divisor and its lookup to the shared kernel step, for kernels
// known only through their virtual Spread.
std::uint8_t T5by3Ditherer::MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                     std::uint8_t& outRed, std::uint8_t& outGreen,
                                     std::uint8_t& outBlue) {
    return MapKernelPixel(*this, FDivisor, Lookup(), red, green, blue, outRed, outGreen, outBlue);
}
