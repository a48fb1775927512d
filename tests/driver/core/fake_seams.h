// Recording fakes of the imaging pipeline and the formatter for the core's
// unit tests: every call is logged by name, and the dot counts the
// formatter reports are set by the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ImagingState;

namespace fakes {
struct Call {
    std::string name;
    ImagingState* state;  // the device state's pipeline state the call was for
    long first = 0, last = 0, raster = 0;
    std::vector<unsigned char> data;  // SendLine: the pixels up to last; SendLineDirect: three planes
};
extern std::vector<Call> calls;
extern uint32_t inkUsage[6];  // reported once, then cleared, as the formatter does
void reset();
size_t count(const std::string& name);
}  // namespace fakes
