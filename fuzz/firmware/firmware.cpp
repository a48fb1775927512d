// The firmware tool's inputs: the description file "FWDESC.INI" and the
// image it names. The input is both: read as the description (its model,
// image path and version, the path judged as a device name or not), and
// opened as the image, which goes to the device unread: an image that
// opens is the whole file, an empty one does not open, and no handle
// stays open.
#include "fuzz/machine.h"
#include "fuzz/require.h"
#include "platform/base/handles.h"
#include "platform/files/fileapi.h"
#include "romflash/fwdesc.h"
#include "romflash/image.h"

namespace {

const char* const kDescription = "C:\\FW\\FWDESC.INI";
const char* const kImage = "C:\\FW\\K3820.BIN";

void openAsImage(size_t size) {
    DWORD opened = 0;
    HANDLE file = romflash::openImage(kImage, false, &opened);
    fuzz::require((file != INVALID_HANDLE_VALUE) == (size > 0), "only an empty image is refused");
    if (file == INVALID_HANDLE_VALUE) return;
    fuzz::require(opened == size, "an opened image is the whole file");
    CloseHandle(file);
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
    openAsImage(size);
    fuzz::require(openHandleCount() == handles, "no handle stays open");
    return 0;
}
