// Installed outline fonts (FreeType faces) and font objects made from a
// logical font.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/ddi.h"
#include "platform/engine/draw/engobjects.h"

namespace engdraw {

// A glyph's outline in font units (y up): contours of line and cubic
// segments, each contour starting with a one-point line segment.
struct FontOutline {
    struct Segment {
        bool cubic;
        std::vector<PointD> pts;
    };
    std::vector<std::vector<Segment>> contours;
    double advance = 0;
};

class FontFace {
public:
    FontFace() = default;
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    void* face = nullptr;  // FT_Face
    std::u16string family;
    bool bold = false;
    bool italic = false;
    BYTE pitchAndFamily = 0;
    int unitsPerEm = 2048;
    SHORT ascender = 0;  // above the baseline, positive
    SHORT descender = 0; // below the baseline, positive
    SHORT aveCharWidth = 0;
    SHORT underlinePos = 0;
    SHORT underlineSize = 0;
    SHORT strikeoutPos = 0;
    SHORT strikeoutSize = 0;

    const FontOutline* outline(HGLYPH g);
    HGLYPH glyphIndex(char32_t c);

private:
    std::map<HGLYPH, FontOutline> outlines;
};

// The font object of a logical font: height < 0 is the em height in device
// pixels, > 0 the cell height, 0 the given default em; null when no font is
// installed.
std::unique_ptr<EngFont> createFont(const LOGFONTW& lf, LONG defaultEm);

}  // namespace engdraw
