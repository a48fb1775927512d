// Report list views and their headers: the rows that fit below the header
// from the top row on, each column's text in its column, the chosen rows'
// labels highlighted, and the vertical bar while the rows do not all fit.
#include <algorithm>
#include <vector>

#include "platform/framework/listview.h"
#include "platform/framework/looks.h"
#include "platform/framework/othercontrols.h"

namespace framework::detail {

namespace {

// One column's width in pixels and its LVCFMT_ format, as the list view reports them.
struct ColumnLook {
    int width = 0;
    int format = LVCFMT_LEFT;
};

// Asks for columns 0, 1, 2 and on until LVM_GETCOLUMNA fails, reading at most 256.
std::vector<ColumnLook> columnsOf(HWND h) {
    std::vector<ColumnLook> out;
    for (WPARAM i = 0; i < 256; ++i) {
        LVCOLUMNA c{};
        c.mask = LVCF_WIDTH | LVCF_FMT;
        if (!SendMessageA(h, LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&c))) break;
        out.push_back({c.cx, c.fmt});
    }
    return out;
}

UINT alignOf(int format) {
    // The low two bits hold the alignment, so LVCFMT_RIGHT with other flags set still
    // right-aligns; any other value left-aligns.
    int a = format & 3;
    return a == LVCFMT_RIGHT ? DT_RIGHT : a == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
}

}  // namespace

void drawListView(Raster& r, HWND h, const RECT& box, Look& look) {
    r.fill(box, look.fill ? look.background : kWindow);
    r.edge(box, false);
    // The low two style bits select the view; only report view reads columns and leaves room for a
    // header.
    bool report = (styleOf(h) & 3) == LVS_REPORT;
    LRESULT n = SendMessageA(h, LVM_GETITEMCOUNT, 0, 0);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(h, SB_VERT, &si);
    // A bar is drawn when the scroll range holds more rows than one page.
    bool bar = n > 0 && si.nMax - si.nMin + 1 > static_cast<int>(si.nPage);
    LONG right = bar ? box.right - kListBarWidth : box.right - 2;
    std::vector<ColumnLook> columns = report ? columnsOf(h) : std::vector<ColumnLook>{};
    // Without columns (any other view, or a report with none) the text gets one column across the
    // whole width left of the bar.
    if (columns.empty()) columns.push_back({static_cast<int>(right - box.left - 2), LVCFMT_LEFT});
    LONG top = box.top + (report ? kListHeaderHeight + 2 : 2);
    // With a bar, drawing starts at the scrolled-to row, never below row 0; without one, at row 0.
    LRESULT first = bar ? std::max(0, si.nPos) : 0;
    char buf[256];
    // Only whole rows are drawn: the loop stops before a row whose bottom would pass box.bottom.
    for (LRESULT i = first; i < n && top + kListRowHeight * (i - first + 1) <= box.bottom; ++i) {
        LONG y = static_cast<LONG>(top + kListRowHeight * (i - first));
        bool selected = SendMessageA(h, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) != 0;
        LONG x = box.left + 2;
        // Cells run left to right by each column's width; columns starting at or past `right` are
        // not drawn.
        for (size_t c = 0; c < columns.size() && x < right; ++c) {
            LONG cellRight = std::min<LONG>(x + columns[c].width, right);
            LVITEMA it{};
            it.iSubItem = static_cast<int>(c);
            it.pszText = buf;
            it.cchTextMax = sizeof buf;
            // Cleared first so a cell with no text draws nothing, since label skips empty text.
            buf[0] = '\0';
            SendMessageA(h, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
            uint32_t ink = look.textInk();
            // Only the first column shows selection: a highlight as wide as the text plus 6
            // pixels, clipped to the cell.
            if (c == 0 && selected) {
                r.fill({x, y, std::min<LONG>(cellRight, x + textWidth(look, buf) + 6), y + kListRowHeight}, kSelection);
                ink = kHighlight;
            }
            label(r, {x + 3, y, cellRight - 3, y + kListRowHeight}, buf, look, ink,
                  alignOf(columns[c].format) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            // x advances by the full column width even when the cell was clipped.
            x += columns[c].width;
        }
    }
    if (bar) drawBar(r, {right, box.top + 2, box.right - 2, box.bottom - 2}, si, true, look.enabled, kFace);
}

// Items are laid side by side from the left by their widths, each a raised edge with its title
// inset 5 pixels; reading stops at the first item that fails or at the right edge.
void drawHeader(Raster& r, HWND h, const RECT& box, Look& look) {
    r.fill(box, kFace);
    LRESULT n = SendMessageA(h, HDM_GETITEMCOUNT, 0, 0);
    LONG x = box.left;
    char buf[256];
    for (LRESULT i = 0; i < n && x < box.right; ++i) {
        HDITEMA it{};
        it.mask = HDI_TEXT | HDI_WIDTH;
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        buf[0] = '\0';
        if (!SendMessageA(h, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it))) break;
        // An item reaching past the box is clipped to its right edge.
        RECT item{x, box.top, std::min<LONG>(x + it.cxy, box.right), box.bottom};
        r.edge(item, true);
        label(r, {item.left + 5, item.top, item.right - 5, item.bottom}, buf, look, look.textInk(),
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        x += it.cxy;
    }
    // The part right of the last item is an empty raised face.
    if (x < box.right) r.edge({x, box.top, box.right, box.bottom}, true);
}

}  // namespace framework::detail
