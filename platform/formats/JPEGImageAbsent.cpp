// A build without libjpeg (the Windows cross build): no JPEG graphic. Registering it registers
// nothing, so the picture registry has no "jpg" entry and such files are read as the registry
// reads unknown ones; nothing else of the JPEG graphic exists in this build.
#include "platform/formats/JPEGImage.h"

void RegisterJPEGImage() {}
