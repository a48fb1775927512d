// List views in report form and date and time pickers.
#include "platform/framework/listview.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "platform/framework/control_state.h"
#include "platform/framework/othercontrols.h"
#include "platform/framework/scrollbar.h"

namespace {

// A fresh Row starts with one empty text, so texts[0], the item's own text, exists from the start;
// subitem texts at index 1 and up are added by resizing when they are first set.
struct Row {
    std::vector<std::string> texts{std::string()};
    LPARAM param = 0;
    UINT state = 0;
};
struct Column {
    std::string text;
    int width = 0;
    int format = LVCFMT_LEFT;
};
// State kept for one list view window; header is the child made on WM_CREATE, and the rows are the
// items in display order.
struct ListView {
    std::vector<Row> rows;
    std::vector<Column> columns;
    HWND header = 0;
};
// When none is true the picker reports GDT_NONE and time is kept unread; min and max count only
// while hasMin and hasMax are set.
struct Picker {
    SYSTEMTIME time{};
    bool none = false;
    bool hasMin = false, hasMax = false;
    SYSTEMTIME min{}, max{};
};

// g_mutex is held only while a map is looked up or changed; view() and picker() return references
// that callers go on using after the lock is released.
std::mutex g_mutex;
std::map<HWND, ListView>& views() {
    static std::map<HWND, ListView> m;
    return m;
}
std::map<HWND, Picker>& pickers() {
    static std::map<HWND, Picker> m;
    return m;
}
// operator[] makes a default ListView for a handle not yet seen, so the first message to a new
// window finds empty state; references into a std::map stay valid when other windows are added.
ListView& view(HWND h) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return views()[h];
}
Picker& picker(HWND h) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return pickers()[h];
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

// Fills in the sender, its control ID and the code, then sends WM_NOTIFY to the parent with the ID
// as wParam; without a parent nothing is sent and the result is 0.
LRESULT notify(HWND h, NMHDR* hdr, UINT code) {
    hdr->hwndFrom = h;
    hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(h));
    hdr->code = code;
    HWND parent = GetParent(h);
    return parent ? SendMessageA(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
}

// Only the bits in mask change: old SELECTED|FOCUSED (3), mask FOCUSED (1), state 0 gives next 2.
// A call that changes nothing returns before LVN_ITEMCHANGED, so repeated requests send no notice.
void setState(HWND h, ListView& v, size_t i, UINT state, UINT mask) {
    UINT old = v.rows[i].state;
    UINT next = (old & ~mask) | (state & mask);
    if (next == old) return;
    v.rows[i].state = next;
    NMLISTVIEW nm{};
    nm.iItem = static_cast<int>(i);
    nm.uNewState = next;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = v.rows[i].param;
    notify(h, &nm.hdr, LVN_ITEMCHANGED);
}

// Copies at most size-1 bytes and always ends with a terminator: "Name" into a buffer of size 3
// gives "Na".
void copyOut(const std::string& s, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return;
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
}

// Items of headers whose parent is not a list view; a list view's header reads its parent's
// columns instead.
std::map<HWND, std::vector<std::pair<std::string, int>>>& headerItems() {
    static std::map<HWND, std::vector<std::pair<std::string, int>>> m;
    return m;
}

