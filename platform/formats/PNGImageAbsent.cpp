// A build without libpng (the Windows cross build): no PNG graphic. Registering it registers
// nothing, so the picture registry has no "png" entry and such files are read as the registry
// reads unknown ones; nothing else of the PNG graphic exists in this build.
#include "platform/formats/PNGImage.h"

void RegisterPNGImage() {}
