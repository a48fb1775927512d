/*
 * Stands in for the imaging pipeline and the formatter's ink query during core tests. Each fake
 * appends a Call with its own name, the pipeline state and the line arguments to fakes::calls, and
 * the line senders also copy pixel bytes. reset empties the log and the ink counts, and count
 * tallies logged calls by name. FCGetInkUsage hands out the counts the test set and then zeroes
 * them, so a second query without a refill reports zeros.
 */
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

int NewDoc(const ImagingPage*, ImagingState* state) {
    fakes::calls.push_back(fakes::Call{"NewDoc", state, 0, 0, 0, {}});
    return 1;
}
int NewPage(const ImagingPage*, ImagingState* state) {
    fakes::calls.push_back(fakes::Call{"NewPage", state, 0, 0, 0, {}});
    return 1;
}
int SendLine(const ImagingPage*, ImagingState* state, BYTE* row, LONG first, LONG last, LONG raster, bool) {
    fakes::Call c{"SendLine", state, first, last, raster, {}};
    // Three bytes per pixel for pixels 0 to last; for example, last 9 copies 30 bytes. A null row
    // or a negative last logs the call with no data.
    if (row && last >= 0) c.data.assign(row, row + 3 * (last + 1));
    fakes::calls.push_back(std::move(c));
    return 0;
}
int SendLineDirect(const ImagingPage* page, BYTE* planes, LONG first, LONG last, LONG raster) {
    fakes::Call c{"SendLineDirect", nullptr, first, last, raster, {}};
    if (planes && page) c.data.assign(planes, planes + 3 * page->resolution);
    fakes::calls.push_back(std::move(c));
    return 0;
}
int FinishPage(ImagingState* state, DvDataRec*) {
    fakes::calls.push_back(fakes::Call{"FinishPage", state, 0, 0, 0, {}});
    return 0;
}
int FinishDoc(ImagingState* state, DvDataRec*) {
    fakes::calls.push_back(fakes::Call{"FinishDoc", state, 0, 0, 0, {}});
    return 0;
}
void FCGetInkUsage(DvDataRec* rec, uint32_t counts[6]) {
    // The PDEV is recovered from the record's output context so that the log shows whose imaging
    // state was queried. A null record logs a null state.
    PDEV* pdev = rec ? static_cast<PDEV*>(rec->output.context) : nullptr;
    fakes::calls.push_back(fakes::Call{"FCGetInkUsage", pdev ? &pdev->imaging : nullptr, 0, 0, 0, {}});
    for (int i = 0; i < 6; ++i) {
        counts[i] = fakes::inkUsage[i];
        fakes::inkUsage[i] = 0;
    }
}
