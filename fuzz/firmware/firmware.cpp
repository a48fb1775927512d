// The firmware tool's inputs: the description file "FWDESC.INI" and the
// image it names. The input is both: read as the description (its model,
// image path and version, the path judged as a device name or not), and
// read as the image, which goes to the device unread: an image that reads
// is the whole file, an empty one is refused, its version is read from the
// bytes held, and no handle stays open.
#include <vector>

#include "fuzz/machine.h"
#include "fuzz/require.h"
#include "platform/base/handles.h"
#include "romflash/fwdesc.h"
#include "romflash/image.h"

namespace {

const char* const kDescription = "C:\\FW\\FWDESC.INI";
const char* const kImage = "C:\\FW\\K3820.BIN";

void readAsImage(const uint8_t* data, size_t size) {
    const romflash::FirmwareImage image = romflash::readImage(kImage, false);
    fuzz::require((image.status == romflash::FirmwareImage::Status::Read) == (size > 0),
                  "only an empty image is refused");
    if (image.status != romflash::FirmwareImage::Status::Read) return;
    fuzz::require(image.bytes == std::vector<uint8_t>(data, data + size), "a read image is the whole file");
    romflash::imageVersion(image.bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::writeMachineFile(kDescription, data, size) || !fuzz::writeMachineFile(kImage, data, size)) return 0;
    const size_t handles = openHandleCount();

    romflash::FirmwareDescription d = romflash::readFirmwareDescription(kDescription);
    fuzz::require(d.model.size() < romflash::kModelSize, "the model fits its field");
    fuzz::require(d.imagePathTooLong || d.imagePath.size() < romflash::kImagePathSize,
                  "an image path that fits is kept whole");

    romflash::deviceName(d.imagePath);
    readAsImage(data, size);
    fuzz::require(openHandleCount() == handles, "no handle stays open");
    return 0;
}
