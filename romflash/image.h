// The firmware image file. Its contents go to the device as they are; the
// path is checked, so that the tool never reads anything but a plain file
// on the machine: no device, no folder, no path leaving the machine's
// drives, no path longer than its field. The file is read once, whole and
// bounded, and the version in the image's own header, where it has one,
// is read from those bytes before they are sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace romflash {

// True when `path` names a device rather than a file: "\\.\" or "\\?\"
// paths, and the platform's reserved device names (CON, PRN, AUX, NUL,
// COM1 to COM9, LPT1 to LPT9, with or without a colon or an extension) as
// the last part of a path.
bool deviceName(const std::string& path);

// The most an image may hold: far more than the device's flash takes, and
// the bound of what the tool holds in memory.
constexpr DWORD kMaxImageSize = 16u << 20;

// The image as read, once: the bytes the checks look at are the bytes the
// download sends, whatever happens to the file afterwards.
struct FirmwareImage {
    enum class Status {
        Read,        // `bytes` holds the whole file
        Unreadable,  // the path is refused, or the file cannot be opened or read, or is empty
        TooLarge,    // larger than kMaxImageSize (`fileSize`, at most 4 GiB - 1)
    };
    Status status = Status::Unreadable;
    std::vector<uint8_t> bytes;
    uint64_t fileSize = 0;
};

// Reads the image whole: the path checked, the file opened for reading
// without sharing, its size checked before anything is allocated, read to
// its end and closed again.
FirmwareImage readImage(const std::string& path, bool pathTooLong);

// The version times 100 in the image's own header (formats/firmware_image.h);
// kNoImageVersion for an image without the header.
constexpr int kNoImageVersion = -1;
int imageVersion(const std::vector<uint8_t>& bytes);

}  // namespace romflash
