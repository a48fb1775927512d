// The firmware image file. Its contents go to the device as they are; the
// path is checked, so that the tool never reads anything but a plain file
// on the machine: no device, no folder, no path leaving the machine's
// drives, no path longer than its field; and the version in the image's
// own header, where it has one, is read before anything is sent.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace romflash {

// True when `path` names a device rather than a file: "\\.\" or "\\?\"
// paths, and the platform's reserved device names (CON, PRN, AUX, NUL,
// COM1 to COM9, LPT1 to LPT9, with or without a colon or an extension) as
// the last part of a path.
bool deviceName(const std::string& path);

// Opens the image for reading without sharing and answers its size; an
// invalid handle when the path is refused, the file cannot be opened, is
// empty, or is too large for the 32-bit size.
HANDLE openImage(const std::string& path, bool pathTooLong, DWORD* size);

// The version times 100 in the image's own header (formats/firmware_image.h);
// kNoImageVersion for an image without the header, kImageUnreadable when
// openImage refuses the file.
constexpr int kNoImageVersion = -1;
constexpr int kImageUnreadable = -2;
int imageVersion(const std::string& path, bool pathTooLong);

}  // namespace romflash