// A list view's header shows its columns; another header keeps its own items.
LRESULT headerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    HWND parent = GetParent(h);
    char cls[32] = "";
    if (parent) GetClassNameA(parent, cls, sizeof cls);
    // The parent's window class chooses the mode; a parent with no class name counts as not a list
    // view.
    bool ofList = std::string(cls) == "SysListView32";
    if (m == WM_NCDESTROY) {
        std::lock_guard<std::mutex> lock(g_mutex);
        headerItems().erase(h);
        return DefWindowProcA(h, m, w, l);
    }
    // Only these four header messages are answered here; any other goes to the default procedure.
    if (m != HDM_GETITEMCOUNT && m != HDM_INSERTITEMA && m != HDM_GETITEMRECT && m != HDM_GETITEMA)
        return DefWindowProcA(h, m, w, l);
    // view() takes g_mutex itself, so the columns are copied before the lock below; std::mutex is
    // not recursive, and calling view() while holding it would block for ever.
    std::vector<std::pair<std::string, int>> items;
    if (ofList)
        for (const Column& c : view(parent).columns) items.emplace_back(c.text, c.width);
    std::lock_guard<std::mutex> lock(g_mutex);
    // This creates an entry for every header that gets one of the four messages, list view headers
    // included; it is removed on WM_NCDESTROY.
    auto& own = headerItems()[h];
    if (!ofList) items = own;
    switch (m) {
    case HDM_GETITEMCOUNT: return static_cast<LRESULT>(items.size());
    case HDM_INSERTITEMA: {
        // A list view's header refuses inserts with -1, since its items come only from the list's
        // columns.
        if (ofList || !l) return -1;
        const auto* it = reinterpret_cast<const HDITEMA*>(l);
        std::pair<std::string, int> item{(it->mask & HDI_TEXT) && it->pszText ? it->pszText : "", (it->mask & HDI_WIDTH) ? it->cxy : 0};
        // An index past the end appends: with 2 items, w 5 inserts at 2 and returns 2.
        size_t at = std::min<size_t>(w, own.size());
        own.insert(own.begin() + static_cast<std::ptrdiff_t>(at), item);
        return static_cast<LRESULT>(at);
    }
    case HDM_GETITEMA: {
        auto* it = reinterpret_cast<HDITEMA*>(l);
        if (w >= items.size() || !it) return FALSE;
        if (it->mask & HDI_TEXT) copyOut(items[w].first, it->pszText, it->cchTextMax);
        if (it->mask & HDI_WIDTH) it->cxy = items[w].second;
        return TRUE;
    }
    // HDM_GETITEMRECT: the left edge is the sum of the earlier widths, so widths 50 and 80 put
    // item 1 from x 50 to 130, as high as the header's client area.
    default: {
        if (w >= items.size() || !l) return FALSE;
        RECT client{};
        GetClientRect(h, &client);
        LONG x = 0;
        for (size_t i = 0; i < w; ++i) x += items[i].second;
        *reinterpret_cast<RECT*>(l) = RECT{x, 0, x + items[w].second, client.bottom};
        return TRUE;
    }
    }
}

