// Tab controls: the row of tabs with their titles, the chosen one raised
// and joined to the display area's raised frame below.
#include <algorithm>

#include "platform/framework/looks.h"
#include "platform/framework/tab.h"

namespace framework::detail {

void drawTab(Raster& r, HWND h, const RECT& box, Look& look) {
    LRESULT n = SendMessageA(h, TCM_GETITEMCOUNT, 0, 0), cur = SendMessageA(h, TCM_GETCURSEL, 0, 0);
    LONG rowBottom = box.top;
    for (LRESULT i = 0; i < n; ++i) {
        RECT item{};
        if (SendMessageA(h, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item))) rowBottom = std::max(rowBottom, item.bottom);
    }
    RECT area{box.left, n > 0 ? rowBottom : box.top, box.right, box.bottom};
    r.fill(area, kFace);
    r.edge(area, true);
    char buf[256];
    for (LRESULT i = 0; i < n; ++i) {
        RECT item{};
        TCITEMA it{};
        it.mask = TCIF_TEXT;
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        buf[0] = '\0';
        if (!SendMessageA(h, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item))) continue;
        SendMessageA(h, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
        bool chosen = i == cur;
        // The chosen tab stands two pixels taller and wider, over the area's top edge.
        RECT tab = chosen ? RECT{item.left - 2, item.top, item.right + 2, item.bottom + 1}
                          : RECT{item.left, item.top + 2, item.right, item.bottom};
        r.fill(tab, kFace);
        r.fill({tab.left, tab.top, tab.right - 1, tab.top + 1}, kHighlight);
        r.fill({tab.left, tab.top, tab.left + 1, tab.bottom}, kHighlight);
        r.fill({tab.right - 2, tab.top + 1, tab.right - 1, tab.bottom}, kShadow);
        r.fill({tab.right - 1, tab.top + 1, tab.right, tab.bottom}, kDarkShadow);
        label(r, {tab.left + 3, tab.top, tab.right - 3, item.bottom}, buf, look, look.textInk(),
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

}  // namespace framework::detail
