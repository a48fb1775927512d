// Tree views.
#include "platform/framework/treeview.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/framework/control_state.h"
#include "platform/framework/listview.h"

namespace {

// parent is 0 for a top-level item. kids holds the children in display order. children keeps the
// TVIF_CHILDREN count, which is reported only while kids is empty.
struct Node {
    HTREEITEM parent = 0;
    std::string text;
    LPARAM param = 0;
    UINT state = 0;
    int image = 0, selectedImage = 0, children = 0;
    std::vector<HTREEITEM> kids;
};
// Handles come from next, which only increases, so a handle is never reused within a tree and 0
// can mean none. roots holds the top-level items in display order.
struct Tree {
    std::map<HTREEITEM, Node> nodes;
    std::vector<HTREEITEM> roots;
    HTREEITEM selected = 0;
    HTREEITEM next = 1;
};

std::recursive_mutex g_mutex;
std::map<HWND, Tree>& trees() {
    static std::map<HWND, Tree> m;
    return m;
}

// Both 0 and TVI_ROOT name the invisible root.
bool isRoot(HTREEITEM h) { return h == 0 || h == TVI_ROOT; }

// operator[] would create an empty node for an unknown parent, so callers pass only known parents
// or the root.
std::vector<HTREEITEM>& siblingsOf(Tree& t, HTREEITEM parent) { return isRoot(parent) ? t.roots : t.nodes[parent].kids; }

// A snapshot for a notification. For an unknown handle, including 0, it carries only the handle,
// with zero state and lParam.
TVITEMA describe(Tree& t, HTREEITEM h) {
    TVITEMA it{};
    it.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    it.hItem = h;
    if (auto n = t.nodes.find(h); n != t.nodes.end()) {
        it.state = n->second.state;
        it.lParam = n->second.param;
    }
    return it;
}

LRESULT notify(HWND h, NMTREEVIEWA& nm, UINT code) {
    nm.hdr.hwndFrom = h;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(h));
    nm.hdr.code = code;
    HWND parent = GetParent(h);
    return parent ? SendMessageA(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) : 0;
}

// Selection with its notifications; false when the parent refuses it.
bool select(HWND h, HTREEITEM item, UINT action) {
    // The first block reads the tree under the lock. The lock is released before the parent is
    // notified, so its handler may send messages to the tree. Afterwards the tree is looked up
    // again because it may have changed in the meantime. A null item clears the selection. An
    // unknown item fails, and the already-selected item succeeds with no notification.
    NMTREEVIEWA nm{};
    {
        std::lock_guard<std::recursive_mutex> hold(g_mutex);
        Tree& t = trees()[h];
        if (item && !t.nodes.count(item)) return false;
        if (item == t.selected) return true;
        nm.action = action;
        nm.itemOld = describe(t, t.selected);
        nm.itemNew = describe(t, item);
    }
    if (notify(h, nm, TVN_SELCHANGINGA)) return false;
    {
        std::lock_guard<std::recursive_mutex> hold(g_mutex);
        Tree& t = trees()[h];
        if (auto old = t.nodes.find(t.selected); old != t.nodes.end()) old->second.state &= ~TVIS_SELECTED;
        // If the item was deleted during TVN_SELCHANGING, nothing ends up selected.
        t.selected = t.nodes.count(item) ? item : 0;
        if (t.selected) t.nodes[t.selected].state |= TVIS_SELECTED;
        // The copies in nm are brought up to date, so TVN_SELCHANGED reports the new states.
        nm.itemOld.state &= ~TVIS_SELECTED;
        nm.itemNew.state |= item ? TVIS_SELECTED : 0;
    }
    InvalidateRect(h, nullptr, TRUE);
    notify(h, nm, TVN_SELCHANGEDA);
    return true;
}

// Post-order: children come before their parent. For A with kids B and C, where C has kid D, the
// order is B, D, C, A.
void collect(Tree& t, HTREEITEM h, std::vector<HTREEITEM>& out) {
    for (HTREEITEM k : t.nodes[h].kids) collect(t, k, out);
    out.push_back(h);
}

