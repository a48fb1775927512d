// The Control Form layout file, loaded as the control centre loads it
// (the whole file, into a layout of its own). A file that is refused
// leaves the layout loaded before it as it was; a file that loads saves
// to bytes that load again and save to the same bytes.
#include <fstream>
#include <iterator>
#include <vector>

#include "controlcentre/services/controlform.h"
#include "controlcentre/services/formarchive.h"
#include "controlcentre/services/programpath.h"
#include "fuzz/machine.h"
#include "fuzz/require.h"
#include "platform/base/machine.h"
#include "platform/ipc/globalmem.h"

namespace {

const char* const kLayout = "C:\\TVN\\FormLayout.cf";

// The layout as the file format stores it.
std::vector<uint8_t> stored(CFormLayout& layout) {
    FormArchive ar;
    layout.Serialize(ar, kLayout);
    return ar.Bytes();
}

std::vector<uint8_t> fileBytes() {
    std::ifstream in(*machine::hostPath(kLayout), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A small layout of every common kind, as the control centre saves it.
std::vector<uint8_t> knownLayout() {
    static std::vector<uint8_t> bytes;
    if (!bytes.empty()) return bytes;
    const uint8_t none = 0;
    fuzz::writeMachineFile(kLayout, &none, 0);
    CControlForm form;
    fuzz::require(form.Load(), "an empty layout file loads");
    CFormLayout& l = form.Layout();
    l.AddRecord(tvn::FR_LANDMARK, {250, 250, 8250, 10750}, "", 20);
    l.AddRecord(tvn::FR_COPY, {1000, 1500, 3000, 1665}, "Copy", 1);
    l.AddRecord(tvn::FR_FAXTO, {1000, 3500, 3000, 3665}, "", 1);
    l.AddToList({CFormFaxEntry(3, "Office")});
    fuzz::require(form.Save(), "the known layout saves");
    bytes = fileBytes();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::machineRoot();
    tvn::setProgramPath("C:\\TVN\\tvnk3820.exe");
    knownLayout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t blocks = ipc::globalBlockCount();
    {
        const std::vector<uint8_t> known = knownLayout();
        fuzz::writeMachineFile(kLayout, known.data(), known.size());
        CControlForm form;
        fuzz::require(form.Load(), "the known layout loads");
        const std::vector<uint8_t> before = stored(form.Layout());

        fuzz::writeMachineFile(kLayout, data, size);
        if (!form.Load()) {
            fuzz::require(stored(form.Layout()) == before, "a refused layout file changes nothing");
        } else {
            fuzz::require(form.Save(), "a loaded layout saves");
            const std::vector<uint8_t> saved = fileBytes();
            CControlForm again;
            fuzz::require(again.Load(), "a saved layout loads again");
            fuzz::require(again.Save(), "a reloaded layout saves");
            fuzz::require(fileBytes() == saved, "a reloaded layout saves to the same bytes");
        }
    }
    fuzz::require(ipc::globalBlockCount() == blocks, "no global memory block is left behind");
    return 0;
}
