// The STARTDOC flags taken from a document's output name.
#include <string>

#include "driverui/docevents.h"
#include "platform/base/wstr.h"

void startDocFlags(const WCHAR* output, BYTE* noInkCount, bool* outputToFile) {
    std::u16string out = output ? std::u16string(output) : std::u16string();
    *noInkCount = (!out.empty() && !wcsContains(out, u"LPT")) ? 1 : 0;
    // A port name ("LPT1:", "FILE:") is five characters with the colon last.
    bool port = out.size() == 5 && out[4] == u':';
    *outputToFile = !out.empty() && !port;
}