// The doomed list is gathered first. Each item is then announced with TVN_DELETEITEM while it
// still exists, so the parent can query it. Only after that is it unlinked from its parent's kids
// and erased. The lock is released for each notification.
void deleteItem(HWND hwnd, HTREEITEM item) {
    std::vector<HTREEITEM> doomed;
    {
        std::lock_guard<std::recursive_mutex> hold(g_mutex);
        Tree& t = trees()[hwnd];
        if (isRoot(item)) {
            for (HTREEITEM r : t.roots) collect(t, r, doomed);
        } else if (t.nodes.count(item)) {
            collect(t, item, doomed);
        }
    }
    for (HTREEITEM d : doomed) {
        NMTREEVIEWA nm{};
        {
            std::lock_guard<std::recursive_mutex> hold(g_mutex);
            nm.itemOld = describe(trees()[hwnd], d);
        }
        notify(hwnd, nm, TVN_DELETEITEMA);
        std::lock_guard<std::recursive_mutex> hold(g_mutex);
        Tree& t = trees()[hwnd];
        auto n = t.nodes.find(d);
        // An item already gone, for example one removed from within a handler, is skipped.
        if (n == t.nodes.end()) continue;
        // The parent still exists here, because post-order removes it only after all its
        // descendants.
        auto& sib = siblingsOf(t, n->second.parent);
        sib.erase(std::remove(sib.begin(), sib.end(), d), sib.end());
        // Deleting the selected item clears the selection without any selection notifications.
        if (t.selected == d) t.selected = 0;
        t.nodes.erase(d);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Pre-order list of the shown rows. Children are listed only under expanded items, so an item's
// position in the list is its row number.
void visible(Tree& t, const std::vector<HTREEITEM>& level, std::vector<HTREEITEM>& out) {
    for (HTREEITEM h : level) {
        out.push_back(h);
        if (t.nodes[h].state & TVIS_EXPANDED) visible(t, t.nodes[h].kids, out);
    }
}

}  // namespace

namespace framework::detail {

LRESULT treeViewProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_NCDESTROY: {
        std::lock_guard<std::recursive_mutex> hold(g_mutex);
        trees().erase(h);
        break;
    }
    case TVM_INSERTITEMA: {
        if (!l) return 0;
        const auto* in = reinterpret_cast<const TVINSERTSTRUCTA*>(l);
        std::lock_guard<std::recursive_mutex> hold(g_mutex);
        Tree& t = trees()[h];
        // TVI_ROOT and 0 both insert at the top level; an unknown parent fails with 0.
        HTREEITEM parent = isRoot(in->hParent) ? 0 : in->hParent;
        if (parent && !t.nodes.count(parent)) return 0;
        Node n;
        n.parent = parent;
        if ((in->item.mask & TVIF_TEXT) && in->item.pszText) n.text = in->item.pszText;
        if (in->item.mask & TVIF_PARAM) n.param = in->item.lParam;
        // Only state bits named in stateMask are taken, and never TVIS_SELECTED; select is the
        // only thing that sets selection.
        if (in->item.mask & TVIF_STATE) n.state = in->item.state & in->item.stateMask & ~TVIS_SELECTED;
        if (in->item.mask & TVIF_IMAGE) n.image = in->item.iImage;
        if (in->item.mask & TVIF_SELECTEDIMAGE) n.selectedImage = in->item.iSelectedImage;
        if (in->item.mask & TVIF_CHILDREN) n.children = in->item.cChildren;
        HTREEITEM id = t.next++;
        auto& sib = siblingsOf(t, parent);
        auto at = sib.end();
        // TVI_FIRST puts the item at the front. TVI_SORT puts it before the first sibling whose
        // text compares greater ignoring case, so equal titles go after existing ones: "banana"
        // lands between "apple" and "Cherry". A known sibling puts it just after that sibling.
        // TVI_LAST or an unknown handle appends.
        if (in->hInsertAfter == TVI_FIRST) {
            at = sib.begin();
        } else if (in->hInsertAfter == TVI_SORT) {
            at = std::find_if(sib.begin(), sib.end(), [&](HTREEITEM s) { return compareNoCase(t.nodes[s].text, n.text) > 0; });
        } else if (in->hInsertAfter != TVI_LAST) {
            auto after = std::find(sib.begin(), sib.end(), in->hInsertAfter);
            if (after != sib.end()) at = after + 1;
        }
        // Adding to the map leaves sib and at valid, because std::map never moves existing
        // elements.
        t.nodes[id] = n;
        sib.insert(at, id);
        InvalidateRect(h, nullptr, TRUE);
        return static_cast<LRESULT>(id);
    }
    // The answer is TRUE even when the item is unknown.
    case TVM_DELETEITEM: deleteItem(h, static_cast<HTREEITEM>(l)); return TRUE;
    case TVM_GETCOUNT: {
        std::lock_guard<std::recursive_mutex> hold(g_mutex);
        // Counts items at every depth, not just the top level.
        return static_cast<LRESULT>(trees()[h].nodes.size());
    }
    case TVM_GETNEXTITEM: {
        std::lock_guard<std::recursive_mutex> hold(g_mutex);
        Tree& t = trees()[h];
        HTREEITEM item = static_cast<HTREEITEM>(l);
        // TVGN_ROOT and TVGN_CARET ignore lParam, and TVGN_CHILD of the root gives the first
        // top-level item. Every other code needs a known item.
        if (w == TVGN_ROOT) return t.roots.empty() ? 0 : static_cast<LRESULT>(t.roots.front());
        if (w == TVGN_CARET) return static_cast<LRESULT>(t.selected);
        if (w == TVGN_CHILD && isRoot(item)) return t.roots.empty() ? 0 : static_cast<LRESULT>(t.roots.front());
        auto n = t.nodes.find(item);
        if (n == t.nodes.end()) return 0;
        if (w == TVGN_PARENT) return static_cast<LRESULT>(n->second.parent);
        if (w == TVGN_CHILD) return n->second.kids.empty() ? 0 : static_cast<LRESULT>(n->second.kids.front());
        auto& sib = siblingsOf(t, n->second.parent);
        auto pos = std::find(sib.begin(), sib.end(), item);
        // TVGN_NEXT and TVGN_PREVIOUS move within the item's own parent and give 0 past either
        // end.
        if (w == TVGN_NEXT) return pos + 1 < sib.end() ? static_cast<LRESULT>(*(pos + 1)) : 0;
        if (w == TVGN_PREVIOUS) return pos != sib.begin() ? static_cast<LRESULT>(*(pos - 1)) : 0;
        return 0;
    }
    // Only TVGN_CARET is supported; any other code answers FALSE.
    case TVM_SELECTITEM: return w == TVGN_CARET && select(h, static_cast<HTREEITEM>(l), TVC_UNKNOWN) ? TRUE : FALSE;
    case TVM_GETITEMA: {
        if (!l) return FALSE;
        auto* it = reinterpret_cast<TVITEMA*>(l);
        std::lock_guard<std::recursive_mutex> hold(g_mutex);
        Tree& t = trees()[h];
        auto n = t.nodes.find(it->hItem);
        if (n == t.nodes.end()) return FALSE;
        if ((it->mask & TVIF_TEXT) && it->pszText && it->cchTextMax > 0) {
            size_t len = std::min(n->second.text.size(), static_cast<size_t>(it->cchTextMax - 1));
            std::memcpy(it->pszText, n->second.text.data(), len);
            it->pszText[len] = '\0';
        }
        if (it->mask & TVIF_PARAM) it->lParam = n->second.param;
        // A zero stateMask returns all the state bits.
        if (it->mask & TVIF_STATE) it->state = n->second.state & (it->stateMask ? it->stateMask : ~0u);
        if (it->mask & TVIF_IMAGE) it->iImage = n->second.image;
        if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->second.selectedImage;
        // An item with children reports 1. One without reports whatever TVIF_CHILDREN last stored,
        // 0 by default.
        if (it->mask & TVIF_CHILDREN) it->cChildren = n->second.kids.empty() ? n->second.children : 1;
        return TRUE;
    }
    case TVM_SETITEMA: {
        if (!l) return FALSE;
        const auto* it = reinterpret_cast<const TVITEMA*>(l);
        std::lock_guard<std::recursive_mutex> hold(g_mutex);
        Tree& t = trees()[h];
        auto n = t.nodes.find(it->hItem);
        if (n == t.nodes.end()) return FALSE;
        if ((it->mask & TVIF_TEXT) && it->pszText) n->second.text = it->pszText;
        if (it->mask & TVIF_PARAM) n->second.param = it->lParam;
        // Only the bits in stateMask are replaced; the others keep their values.
        if (it->mask & TVIF_STATE) {
            UINT mask = it->stateMask & ~TVIS_SELECTED;  // the selection moves with TVM_SELECTITEM only
            n->second.state = (n->second.state & ~mask) | (it->state & mask);
        }
        if (it->mask & TVIF_IMAGE) n->second.image = it->iImage;
        if (it->mask & TVIF_SELECTEDIMAGE) n->second.selectedImage = it->iSelectedImage;
        if (it->mask & TVIF_CHILDREN) n->second.children = it->cChildren;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case TVM_EXPAND: {
        std::lock_guard<std::recursive_mutex> hold(g_mutex);
        Tree& t = trees()[h];
        auto n = t.nodes.find(static_cast<HTREEITEM>(l));
        if (n == t.nodes.end()) return FALSE;
        UINT& s = n->second.state;
        // Of the low two bits, TVE_EXPAND sets the expanded flag and TVE_COLLAPSE clears it. Any
        // other value toggles it.
        UINT how = static_cast<UINT>(w) & 3;
        s = how == TVE_EXPAND ? s | TVIS_EXPANDED : how == TVE_COLLAPSE ? s & ~TVIS_EXPANDED : s ^ TVIS_EXPANDED;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case TVM_GETITEMRECT: {
        // In: the item in the rectangle's first field; out: its row (16 pixels), when shown.
        if (!l) return FALSE;
        auto* r = reinterpret_cast<RECT*>(l);
        HTREEITEM item = 0;
        // The caller stores the item's handle in the rectangle's first bytes.
        std::memcpy(&item, r, std::min(sizeof item, sizeof *r));
        std::lock_guard<std::recursive_mutex> hold(g_mutex);
        Tree& t = trees()[h];
        std::vector<HTREEITEM> rows;
        visible(t, t.roots, rows);
        auto pos = std::find(rows.begin(), rows.end(), item);
        if (pos == rows.end()) return FALSE;
        RECT client{};
        GetClientRect(h, &client);
        // Rows are 16 pixels, and depth counts ancestors. For the third shown row that is a child
        // of a top-level item, top is 32 and depth is 1. A nonzero wParam gives only the text
        // part, left 38 and right min(client.right, 38 + 8 × title length). A zero wParam gives
        // the full width.
        LONG top = static_cast<LONG>(pos - rows.begin()) * 16;
        int depth = 0;
        for (HTREEITEM p = t.nodes[item].parent; p; p = t.nodes[p].parent) ++depth;
        *r = RECT{w ? 19 * (depth + 1) : 0, top, w ? std::min<LONG>(client.right, 19 * (depth + 1) + 8 * static_cast<LONG>(t.nodes[item].text.size())) : client.right, top + 16};
        return TRUE;
    }
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

}  // namespace framework::detail

namespace framework::ui {

// A simulated mouse click that a disabled tree ignores. NM_CLICK follows even when the parent
// refused the selection.
void selectTreeItem(HWND tree, HTREEITEM item) {
    if (!IsWindowEnabled(tree)) return;
    SetFocus(tree);
    select(tree, item, TVC_BYMOUSE);
    NMHDR hdr{tree, static_cast<UINT_PTR>(GetDlgCtrlID(tree)), NM_CLICK};
    if (HWND parent = GetParent(tree)) SendMessageA(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

}  // namespace framework::ui
