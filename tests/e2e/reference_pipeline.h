// The page halftoned directly: the imaging pipeline of the driver (tone
// table, colour function, colour cache, halftoner) fed raster lines by the
// test itself, with a recording stand-in of the formatter that keeps every
// strip it would have received. What comes out is what the printer should
// show for those lines, to hold against the decoded command stream.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/wintypes.h"

namespace reference {

// One halftoned raster line as the formatter would get it: the plane
// buffer (planes `planeBytes` apart, in the pipeline's layout) and the
// byte span [firstByte, endByte).
struct Strip {
    int32_t line = 0;
    int32_t firstByte = 0;
    int32_t endByte = 0;
    std::vector<uint8_t> planes;
};

struct Setup {
    int config = 4;        // cartridge configuration the driver settles on
    int colorMatching = 1; // after the driver's rules (3 for black only)
    int printMode = 1;
    int halftoneMode = 3;
    int resolution = 300;
    int printModeCode = 0;
    DWORD mediaType = 1;
    bool landscape = false;
    LONG printableWidth = 0;
    LONG printableHeight = 0;
    const char16_t* docName = u"Direct road";
    int bitsPerPixel = 1;  // 2 for colour in print modes 2 and 3
    CHAR brightness = 0, contrast = 0;
};

class Pipeline {
public:
    explicit Pipeline(const Setup& s);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    void startPage();
    // One raster line of pixels (3 bytes each, red green blue) as the band
    // dump hands it on: trimmed to its first and last non-white pixel,
    // blank lines skipped, widened and sent twice in print modes 4 and 5.
    void dumpLine(const std::vector<uint8_t>& rgb, LONG rasterLine);
    void finishPage();

    uint32_t planeBytes() const;
    const std::vector<Strip>& strips() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace reference
