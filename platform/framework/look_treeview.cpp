// Tree views: the shown items in order (each expanded item's children
// after it, indented), the chosen one highlighted.
#include <algorithm>
#include <vector>

#include "platform/framework/looks.h"
#include "platform/framework/treeview.h"

namespace framework::detail {

void drawTreeView(Raster& r, HWND h, const RECT& box, Look& look) {
    r.fill(box, kWindow);
    r.edge(box, false);
    // Items still to draw, each with its depth; the next to draw is at the back.
    std::vector<std::pair<HTREEITEM, int>> stack;
    for (HTREEITEM i = static_cast<HTREEITEM>(SendMessageA(h, TVM_GETNEXTITEM, TVGN_ROOT, 0)); i;
         i = static_cast<HTREEITEM>(SendMessageA(h, TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LPARAM>(i))))
        stack.emplace_back(i, 0);
    // Roots are gathered in order, then reversed so the first root is popped first.
    std::reverse(stack.begin(), stack.end());
    LONG y = box.top + 2;
    char buf[256];
    // Drawing stops once another 16-pixel row would pass the bottom; the items left on the stack
    // are not read.
    while (!stack.empty() && y + 16 <= box.bottom) {
        auto [item, depth] = stack.back();
        stack.pop_back();
        TVITEMA it{};
        it.mask = TVIF_TEXT | TVIF_STATE;
        it.hItem = item;
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        buf[0] = '\0';
        SendMessageA(h, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
        // Each depth indents 19 pixels.
        LONG x = box.left + 4 + 19 * depth;
        bool selected = (it.state & TVIS_SELECTED) != 0;
        // The highlight runs from 2 pixels before the text at x + 16 to 2 pixels past its width,
        // clipped at the right.
        if (selected) r.fill({x + 14, y, std::min<LONG>(box.right - 2, x + 18 + textWidth(look, buf)), y + 16}, kSelection);
        rowText(r, {x + 16, y, box.right - 2, y + 16}, buf, look, selected ? kHighlight : look.textInk());
        y += 16;
        if (it.state & TVIS_EXPANDED) {
            std::vector<std::pair<HTREEITEM, int>> kids;
            for (HTREEITEM k = static_cast<HTREEITEM>(SendMessageA(h, TVM_GETNEXTITEM, TVGN_CHILD, static_cast<LPARAM>(item))); k;
                 k = static_cast<HTREEITEM>(SendMessageA(h, TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LPARAM>(k))))
                kids.emplace_back(k, depth + 1);
            // Children go on reversed so the first child comes next: roots A and B, with A
            // expanded over A1 and A2, draw A, A1, A2, B.
            stack.insert(stack.end(), kids.rbegin(), kids.rend());
        }
    }
}

}  // namespace framework::detail
