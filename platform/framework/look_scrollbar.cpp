// Scroll-bar controls (and size boxes, plain faces).
#include "platform/framework/looks.h"

namespace framework::detail {

void drawScrollBar(Raster& r, HWND h, const RECT& box, Look& look) {
    DWORD style = styleOf(h);
    // Size boxes and size grips are a plain face, with no arrows or thumb.
    if (style & (SBS_SIZEBOX | SBS_SIZEGRIP)) {
        r.fill(box, kFace);
        return;
    }
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    // The information is read from the control itself, all fields at once.
    SendMessageA(h, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
    drawBar(r, box, si, (style & SBS_VERT) != 0, look.enabled, look.fill ? look.background : kFace);
}

}  // namespace framework::detail
