// Page files read back by the imaging library (a scanned page, a fax page,
// a Scan To file): BMP, TIFF (every compression libtiff reads) or JPEG by
// the file's first bytes. A picture that loads holds every pixel; no
// global memory block stays behind.
#include "fuzz/machine.h"
#include "fuzz/require.h"
#include "platform/imaging/dib.h"
#include "platform/ipc/globalmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* const path = "C:\\PAGES\\PAGE0001.IMG";
    if (!fuzz::writeMachineFile(path, data, size)) return 0;
    const size_t blocks = ipc::globalBlockCount();
    if (auto p = imaging::loadPicture(path)) {
        fuzz::require(p->width > 0 && p->height > 0 && (p->channels == 1 || p->channels == 3), "a page has a shape");
        fuzz::require(p->pixels.size() == size_t(p->width) * size_t(p->height) * size_t(p->channels),
                      "a page holds every pixel");
    }
    fuzz::require(ipc::globalBlockCount() == blocks, "no global memory block is left behind");
    return 0;
}
