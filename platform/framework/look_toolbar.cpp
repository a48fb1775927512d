// Toolbars: each shown button's frame (flat ones only while checked or
// pressed) and separators.
#include "platform/framework/looks.h"
#include "platform/framework/othercontrols.h"

namespace framework::detail {

void drawToolbar(Raster& r, HWND h, const RECT& box, Look&) {
    DWORD style = styleOf(h);
    LRESULT n = SendMessageA(h, TB_BUTTONCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        TBBUTTON b{};
        RECT br{};
        SendMessageA(h, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        SendMessageA(h, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&br));
        // Hidden buttons leave no mark.
        if (b.fsState & TBSTATE_HIDDEN) continue;
        // Item rectangles are relative to the control, so they are moved by the box's origin.
        RECT at{box.left + br.left, box.top + br.top, box.left + br.right, box.top + br.bottom};
        if (b.fsStyle & TBSTYLE_SEP) {
            // A separator is a one-pixel shadow line down the middle of its rectangle.
            LONG mid = (at.left + at.right) / 2;
            r.fill({mid, at.top, mid + 1, at.bottom}, kShadow);
        } else if ((b.fsState & (TBSTATE_CHECKED | TBSTATE_PRESSED)) || !(style & TBSTYLE_FLAT)) {
            r.edge(at, !(b.fsState & (TBSTATE_CHECKED | TBSTATE_PRESSED)));
        }
    }
}

}  // namespace framework::detail
