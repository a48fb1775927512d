// The firmware tool's inputs: the description file "FWDESC.INI" and the
// image it names. The input is both: read as the description (its model,
// image path and version), and checked whole as the image, against any
// version and against the one the description promises. An image the
// check accepts is the whole file; the file pointer is back at the start
// and no handle stays open.
#include "fuzz/machine.h"
#include "fuzz/require.h"
#include "platform/base/handles.h"
#include "platform/files/fileapi.h"
#include "romflash/fwdesc.h"
#include "romflash/image.h"

namespace {

const char* const kDescription = "C:\\FW\\FWDESC.INI";
const char* const kImage = "C:\\FW\\K3820.BIN";

void checkAs(int expectedVersion, size_t size) {
    HANDLE file = CreateFileA(kImage, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    fuzz::require(file != INVALID_HANDLE_VALUE, "the image file opens");
    romflash::ImageInfo info;
    romflash::ImageProblem problem = romflash::checkImage(file, DWORD(size), expectedVersion, &info);
    fuzz::require(SetFilePointer(file, 0, nullptr, FILE_CURRENT) == 0, "the check leaves the file at its start");
    CloseHandle(file);
    if (problem != romflash::ImageProblem::None) return;
    fuzz::require(size > 0 && info.size == size, "an accepted image is the whole file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::writeMachineFile(kDescription, data, size) || !fuzz::writeMachineFile(kImage, data, size)) return 0;
    const size_t handles = openHandleCount();

    romflash::FirmwareDescription d = romflash::readFirmwareDescription(kDescription);
    fuzz::require(d.model.size() < romflash::kModelSize, "the model fits its field");
    fuzz::require(d.imagePathTooLong || d.imagePath.size() < romflash::kImagePathSize,
                  "an image path that fits is kept whole");

    checkAs(-1, size);
    checkAs(d.fileVersion, size);
    fuzz::require(openHandleCount() == handles, "no handle stays open");
    return 0;
}
