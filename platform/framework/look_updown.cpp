// Up-down controls: two arrow buttons, one above the other (side by side
// with UDS_HORZ).
#include "platform/framework/looks.h"

namespace framework::detail {

constexpr DWORD kHorizontal = 0x40;  // UDS_HORZ: left and right arrows

void drawUpDown(Raster& r, HWND h, const RECT& box, Look& look) {
    bool across = (styleOf(h) & kHorizontal) != 0;
    uint32_t ink = look.enabled ? kText : kShadow;
    if (across) {
        LONG mid = (box.left + box.right) / 2;
        RECT left{box.left, box.top, mid, box.bottom}, right{mid, box.top, box.right, box.bottom};
        buttonFace(r, left, false);
        buttonFace(r, right, false);
        arrow(r, left, Arrow::Left, ink);
        arrow(r, right, Arrow::Right, ink);
        return;
    }
    upDownButtons(r, box, ink);
}

void upDownButtons(Raster& r, const RECT& box, uint32_t ink) {
    LONG mid = (box.top + box.bottom) / 2;
    RECT up{box.left, box.top, box.right, mid}, down{box.left, mid, box.right, box.bottom};
    buttonFace(r, up, false);
    buttonFace(r, down, false);
    arrow(r, up, Arrow::Up, ink);
    arrow(r, down, Arrow::Down, ink);
}

}  // namespace framework::detail
