#include "tests/driver/core/fake_seams.h"

#include "driver/core/dvdata.h"
#include "driver/core/pdev.h"
#include "driver/formatter/fcintfc.h"
#include "driver/imaging/pipeline.h"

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
    fakes::calls.push_back(fakes::Call{"NewDoc", pdev, 0, 0, 0, {}});
    return 1;
}
int NewPage(PDEV* pdev) {
    fakes::calls.push_back(fakes::Call{"NewPage", pdev, 0, 0, 0, {}});
    return 1;
}
int SendLine(PDEV* pdev, BYTE* row, LONG first, LONG last, LONG raster) {
    fakes::Call c{"SendLine", pdev, first, last, raster, {}};
    if (row && last >= 0) c.data.assign(row, row + 3 * (last + 1));
    fakes::calls.push_back(std::move(c));
    return 0;
}
int SendLineDirect(PDEV* pdev, BYTE* planes, LONG first, LONG last, LONG raster) {
    fakes::Call c{"SendLineDirect", pdev, first, last, raster, {}};
    if (planes && pdev) c.data.assign(planes, planes + 3 * pdev->resolution);
    fakes::calls.push_back(std::move(c));
    return 0;
}
int FinishPage(PDEV* pdev) {
    fakes::calls.push_back(fakes::Call{"FinishPage", pdev, 0, 0, 0, {}});
    return 0;
}
int FinishDoc(PDEV* pdev) {
    fakes::calls.push_back(fakes::Call{"FinishDoc", pdev, 0, 0, 0, {}});
    return 0;
}
void FCGetInkUsage(DvDataRec* rec, uint32_t counts[6]) {
    fakes::calls.push_back(fakes::Call{"FCGetInkUsage", rec ? static_cast<PDEV*>(rec->output.context) : nullptr, 0, 0, 0, {}});
    for (int i = 0; i < 6; ++i) {
        counts[i] = fakes::inkUsage[i];
        fakes::inkUsage[i] = 0;
    }
}
