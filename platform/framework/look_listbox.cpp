// List boxes: the rows that fit from the top, the chosen one highlighted,
// and the vertical bar when the box has WS_VSCROLL and more rows than fit.
#include <algorithm>

#include "platform/framework/looks.h"

namespace framework::detail {

namespace {
constexpr int kRow = 15;
constexpr int kBar = 16;
}  // namespace

void drawListBox(Raster& r, HWND h, const RECT& box, Look& look) {
    r.fill(box, look.fill ? look.background : kWindow);
    r.edge(box, false);
    LRESULT n = SendMessageA(h, LB_GETCOUNT, 0, 0), cur = SendMessageA(h, LB_GETCURSEL, 0, 0);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(h, SB_VERT, &si);
    LONG inner = box.bottom - box.top - 4;
    bool bar = (styleOf(h) & WS_VSCROLL) && n * kRow > inner;
    LONG right = bar ? box.right - 2 - kBar : box.right - 2;
    LRESULT first = bar ? std::max(0, si.nPos) : 0;
    char buf[256];
    for (LRESULT i = first; i < n && box.top + 2 + kRow * (i - first + 1) <= box.bottom; ++i) {
        RECT row{box.left + 2, static_cast<LONG>(box.top + 2 + kRow * (i - first)), right,
                 static_cast<LONG>(box.top + 2 + kRow * (i - first + 1))};
        if (SendMessageA(h, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof buf)) continue;
        SendMessageA(h, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        if (i == cur) r.fill(row, kSelection);
        rowText(r, {row.left + 2, row.top, row.right, row.bottom}, buf, look, i == cur ? kHighlight : look.textInk());
    }
    if (bar) drawBar(r, {right, box.top + 2, box.right - 2, box.bottom - 2}, si, true, look.enabled, kFace);
}

}  // namespace framework::detail
