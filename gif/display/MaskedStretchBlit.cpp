// The masked copy of frames drawn with their transparency.
#include "gif/display/MaskedStretchBlit.h"

void MaskedStretchBlit(TCanvas& dest, const TRect& destRect, const TCanvas& source,
                       const TRect& sourceRect, const TBitmap& mask) {
    // Our canvas copies through a mask at any scale in one pass, so neither the inverted mask
    // nor the AND/OR pair of a system without masked stretching is needed: equal sizes and
    // stretched copies take the same road and give the same pixels.
    dest.MaskedCopyRect(destRect, source, sourceRect, mask);
}
