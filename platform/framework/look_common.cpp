// What the controls' looks share: class and style, text in the control's
// font, arrows and button faces.
#include <algorithm>

#include "platform/framework/looks.h"

namespace framework::detail {

// The buffer starts empty, so a failed lookup answers an empty string; GetClassNameA cuts a longer
// name to 63 characters.
std::string className(HWND h) {
    char cls[64] = "";
    GetClassNameA(h, cls, sizeof cls);
    return cls;
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

// Empty text draws nothing and leaves look.cut alone. Otherwise cut is only ever set here, never
// cleared, so it gathers the result of every label drawn with one Look.
void label(Raster& r, const RECT& box, const std::string& text, Look& look, uint32_t ink, UINT format) {
    if (text.empty()) return;
    if (!gdi::drawTextIn(r, box, text, look.font, ink, format)) look.cut = true;
}

int textWidth(const Look& look, const std::string& text) { return gdi::measure(look.font, text).width; }

void arrow(Raster& r, const RECT& box, Arrow direction, uint32_t colour) {
    // A triangle of `size` rows, one pixel narrower each row towards its tip.
    LONG w = box.right - box.left, h = box.bottom - box.top;
    bool upright = direction == Arrow::Up || direction == Arrow::Down;
    // Pointing up or down, the size is a third of the width or half the height, whichever is less;
    // sideways the two swap. It is kept between 1 and 4: a 16x8 box pointing up gives min(5, 4) =
    // 4 rows.
    int size = static_cast<int>(std::max<LONG>(1, std::min(upright ? w / 3 : h / 3, upright ? h / 2 : w / 2)));
    size = std::min(size, 4);
    LONG cx = box.left + w / 2, cy = box.top + h / 2;
    for (int i = 0; i < size; ++i) {
        int half = i;  // the row i steps from the tip is 2i+1 wide
        switch (direction) {
        // Up puts the tip, the one-pixel row, at cy - size/2 and widens downwards: with size 4 and
        // cy 4 the rows are 1, 3, 5 and 7 wide at y 2 to 5. Down mirrors this from cy + size/2.
        case Arrow::Up: r.fill({cx - half, cy - size / 2 + i, cx + half + 1, cy - size / 2 + i + 1}, colour); break;
        case Arrow::Down: r.fill({cx - half, cy + size / 2 - i, cx + half + 1, cy + size / 2 - i + 1}, colour); break;
        case Arrow::Left: r.fill({cx - size / 2 + i, cy - half, cx - size / 2 + i + 1, cy + half + 1}, colour); break;
        case Arrow::Right: r.fill({cx + size / 2 - i, cy - half, cx + size / 2 - i + 1, cy + half + 1}, colour); break;
        }
    }
}

void buttonFace(Raster& r, const RECT& box, bool pressed) {
    r.fill(box, kFace);
    r.edge(box, !pressed);
}

void drawBar(Raster& r, const RECT& box, const SCROLLINFO& si, bool vertical, bool enabled, uint32_t background) {
    r.fill(box, background);
    LONG len = vertical ? box.bottom - box.top : box.right - box.left;
    // Each end button is 16 pixels long, or half the bar when that is shorter, so the two never
    // overlap.
    LONG arrowLen = std::min<LONG>(16, len / 2);
    RECT first = vertical ? RECT{box.left, box.top, box.right, box.top + arrowLen} : RECT{box.left, box.top, box.left + arrowLen, box.bottom};
    RECT last = vertical ? RECT{box.left, box.bottom - arrowLen, box.right, box.bottom}
                         : RECT{box.right - arrowLen, box.top, box.right, box.bottom};
    buttonFace(r, first, false);
    buttonFace(r, last, false);
    uint32_t ink = enabled ? kText : kShadow;
    arrow(r, first, vertical ? Arrow::Up : Arrow::Left, ink);
    arrow(r, last, vertical ? Arrow::Down : Arrow::Right, ink);
    LONG track = len - 2 * arrowLen;
    LONG span = si.nMax - si.nMin + 1;
    if (!enabled || track <= 8 || span <= 0) return;
    // Example: length 100 gives a 68-pixel track; range 0..99 with page 10 gives 68*10/100 = 6,
    // raised to the 8-pixel minimum. No page gives a 16-pixel thumb. The products are taken in 64
    // bits.
    LONG thumb = si.nPage ? std::max<LONG>(8, static_cast<LONG>(track * static_cast<int64_t>(si.nPage) / span)) : 16;
    thumb = std::min(thumb, track);
    // The positions the thumb can travel over, a page of 0 counting as 1. Continuing the example:
    // range 90, so nPos 45 puts the thumb at 16 + 60*45/90 = 46.
    LONG range = span - std::max<LONG>(static_cast<LONG>(si.nPage), 1);
    LONG at = arrowLen + (range > 0 ? static_cast<LONG>((track - thumb) * static_cast<int64_t>(si.nPos - si.nMin) / range) : 0);
    RECT t = vertical ? RECT{box.left, box.top + at, box.right, box.top + at + thumb}
                      : RECT{box.left + at, box.top, box.left + at + thumb, box.bottom};
    buttonFace(r, t, false);
}

}  // namespace framework::detail
