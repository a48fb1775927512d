/*
 * Holds pictures read from outside to the device's page size and resolution limits, and reports
 * the ones refused. A size is judged the same in either orientation. A bitmap's resolutions are
 * converted from pixels per metre to dots per inch before they are judged.
 */
#include "platform/imaging/bounds.h"

#include <algorithm>
#include <cmath>

#include "platform/base/byteorder.h"
#include "platform/base/debug.h"
#include "platform/base/lasterror.h"

namespace imaging {

std::optional<std::string> pageSizeFault(int64_t width, int64_t height) {
    const int64_t shorter = std::min(width, height), longer = std::max(width, height);
    if (shorter >= 1 && shorter <= kMaxPageShortSide && longer <= kMaxPageLongSide) return std::nullopt;
    return std::to_string(width) + " x " + std::to_string(height) + " pixels is not a page of at most " +
           std::to_string(kMaxPageShortSide) + " x " + std::to_string(kMaxPageLongSide) + " pixels";
}

std::optional<int> saneResolution(double dotsPerInch) {
    if (dotsPerInch == 0) return 0;
    // The negated comparison also refuses NaN. Values below 0.5 round to 0 and are raised to 1.
    if (!(dotsPerInch > 0 && dotsPerInch <= kMaxResolution)) return std::nullopt;
    return std::max(1, int(std::lround(dotsPerInch)));
}

std::optional<std::string> dibFault(const BYTE* header, const DibLayout& layout) {
    if (auto fault = pageSizeFault(layout.width, layout.height)) return fault;
    for (size_t at : {24, 28})
        if (!saneResolution(getI32(header + at) * 0.0254)) return "a resolution out of range";
    return std::nullopt;
}

void reportRefused(const std::string& path, const std::string& why) {
    OutputDebugStringA((path + ": " + why + "\n").c_str());
    SetLastError(ERROR_INVALID_DATA);
}

}  // namespace imaging
