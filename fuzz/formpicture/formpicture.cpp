// A scanned Control Form picture (the packed 1-bit bitmap the scanner
// hands over in global memory) read against a printed form's layout: its
// corner marks found, every box measured, marks chosen, the picture turned
// when the form ID does not check. The result is 0 to 3; no global block
// other than the picture stays.
#include <cstring>

#include "controlcentre/services/controlform.h"
#include "controlcentre/services/programpath.h"
#include "fuzz/machine.h"
#include "fuzz/require.h"
#include "platform/ipc/globalmem.h"

namespace {

const char* const kLayout = "C:\\TVN\\FormLayout.cf";

// The layout of the form the pictures come from: corner marks, the 24 ID
// bars and boxes of several kinds.
CControlForm& form() {
    static CControlForm* f = [] {
        auto* made = new CControlForm;
        const uint8_t none = 0;
        fuzz::writeMachineFile(kLayout, &none, 0);
        fuzz::require(made->Load(), "an empty layout file loads");
        CFormLayout& l = made->Layout();
        l.AddRecord(tvn::FR_LANDMARK, {250, 250, 8250, 10750}, "", 20);
        for (int n = 0; n < 24; ++n)
            l.AddRecord(tvn::FR_BARCODE, {600 + 300 * n, 600, 765 + 300 * n, 765}, "", n);
        l.AddRecord(tvn::FR_COPY, {1000, 1500, 3000, 1665}, "Copy", 1);
        l.AddRecord(tvn::FR_FAX, {4000, 1500, 6000, 1665}, "Fax", 1);
        l.AddRecord(tvn::FR_SCANMODE, {1000, 2500, 3000, 2700}, "Text", 1);
        l.AddRecord(tvn::FR_SCANMODE, {4000, 2500, 6000, 2700}, "Photo", 2);
        l.AddRecord(tvn::FR_FAXTO, {1000, 3500, 3000, 3665}, "", 1);
        l.AddRecord(tvn::FR_FAXNOTE, {1000, 5000, 7000, 9000}, "", 10);
        for (int k = 0; k < 5; ++k) {
            FormSettings s;
            s.contrast = k;
            l.AddSnapshot(s);
            fuzz::require(made->Save(), "the form's layout saves");
        }
        return made;
    }();
    return *f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::machineRoot();
    tvn::setProgramPath("C:\\TVN\\tvnk3820.exe");
    form();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CControlForm& f = form();
    const size_t blocks = ipc::globalBlockCount();
    HGLOBAL picture = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!picture) return 0;
    if (size) std::memcpy(GlobalLock(picture), data, size);
    GlobalUnlock(picture);
    f.SetImage(picture);
    f.Layout().SetScannedFormId(0);
    const int r = f.Recognize();
    fuzz::require(r >= 0 && r <= 3, "recognition answers 0 to 3");
    f.FreeImage();
    fuzz::require(ipc::globalBlockCount() == blocks, "no global memory block is left behind");
    return 0;
}
