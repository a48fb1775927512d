#include "tests/driver/fake_seams.h"

#include "driver/core/dvdata.h"
#include "driver/core/formatter_seam.h"
#include "driver/core/imaging_seam.h"

namespace fakes {
std::vector<Call> calls;
uint32_t inkUsage[6] = {};
void reset() {
    calls.clear();
    for (uint32_t& c : inkUsage) c = 0;
}
size_t count(const std::string& name) {
    size_t n = 0;
    for (const Call& c : calls) n += c.name == name ? 1 : 0;
    return n;
}
}  // namespace fakes

int NewDoc(PDEV* pdev) {
    fakes::calls.push_back({"NewDoc", pdev});
    return 1;
}
int NewPage(PDEV* pdev) {
    fakes::calls.push_back({"NewPage", pdev});
    return 1;
}
int SendLine(PDEV* pdev, BYTE*, LONG, LONG, LONG) {
    fakes::calls.push_back({"SendLine", pdev});
    return 0;
}
int SendLineDirect(PDEV* pdev, BYTE*, LONG, LONG, LONG) {
    fakes::calls.push_back({"SendLineDirect", pdev});
    return 0;
}
int FinishPage(PDEV* pdev) {
    fakes::calls.push_back({"FinishPage", pdev});
    return 0;
}
int FinishDoc(PDEV* pdev) {
    fakes::calls.push_back({"FinishDoc", pdev});
    return 0;
}
// Hands out the preset ink counts once: each is zeroed after copying, so a second call reports
// zeros, and a null record is logged with a null device.
void FCGetInkUsage(DvDataRec* rec, uint32_t counts[6]) {
    fakes::calls.push_back({"FCGetInkUsage", rec ? rec->pdev : nullptr});
    for (int i = 0; i < 6; ++i) {
        counts[i] = fakes::inkUsage[i];
        fakes::inkUsage[i] = 0;
    }
}