LRESULT listViewProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCDESTROY) {
        std::lock_guard<std::mutex> lock(g_mutex);
        views().erase(h);
        return DefWindowProcA(h, m, w, l);
    }
    // Every message other than WM_NCDESTROY reaches state through view(), which makes it on first
    // use.
    ListView& v = view(h);
    switch (m) {
    case WM_CREATE: {
        RECT r{};
        GetClientRect(h, &r);
        // The header is visible only in report style; it starts as wide as the list and is resized
        // by fitHeader. Returning -1 when it cannot be made fails the list's creation.
        v.header = CreateWindowExA(0, "SysHeader32", "", WS_CHILD | ((styleOf(h) & 3) == LVS_REPORT ? WS_VISIBLE : 0), 0, 0,
                                   r.right, kListHeaderHeight, h, 0, 0, nullptr);
        return v.header ? 0 : -1;
    }
    case LVM_GETHEADER: return static_cast<LRESULT>(v.header);
    // The top index is read as the vertical scroll position.
    case LVM_GETTOPINDEX: return GetScrollPos(h, SB_VERT);
    case LVM_INSERTCOLUMNA: {
        auto* c = reinterpret_cast<const LVCOLUMNA*>(l);
        if (!c) return -1;
        Column column;
        if ((c->mask & LVCF_TEXT) && c->pszText) column.text = c->pszText;
        // A negative width is stored as 0; fields whose mask bit is clear keep the Column
        // defaults.
        if (c->mask & LVCF_WIDTH) column.width = std::max(c->cx, 0);
        if (c->mask & LVCF_FMT) column.format = c->fmt;
        // An index past the end appends, and the index used is returned.
        size_t at = std::min(static_cast<size_t>(w), v.columns.size());
        v.columns.insert(v.columns.begin() + static_cast<long>(at), column);
        return static_cast<LRESULT>(at);
    }
    case LVM_GETCOLUMNA: {
        auto* c = reinterpret_cast<LVCOLUMNA*>(l);
        if (!c || w >= v.columns.size()) return FALSE;
        if (c->mask & LVCF_TEXT) copyOut(v.columns[w].text, c->pszText, c->cchTextMax);
        if (c->mask & LVCF_WIDTH) c->cx = v.columns[w].width;
        if (c->mask & LVCF_FMT) c->fmt = v.columns[w].format;
        if (c->mask & LVCF_SUBITEM) c->iSubItem = static_cast<int>(w);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: return w < v.columns.size() ? v.columns[w].width : 0;
    case LVM_GETITEMCOUNT: return static_cast<LRESULT>(v.rows.size());
    case LVM_INSERTITEMA: {
        auto* it = reinterpret_cast<const LVITEMA*>(l);
        // Only whole items can be inserted; an insert naming a subitem fails with -1.
        if (!it || it->iSubItem != 0) return -1;
        Row row;
        if ((it->mask & LVIF_TEXT) && it->pszText) row.texts[0] = it->pszText;
        if (it->mask & LVIF_PARAM) row.param = it->lParam;
        // Only the state bits named in stateMask are kept, and an insert sends no LVN_ITEMCHANGED.
        if (it->mask & LVIF_STATE) row.state = it->state & it->stateMask;
        // A negative iItem inserts at the front and one past the end appends.
        size_t at = it->iItem < 0 ? 0 : std::min(static_cast<size_t>(it->iItem), v.rows.size());
        DWORD style = styleOf(h);
        // Sorted styles ignore iItem and place the row before the first row that sorts after it,
        // case ignored: rows "a","c" and new "b" go at 1. Equal texts go after the rows already
        // there.
        if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
            bool down = (style & LVS_SORTDESCENDING) != 0;
            at = 0;
            while (at < v.rows.size()) {
                int c = framework::detail::compareNoCase(v.rows[at].texts[0], row.texts[0]);
                if (down ? c < 0 : c > 0) break;
                ++at;
            }
        }
        // Rows from `at` onward move down one, so their indices change without any notice.
        v.rows.insert(v.rows.begin() + static_cast<long>(at), row);
        return static_cast<LRESULT>(at);
    }
    case LVM_SETITEMA:
    case LVM_GETITEMA: {
        auto* it = reinterpret_cast<LVITEMA*>(l);
        // Both messages index by iItem; an out-of-range row or a negative subitem fails with
        // FALSE.
        if (!it || it->iItem < 0 || static_cast<size_t>(it->iItem) >= v.rows.size() || it->iSubItem < 0) return FALSE;
        Row& row = v.rows[static_cast<size_t>(it->iItem)];
        size_t sub = static_cast<size_t>(it->iSubItem);
        if (m == LVM_SETITEMA) {
            if ((it->mask & LVIF_TEXT)) {
                // Setting a subitem past the end adds empty texts up to it; a null pszText stores
                // an empty text.
                if (row.texts.size() <= sub) row.texts.resize(sub + 1);
                row.texts[sub] = it->pszText ? it->pszText : "";
            }
            if (it->mask & LVIF_PARAM) row.param = it->lParam;
            // State goes through setState so LVN_ITEMCHANGED is sent only when bits really change.
            if (it->mask & LVIF_STATE) setState(h, v, static_cast<size_t>(it->iItem), it->state, it->stateMask);
            return TRUE;
        }
        // A subitem never set reads back as an empty text.
        if (it->mask & LVIF_TEXT) copyOut(sub < row.texts.size() ? row.texts[sub] : "", it->pszText, it->cchTextMax);
        if (it->mask & LVIF_PARAM) it->lParam = row.param;
        if (it->mask & LVIF_STATE) it->state = row.state & it->stateMask;
        return TRUE;
    }
    case LVM_SETITEMTEXTA: {
        auto* it = reinterpret_cast<const LVITEMA*>(l);
        // Unlike LVM_SETITEMA, the row index comes from wParam here and iItem is not read.
        if (!it || w >= v.rows.size() || it->iSubItem < 0) return FALSE;
        Row& row = v.rows[w];
        size_t sub = static_cast<size_t>(it->iSubItem);
        if (row.texts.size() <= sub) row.texts.resize(sub + 1);
        row.texts[sub] = it->pszText ? it->pszText : "";
        return TRUE;
    }
    case LVM_GETITEMTEXTA: {
        auto* it = reinterpret_cast<LVITEMA*>(l);
        if (!it || w >= v.rows.size() || it->iSubItem < 0) return 0;
        const Row& row = v.rows[w];
        size_t sub = static_cast<size_t>(it->iSubItem);
        std::string s = sub < row.texts.size() ? row.texts[sub] : "";
        copyOut(s, it->pszText, it->cchTextMax);
        // Returns the number of characters copied: "Hello" with cchTextMax 4 returns 3, and a size
        // of 0 or less returns 0.
        return static_cast<LRESULT>(std::min(s.size(), static_cast<size_t>(std::max(it->cchTextMax - 1, 0))));
    }
    case LVM_DELETEITEM:
        if (w >= v.rows.size()) return FALSE;
        // Later rows move up one index; no notification is sent for the deletion.
        v.rows.erase(v.rows.begin() + static_cast<long>(w));
        return TRUE;
    case LVM_DELETEALLITEMS: v.rows.clear(); return TRUE;
    case LVM_GETNEXTITEM: {
        // The search starts after row w, or at row 0 when w is negative; with no flags (LVNI_ALL)
        // the next row matches, and -1 means none.
        int start = static_cast<int>(w);
        UINT want = static_cast<UINT>(l) & (LVNI_SELECTED | LVNI_FOCUSED);
        for (size_t i = start < 0 ? 0 : static_cast<size_t>(start) + 1; i < v.rows.size(); ++i) {
            UINT s = v.rows[i].state;
            if (((want & LVNI_SELECTED) && !(s & LVIS_SELECTED)) || ((want & LVNI_FOCUSED) && !(s & LVIS_FOCUSED))) continue;
            return static_cast<LRESULT>(i);
        }
        return -1;
    }
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(v.rows.begin(), v.rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_SETITEMSTATE: {
        auto* it = reinterpret_cast<const LVITEMA*>(l);
        if (!it) return FALSE;
        // wParam -1 applies the state to every row, each sending its own LVN_ITEMCHANGED when it
        // changes.
        if (static_cast<int>(w) == -1) {
            for (size_t i = 0; i < v.rows.size(); ++i) setState(h, v, i, it->state, it->stateMask);
            return TRUE;
        }
        if (w >= v.rows.size()) return FALSE;
        setState(h, v, w, it->state, it->stateMask);
        return TRUE;
    }
    // Only the bits asked for in lParam are returned; an out-of-range row gives 0.
    case LVM_GETITEMSTATE: return w < v.rows.size() ? static_cast<LRESULT>(v.rows[w].state & static_cast<UINT>(l)) : 0;
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

// Compares field by field from year down to milliseconds; wDayOfWeek plays no part.
int compareTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    const WORD* pa[] = {&a.wYear, &a.wMonth, &a.wDay, &a.wHour, &a.wMinute, &a.wSecond, &a.wMilliseconds};
    const WORD* pb[] = {&b.wYear, &b.wMonth, &b.wDay, &b.wHour, &b.wMinute, &b.wSecond, &b.wMilliseconds};
    for (size_t i = 0; i < 7; ++i)
        if (*pa[i] != *pb[i]) return *pa[i] < *pb[i] ? -1 : 1;
    return 0;
}

// Local time with milliseconds left at 0; localtime_r is the POSIX call that fills the caller's
// tm.
SYSTEMTIME now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    st.wSecond = static_cast<WORD>(tm.tm_sec);
    return st;
}

// February's 29 is cut to 28 outside leap years: 1900 is divisible by 100 but not 400, so 29
// February 1900 fails while 29 February 2000 passes. wDayOfWeek is not checked.
bool validTime(const SYSTEMTIME& st) {
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (st.wYear < 1601 || st.wYear > 9999 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1) return false;
    int dim = days[st.wMonth - 1];
    if (st.wMonth == 2 && !((st.wYear % 4 == 0 && st.wYear % 100 != 0) || st.wYear % 400 == 0)) dim = 28;
    return st.wDay <= dim && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

// The minimum is applied before the maximum, so when min lies after max every time becomes max.
SYSTEMTIME clampTime(const Picker& p, SYSTEMTIME st) {
    if (p.hasMin && compareTime(st, p.min) < 0) st = p.min;
    if (p.hasMax && compareTime(st, p.max) > 0) st = p.max;
    return st;
}

LRESULT pickerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCDESTROY) {
        std::lock_guard<std::mutex> lock(g_mutex);
        pickers().erase(h);
        return DefWindowProcA(h, m, w, l);
    }
    Picker& p = picker(h);
    switch (m) {
    case WM_CREATE: p.time = now(); return 0;
    case DTM_GETSYSTEMTIME:
        // In the none state the caller's buffer is left untouched.
        if (p.none) return static_cast<LRESULT>(GDT_NONE);
        if (l) *reinterpret_cast<SYSTEMTIME*>(l) = p.time;
        return static_cast<LRESULT>(GDT_VALID);
    case DTM_SETSYSTEMTIME: {
        if (w == GDT_NONE) {
            // Clearing is allowed only with DTS_SHOWNONE; the stored time stays as it was.
            if (!(styleOf(h) & DTS_SHOWNONE)) return FALSE;
            p.none = true;
            return TRUE;
        }
        auto* st = reinterpret_cast<const SYSTEMTIME*>(l);
        // Invalid times are refused rather than clamped; valid ones are pulled into the range.
        if (!st || !validTime(*st)) return FALSE;
        p.none = false;
        p.time = clampTime(p, *st);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case DTM_SETRANGE: {
        auto* st = reinterpret_cast<const SYSTEMTIME*>(l);
        // lParam points to two times, [0] the minimum and [1] the maximum; a missing flag or a
        // null pointer clears that bound.
        p.hasMin = (w & GDTR_MIN) && st;
        p.hasMax = (w & GDTR_MAX) && st;
        if (p.hasMin) p.min = st[0];
        if (p.hasMax) p.max = st[1];
        // The current time is pulled into the new range without a DTN_DATETIMECHANGE.
        p.time = clampTime(p, p.time);
        return TRUE;
    }
    case DTM_GETRANGE: {
        auto* st = reinterpret_cast<SYSTEMTIME*>(l);
        if (st) {
            // A bound that is not set reads back as an all-zero time.
            st[0] = p.hasMin ? p.min : SYSTEMTIME{};
            st[1] = p.hasMax ? p.max : SYSTEMTIME{};
        }
        return static_cast<LRESULT>((p.hasMin ? GDTR_MIN : 0) | (p.hasMax ? GDTR_MAX : 0));
    }
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

}  // namespace

namespace framework::detail {
namespace {
// The header spans the list, less the vertical bar while the rows do not all fit.
void fitHeader(HWND h) {
    // listViewProc is called directly, not through messages, so this runs inside the wrapped
    // procedure's own message handling.
    HWND header = static_cast<HWND>(listViewProc(h, LVM_GETHEADER, 0, 0));
    if (!header) return;
    RECT client{};
    GetClientRect(h, &client);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(h, SB_VERT, &si);
    // The bar counts while the scroll range exceeds the page and there are rows: nMin 0, nMax 9,
    // page 6 means the header loses 16 pixels.
    bool bar = si.nMax - si.nMin + 1 > static_cast<int>(si.nPage) && listViewProc(h, LVM_GETITEMCOUNT, 0, 0) > 0;
    SetWindowPos(header, 0, 0, 0, client.right - (bar ? kListBarWidth : 0), kListHeaderHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
LRESULT listViewScrolled(HWND h, UINT m, WPARAM w, LPARAM l) {
    LRESULT r = listViewWithScrollProc(h, m, w, l, listViewProc);
    // The header is refitted after the messages that change the list's size or row count, once the
    // wrapped procedure has handled them.
    if (m == WM_CREATE || m == WM_SIZE || m == LVM_INSERTITEMA || m == LVM_DELETEITEM || m == LVM_DELETEALLITEMS) fitHeader(h);
    return r;
}
}  // namespace
void registerListViewClasses() {
    static const ControlClass entries[] = {
        {"SysListView32", painted<listViewScrolled>}, {"SysHeader32", painted<headerProc>}, {"SysDateTimePick32", painted<pickerProc>}};
    registerControlClasses(entries);
}
}  // namespace framework::detail

namespace framework::ui {

void selectListViewRows(HWND lv, const std::vector<int>& rows) {
    // A disabled list ignores the click completely, sending no notices.
    if (!IsWindowEnabled(lv)) return;
    SetFocus(lv);
    ListView& v = view(lv);
    bool single = (styleOf(lv) & LVS_SINGLESEL) != 0;
    std::vector<int> chosen = rows;
    // A single-selection list keeps only the last requested row: {2,5} becomes {5}.
    if (single && chosen.size() > 1) chosen.erase(chosen.begin(), chosen.end() - 1);
    // Rows not chosen lose selection and focus first, so their LVN_ITEMCHANGED notices come before
    // those of the chosen rows.
    for (size_t i = 0; i < v.rows.size(); ++i) {
        bool on = std::find(chosen.begin(), chosen.end(), static_cast<int>(i)) != chosen.end();
        if (!on) setState(lv, v, i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
    for (int r : chosen) {
        if (r < 0 || static_cast<size_t>(r) >= v.rows.size()) continue;
        // Only the row equal to the last entry gets focus; out-of-range entries were skipped
        // above.
        UINT state = LVIS_SELECTED | (r == chosen.back() ? LVIS_FOCUSED : 0);
        setState(lv, v, static_cast<size_t>(r), state, LVIS_SELECTED | LVIS_FOCUSED);
    }
    NMITEMACTIVATE nm{};
    // NM_CLICK follows whether or not any state changed, naming the last requested row, or -1 for
    // an empty request.
    nm.iItem = chosen.empty() ? -1 : chosen.back();
    notify(lv, &nm.hdr, NM_CLICK);
}

void setDateTime(HWND h, const SYSTEMTIME& st) {
    // A disabled picker or an invalid time is ignored with no notification.
    if (!IsWindowEnabled(h) || !validTime(st)) return;
    Picker& p = picker(h);
    p.none = false;
    p.time = clampTime(p, st);
    NMDATETIMECHANGE nm{};
    nm.dwFlags = static_cast<DWORD>(GDT_VALID);
    // The notification carries the time after clamping, not the time asked for.
    nm.st = p.time;
    notify(h, &nm.nmhdr, DTN_DATETIMECHANGE);
}

}  // namespace framework::ui
