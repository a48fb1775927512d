// Window classes, creation and destruction, window words, properties,
// texts, relations, geometry, focus, painting state and DefWindowProc.
#include <algorithm>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/base/wstr.h"
#include "platform/ipc/liveness.h"
#include "platform/window/internal.h"

namespace window::detail {

// Keys for class names and property names are folded to ASCII lower case, so lookups through them
// ignore case.
std::u16string lowerName(std::u16string_view s) { return asciiLower(s); }

// Tears down the local and shared bookkeeping for a handle, in this order: timers, the process map
// entry, the class's window count, the owning thread's focus and active slots, and the table slot
// last. No window messages are sent from here, so both the failed WM_NCCREATE path and the end of
// destroyTree can use it.
void forgetWindow(HWND hwnd) {
    killWindowTimers(hwnd);
    std::shared_ptr<LocalWindow> lw;
    {
        std::lock_guard<std::recursive_mutex> hold(process().m);
        // The map entry is taken out under the process lock, and the shared pointer is kept so the
        // rest of the teardown can still reach the class and thread id.
        auto it = process().windows.find(hwnd);
        if (it != process().windows.end()) {
            lw = it->second;
            process().windows.erase(it);
        }
    }
    // Dropping this count is what lets unregisterClass remove the class once its last window is
    // gone.
    if (lw && lw->cls) {
        std::lock_guard<std::recursive_mutex> hold(process().m);
        --lw->cls->windows;
    }
    if (lw) {
        // Focus and activation are kept per thread queue, so a handle that stayed there after
        // destruction would be handed back by GetFocus or GetActiveWindow.
        if (auto q = queueOf(lw->tid)) {
            std::lock_guard<std::mutex> hold(q->m);
            if (q->focus == hwnd) q->focus = 0;
            if (q->active == hwnd) q->active = 0;
        }
    }
    tableRelease(hwnd);
}

}  // namespace window::detail

using namespace window::detail;

namespace {

// A null string converts to an empty one, so a missing title or class name reads as "".
std::u16string wide(LPCSTR s) { return s ? toWide(s) : std::u16string(); }
std::u16string wide(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// A class name may be an atom value (below 0x10000).
bool isAtomName(const void* p) { return reinterpret_cast<uintptr_t>(p) < 0x10000; }

// An atom passed as a name becomes "#" plus its decimal value, e.g. atom 49152 becomes "#49152".
// Class registration, lookup and unregistration all use this form, so an atom and its string form
// name the same class.
template <typename C>
std::u16string nameOf(const C* p) {
    if (!p) return u"";
    if (isAtomName(p)) return toWide(std::string("#").append(std::to_string(reinterpret_cast<uintptr_t>(p))));
    return wide(p);
}

// Case-insensitive lookup in the process-wide class map. It returns null when no class has that
// name.
std::shared_ptr<WindowClass> findClass(const std::u16string& name) {
    std::lock_guard<std::recursive_mutex> hold(process().m);
    auto it = process().classes.find(lowerName(name));
    return it == process().classes.end() ? nullptr : it->second;
}

// Validates the structure size, class name and extra-byte counts, copies the description into a
// shared WindowClass, and enters it under its lower-cased name. A second registration with the
// same name in any case fails with ERROR_CLASS_ALREADY_EXISTS.
template <typename WC>
ATOM registerClass(const WC* wc, bool unicode) {
    if (!wc || wc->cbSize != sizeof(WC) || !wc->lpszClassName || wc->cbWndExtra < 0 || wc->cbClsExtra < 0 ||
        wc->cbWndExtra > 40000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = nameOf(wc->lpszClassName);
    // Names of 64 or more characters are refused because each window record stores the class name
    // in a 64-element array (see copyName at creation).
    if (cls->name.empty() || cls->name.size() >= 64) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    cls->proc = wc->lpfnWndProc;
    cls->style = wc->style;
    cls->clsExtra = wc->cbClsExtra;
    cls->wndExtra = wc->cbWndExtra;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->iconSmall = wc->hIconSm;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    // Only a string menu name is kept; an atom menu name is dropped.
    if (wc->lpszMenuName && !isAtomName(wc->lpszMenuName)) cls->menuName = wide(wc->lpszMenuName);
    cls->unicode = unicode;
    std::lock_guard<std::recursive_mutex> hold(process().m);
    std::u16string key = lowerName(cls->name);
    if (process().classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    process().classes[key] = cls;
    // The returned atom comes from the shared atom registry. If that registry gives 0, a fixed
    // nonzero value is returned so callers still see success.
    ATOM a = ipc::registerAtom(cls->name.c_str());
    return a ? a : 0xC000;
}

// Succeeds only when no window of the class remains, as counted by createWindow and forgetWindow.
BOOL unregisterClass(const std::u16string& name) {
    std::lock_guard<std::recursive_mutex> hold(process().m);
    auto it = process().classes.find(lowerName(name));
    if (it == process().classes.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (it->second->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    process().classes.erase(it);
    return TRUE;
}

// Fills the caller's structure from the registered class. The menu and class name pointers are
// supplied by the caller: the exported wrappers pass a null menu name and echo back the caller's
// own class name pointer.
template <typename WC, typename S>
BOOL classInfo(const std::u16string& name, WC* out, S menuName, S className) {
    auto cls = findClass(name);
    if (!cls || !out) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    out->style = cls->style;
    out->lpfnWndProc = cls->proc;
    out->cbClsExtra = cls->clsExtra;
    out->cbWndExtra = cls->wndExtra;
    out->hInstance = cls->instance;
    out->hIcon = cls->icon;
    out->hIconSm = cls->iconSmall;
    out->hCursor = cls->cursor;
    out->hbrBackground = cls->background;
    out->lpszMenuName = menuName;
    out->lpszClassName = className;
    return TRUE;
}

// Zero-fills the fixed array and then copies at most cap - 1 units, so the result always ends in a
// terminator. For example, with cap 128 a 200-character title keeps its first 127 characters. cap
// must be at least 1.
void copyName(WCHAR* dst, size_t cap, const std::u16string& s) {
    std::memset(dst, 0, cap * sizeof(WCHAR));
    std::memcpy(dst, s.data(), std::min(s.size(), cap - 1) * sizeof(WCHAR));
}

// Carries one CreateWindowEx call in a form shared by the ANSI and wide entry points. classPtr and
// titlePtr are the caller's raw pointers, passed unchanged into CREATESTRUCT. className and title
// are their converted forms. titleGiven tells a null title apart from an empty one.
struct CreateArgs {
    DWORD exStyle;
    std::u16string className;
    const void* classPtr;
    bool titleGiven;
    std::u16string title;
    const void* titlePtr;
    DWORD style;
    int x, y, cx, cy;
    HWND parent;
    HMENU menu;
    HINSTANCE instance;
    LPVOID param;
    bool unicodeCall;
};

void setLocalTitle(HWND h, const std::u16string& text);

// Resolves the class, works out parent and owner, publishes a WindowRecord in the shared table and
// a LocalWindow in the process map, then runs WM_NCCREATE and WM_CREATE. A false WM_NCCREATE drops
// the window without WM_DESTROY. A WM_CREATE result of -1 destroys it in full.
HWND createWindow(const CreateArgs& a) {
    auto cls = findClass(a.className);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return 0;
    }
    // HWND_MESSAGE makes a message-only window with no parent; the kMessageOnly flag then keeps it
    // out of top-level enumeration and searches.
    bool messageOnly = a.parent == HWND_MESSAGE;
    HWND parent = messageOnly ? 0 : a.parent;
    HWND owner = 0;
    if (parent && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if ((a.style & WS_CHILD) && !parent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return 0;
    }
    // A non-child window given a parent is recorded as owned by that window instead, so GetParent
    // and GW_OWNER report it as the owner.
    if (!(a.style & WS_CHILD) && parent) {
        owner = parent;
        parent = 0;
    }
    auto q = myQueue();
    transportStart();  // listen under the current machine root
    WindowRecord rec{};
    rec.pid = GetCurrentProcessId();
    rec.pidStart = ipc::selfStartTime();
    rec.tid = GetCurrentThreadId();
    rec.parent = parent;
    rec.owner = owner;
    rec.style = a.style;
    rec.exStyle = a.exStyle;
    // The menu argument is stored as the control id only for child windows.
    rec.id = (a.style & WS_CHILD) ? a.menu : 0;
    rec.x = a.x == CW_USEDEFAULT ? 0 : a.x;
    // As with x, CW_USEDEFAULT is tested on x alone: y is zeroed whenever x is CW_USEDEFAULT, and
    // both sizes fall back to 640x480 whenever cx is CW_USEDEFAULT. Negative sizes are clamped to
    // 0.
    rec.y = a.x == CW_USEDEFAULT ? 0 : a.y;
    rec.cx = a.cx == CW_USEDEFAULT ? 640 : std::max(0, a.cx);
    rec.cy = a.cx == CW_USEDEFAULT ? 480 : std::max(0, a.cy);
    rec.flags = messageOnly ? kMessageOnly : 0;
    copyName(rec.className, 64, cls->name);
    auto lw = std::make_shared<LocalWindow>();
    lw->tid = rec.tid;
    lw->cls = cls;
    lw->proc = cls->proc;
    // The per-window extra bytes start zeroed, sized from the class's cbWndExtra, and getLong and
    // setLong bound-check against this size.
    lw->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    lw->instance = a.instance;
    lw->unicode = cls->unicode;
    HWND h = 0;
    {
        // The window is entered locally under the process lock it is
        // published under (the table gives its handle): a message another
        // process sends as soon as it finds the window in the table looks it
        // up under that lock, so it finds it known. The process lock is
        // taken before the table's (see internal.h).
        std::lock_guard<std::recursive_mutex> hold(process().m);
        h = tableAllocate(rec);
        // If the table is full, creation fails before any message is sent. Nothing has been
        // entered locally yet, so there is nothing to undo.
        if (!h) return 0;
        lw->hwnd = h;
        process().windows[h] = lw;
        ++cls->windows;
    }

    CREATESTRUCTA csa{};
    CREATESTRUCTW csw{};
    LPARAM cs;
    if (a.unicodeCall) {
        // The fields are listed in CREATESTRUCT order (cy, cx, y, x). hwndParent carries the owner
        // for owned top-level windows.
        csw = CREATESTRUCTW{a.param, a.instance, a.menu, parent ? parent : owner, rec.cy, rec.cx, rec.y, rec.x,
                            static_cast<LONG>(a.style), static_cast<LPCWSTR>(a.titlePtr),
                            static_cast<LPCWSTR>(a.classPtr), a.exStyle};
        cs = reinterpret_cast<LPARAM>(&csw);
    } else {
        csa = CREATESTRUCTA{a.param, a.instance, a.menu, parent ? parent : owner, rec.cy, rec.cx, rec.y, rec.x,
                            static_cast<LONG>(a.style), static_cast<LPCSTR>(a.titlePtr),
                            static_cast<LPCSTR>(a.classPtr), a.exStyle};
        cs = reinterpret_cast<LPARAM>(&csa);
    }
    if (!callProc(h, WM_NCCREATE, 0, cs)) {
        // WM_NCCREATE refused: forgetWindow removes the window without sending WM_DESTROY or
        // WM_NCDESTROY.
        forgetWindow(h);
        return 0;
    }
    // DefWindowProc took the title from WM_NCCREATE; a procedure that did not
    // call it still gets its title.
    bool untitled;
    {
        std::lock_guard<std::recursive_mutex> hold(process().m);
        untitled = lw->title.empty();
    }
    // Only a non-empty title given by the caller is applied here. A null or empty title leaves the
    // window untitled.
    if (a.titleGiven && untitled && !a.title.empty()) setLocalTitle(h, a.title);
    if (callProc(h, WM_CREATE, 0, cs) == -1) {
        DestroyWindow(h);
        return 0;
    }
    // Child windows notify their parent after creation unless WS_EX_NOPARENTNOTIFY is set. The id
    // is truncated to 16 bits in the high word.
    if ((a.style & WS_CHILD) && !(a.exStyle & WS_EX_NOPARENTNOTIFY) && IsWindow(parent))
        SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(rec.id)), static_cast<LPARAM>(h));
    // An initially visible window starts with its whole client area invalid, so the first
    // UpdateWindow sends WM_PAINT.
    if (a.style & WS_VISIBLE) InvalidateRect(h, nullptr, TRUE);
    return h;
}

// Scans the whole table, so it finds children and owned top-level windows in any process.
// destroyTree recurses only into those that are local.
std::vector<HWND> childrenOf(HWND h) {
    std::vector<HWND> out;
    for (const WindowRecord& r : tableSnapshot())
        if (((r.style & WS_CHILD) && r.parent == h) || (!(r.style & WS_CHILD) && r.owner == h)) out.push_back(r.hwnd);
    return out;
}

// The destroying flag stops re-entry, for example a DestroyWindow call made from the window's own
// WM_DESTROY handler. The window gets WM_DESTROY before its children and owned windows are
// destroyed, and WM_NCDESTROY only after all of them.
void destroyTree(HWND h) {
    auto lw = localWindow(h);
    if (!lw || lw->destroying) return;
    lw->destroying = true;
    killWindowTimers(h);
    callProc(h, WM_DESTROY, 0, 0);
    for (HWND child : childrenOf(h))
        if (localWindow(child)) destroyTree(child);
    callProc(h, WM_NCDESTROY, 0, 0);
    forgetWindow(h);
}

// Window text through the window's own messages when it is ours, else the table.
std::u16string windowText(HWND h) {
    // A local window answers through WM_GETTEXTLENGTH and WM_GETTEXT, so a procedure that handles
    // those messages controls the text.
    auto lw = localWindow(h);
    if (lw) {
        if (lw->unicode) {
            LRESULT n = SendMessageW(h, WM_GETTEXTLENGTH, 0, 0);
            if (n <= 0) return u"";
            // One extra unit is allowed for the terminator. The reply count is clamped to [0, n],
            // so a procedure that reports more than the length it announced cannot grow the string
            // past its buffer.
            std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
            LRESULT got = SendMessageW(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
            buf.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, n)));
            return buf;
        }
        LRESULT n = SendMessageA(h, WM_GETTEXTLENGTH, 0, 0);
        if (n <= 0) return u"";
        std::string buf(static_cast<size_t>(n) + 1, '\0');
        LRESULT got = SendMessageA(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
        buf.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, n)));
        return toWide(buf);
    }
    WindowRecord r;
    if (!tableRead(h, r) || !recordAlive(r)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return u"";
    }
    // A window of another process is read from its shared record. The title there is at most 127
    // characters, as kept by copyName.
    return std::u16string(r.title, wcsLengthBounded(r.title, 128));
}

BOOL setWindowText(HWND h, const std::u16string& text) {
    auto lw = localWindow(h);
    if (lw) {
        // A local window is set through WM_SETTEXT in its own character set, so the window
        // procedure sees the change.
        if (lw->unicode) return SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) ? TRUE : FALSE;
        std::string s = toUtf8(text);
        return SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str())) ? TRUE : FALSE;
    }
    WindowRecord r;
    if (!tableRead(h, r) || !recordAlive(r)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A window of another process is written in the table directly, with no message to that
    // window.
    tableUpdate(h, [&](WindowRecord& row) { copyName(row.title, 128, text); });
    return TRUE;
}

// Stores the full text in the local record and a copy truncated to 127 characters in the shared
// table. windowText reads the local copy through DefWindowProc, while findWindow and other
// processes read the table copy.
void setLocalTitle(HWND h, const std::u16string& text) {
    auto lw = localWindow(h);
    if (!lw) return;
    {
        std::lock_guard<std::recursive_mutex> hold(process().m);
        lw->title = text;
    }
    tableUpdate(h, [&](WindowRecord& r) { copyName(r.title, 128, text); });
}

// Reads a row and sets ERROR_INVALID_WINDOW_HANDLE when the handle has no row or its row is not
// alive.
bool liveRow(HWND h, WindowRecord& r) {
    if (!tableRead(h, r) || !recordAlive(r)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

// Style, extended style, id and parent or owner come from the shared record, so they can be read
// for any process's window. The procedure, instance, user data and extra bytes exist only locally,
// so for those a foreign window gives ERROR_ACCESS_DENIED.
LONG_PTR getLong(HWND h, int index, size_t width) {
    WindowRecord r;
    if (!liveRow(h, r)) return 0;
    switch (index) {
    case GWL_STYLE:
        return static_cast<LONG>(r.style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(r.exStyle);
    case GWLP_ID:
        return static_cast<LONG>(r.id);
    case GWLP_HWNDPARENT:
        return (r.style & WS_CHILD) ? r.parent : r.owner;
    default:
        break;
    }
    auto lw = localWindow(h);
    if (!lw) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(process().m);
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(lw->proc);
    case GWLP_HINSTANCE:
        return static_cast<LONG_PTR>(lw->instance);
    case GWLP_USERDATA:
        // A 4-byte read truncates the pointer-sized user data to LONG.
        return width == 4 ? static_cast<LONG>(lw->userData) : lw->userData;
    default:
        break;
    }
    // The whole read must fit in the extra bytes. For example, with cbWndExtra 8, index 4 and
    // width 4 is read, but index 4 and width 8 fails with ERROR_INVALID_INDEX.
    if (index < 0 || static_cast<size_t>(index) + width > lw->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    if (width == 4) {
        LONG v;
        std::memcpy(&v, lw->extra.data() + index, 4);
        return v;
    }
    LONG_PTR v;
    std::memcpy(&v, lw->extra.data() + index, sizeof v);
    return v;
}

// Writes one of the same fields that getLong reads and returns the previous value. Shared fields
// are written through tableUpdate, so they can be changed for another process's window. Local
// fields are written under the process lock.
LONG_PTR setLong(HWND h, int index, LONG_PTR value, size_t width) {
    WindowRecord r;
    if (!liveRow(h, r)) return 0;
    // The last error is cleared first, so a caller that gets 0 back can tell a previous value of 0
    // apart from a failure that set an error.
    SetLastError(ERROR_SUCCESS);
    LONG_PTR old = 0;
    switch (index) {
    case GWL_STYLE:
        tableUpdate(h, [&](WindowRecord& row) {
            old = static_cast<LONG>(row.style);
            row.style = static_cast<DWORD>(value);
        });
        return old;
    case GWL_EXSTYLE:
        tableUpdate(h, [&](WindowRecord& row) {
            old = static_cast<LONG>(row.exStyle);
            row.exStyle = static_cast<DWORD>(value);
        });
        return old;
    case GWLP_ID:
        tableUpdate(h, [&](WindowRecord& row) {
            old = static_cast<LONG>(row.id);
            row.id = static_cast<DWORD>(value);
        });
        return old;
    case GWLP_HWNDPARENT:
        tableUpdate(h, [&](WindowRecord& row) {
            old = row.owner;
            // The owner is changed only for top-level windows, but the previous owner is returned
            // in both cases.
            if (!(row.style & WS_CHILD)) row.owner = static_cast<DWORD>(value);
        });
        return old;
    default:
        break;
    }
    auto lw = localWindow(h);
    if (!lw) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(process().m);
    switch (index) {
    case GWLP_WNDPROC:
        if (width == 4) {
            // A 4-byte write would cut a pointer-sized procedure in half, so it is refused.
            SetLastError(ERROR_INVALID_INDEX);  // procedures need the pointer-sized call
            return 0;
        }
        old = reinterpret_cast<LONG_PTR>(lw->proc);
        lw->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        old = static_cast<LONG_PTR>(lw->instance);
        lw->instance = static_cast<HINSTANCE>(value);
        return old;
    case GWLP_USERDATA:
        old = lw->userData;
        // A 4-byte write stores the value narrowed to LONG and sign-extended.
        lw->userData = width == 4 ? static_cast<LONG>(value) : value;
        return old;
    default:
        break;
    }
    if (index < 0 || static_cast<size_t>(index) + width > lw->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // The previous bytes are read before they are overwritten, so the old value returned is
    // exactly what was stored there.
    if (width == 4) {
        LONG prev, v = static_cast<LONG>(value);
        std::memcpy(&prev, lw->extra.data() + index, 4);
        std::memcpy(lw->extra.data() + index, &v, 4);
        return prev;
    }
    std::memcpy(&old, lw->extra.data() + index, sizeof old);
    std::memcpy(lw->extra.data() + index, &value, sizeof value);
    return old;
}

// Atom property names get the same "#n" form as atom class names, and string names are
// lower-cased, so property lookup ignores case.
template <typename C>
std::u16string propKey(const C* name) {
    if (isAtomName(name)) return toWide(std::string("#").append(std::to_string(reinterpret_cast<uintptr_t>(name))));
    return lowerName(wide(name));
}

// Properties exist only for windows of this process. A null name gives ERROR_INVALID_PARAMETER and
// a foreign or unknown window gives ERROR_ACCESS_DENIED. Setting an existing name replaces its
// value.
template <typename C>
BOOL setProp(HWND h, const C* name, HANDLE data) {
    auto lw = localWindow(h);
    if (!lw || !name) {
        SetLastError(lw ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> hold(process().m);
    lw->props[propKey(name)] = data;
    return TRUE;
}

// Shared by GetProp and RemoveProp; remove erases the entry after reading it. A missing entry
// returns 0 in both cases.
template <typename C>
HANDLE getProp(HWND h, const C* name, bool remove) {
    auto lw = localWindow(h);
    if (!lw || !name) return 0;
    std::lock_guard<std::recursive_mutex> hold(process().m);
    auto it = lw->props.find(propKey(name));
    if (it == lw->props.end()) return 0;
    HANDLE v = it->second;
    if (remove) lw->props.erase(it);
    return v;
}

template <typename C>
HWND findWindow(HWND parent, HWND after, const C* cls, const C* title) {
    // A null class or title matches any window. Classes and titles compare case-insensitively.
    std::u16string c = nameOf(cls), t = title ? wide(title) : u"";
    bool anyClass = !cls, anyTitle = !title;
    // With a non-zero after, every row up to and including after at the same level is skipped. If
    // after is not found at that level, nothing matches.
    bool passed = after == 0;
    for (const WindowRecord& r : tableSnapshot()) {
        bool level;
        // The parent selects the level: HWND_MESSAGE searches message-only windows, a parent
        // searches its direct children, and 0 searches top-level windows that are not
        // message-only.
        if (parent == HWND_MESSAGE)
            level = (r.flags & kMessageOnly) != 0;
        else if (parent)
            level = (r.style & WS_CHILD) && r.parent == parent;
        else
            level = !(r.style & WS_CHILD) && !(r.flags & kMessageOnly);
        if (!level) continue;
        if (!passed) {
            passed = r.hwnd == after;
            continue;
        }
        // Aliveness is checked only after the after-marker test, so a dead row can still serve as
        // the point to search after.
        if (!recordAlive(r)) continue;
        if (!anyClass && !wcsEqualNoCase(std::u16string_view(r.className, wcsLengthBounded(r.className, 64)), c))
            continue;
        if (!anyTitle) {
            // The window's own text as kept, without sending it a message.
            std::u16string text(r.title, wcsLengthBounded(r.title, 128));
            // For a local window the full local title is compared, not the 127-character table
            // copy.
            if (auto lw = localWindow(r.hwnd)) {
                std::lock_guard<std::recursive_mutex> hold(process().m);
                text = lw->title;
            }
            if (!wcsEqualNoCase(text, t)) continue;
        }
        return r.hwnd;
    }
    return 0;
}

// Sends WM_MOVE and WM_SIZE only to a local window and only for a value that actually changed.
// Coordinates and sizes are truncated to 16 bits in the LPARAM.
void sendSizeMove(HWND h, const WindowRecord& before, const WindowRecord& after) {
    if (!localWindow(h)) return;
    if (before.x != after.x || before.y != after.y)
        SendMessageA(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(after.x), static_cast<WORD>(after.y)));
    if (before.cx != after.cx || before.cy != after.cy)
        SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(after.cx), static_cast<WORD>(after.cy)));
}

// The default handling for the messages listed here; every other message returns 0. DefWindowProcA
// and DefWindowProcW differ only in whether text is UTF-8 or UTF-16.
LRESULT defWindowProc(HWND h, UINT m, WPARAM w, LPARAM l, bool unicode) {
    switch (m) {
    case WM_NCCREATE: {
        const void* name = unicode ? static_cast<const void*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpszName)
                                   : static_cast<const void*>(reinterpret_cast<CREATESTRUCTA*>(l)->lpszName);
        // A title given as an atom is ignored.
        if (l && name && !isAtomName(name))
            setLocalTitle(h, unicode ? wide(static_cast<LPCWSTR>(name)) : wide(static_cast<LPCSTR>(name)));
        return TRUE;
    }
    case WM_CLOSE:
        // Closing a window destroys it by default. DestroyWindow refuses when the calling thread
        // did not create the window.
        DestroyWindow(h);
        return 0;
    case WM_SETTEXT:
        setLocalTitle(h, unicode ? wide(reinterpret_cast<LPCWSTR>(l)) : wide(reinterpret_cast<LPCSTR>(l)));
        return TRUE;
    case WM_GETTEXT: {
        auto lw = localWindow(h);
        // w is the buffer capacity in characters of the call's type. A zero capacity or null
        // buffer copies nothing and returns 0.
        if (!lw || w == 0 || !l) return 0;
        std::lock_guard<std::recursive_mutex> hold(process().m);
        if (unicode) return static_cast<LRESULT>(wcsCopyBounded(reinterpret_cast<WCHAR*>(l), w, lw->title.c_str()));
        std::string s = toUtf8(lw->title);
        return static_cast<LRESULT>(strCopyBounded(reinterpret_cast<char*>(l), w, s.c_str()));
    }
    case WM_GETTEXTLENGTH: {
        auto lw = localWindow(h);
        if (!lw) return 0;
        std::lock_guard<std::recursive_mutex> hold(process().m);
        // The length is counted in UTF-16 units for wide calls and in UTF-8 bytes for ANSI calls,
        // matching what WM_GETTEXT would copy.
        return static_cast<LRESULT>(unicode ? lw->title.size() : toUtf8(lw->title).size());
    }
    case WM_PAINT:
        // Validating the window clears its update region, so UpdateWindow does not send WM_PAINT
        // again until something is invalidated.
        ValidateRect(h, nullptr);
        return 0;
    case WM_ERASEBKGND:
        // A nonzero result reports the background as erased.
        return 1;
    case WM_QUERYENDSESSION:
    case WM_DEVICECHANGE:
        return TRUE;
    default:
        return 0;
    }
}

}  // namespace

ATOM RegisterClassExA(const WNDCLASSEXA* wc) { return registerClass(wc, false); }
ATOM RegisterClassExW(const WNDCLASSEXW* wc) { return registerClass(wc, true); }
// The instance argument is ignored: classes are keyed by name alone for the whole process.
BOOL UnregisterClassA(LPCSTR name, HINSTANCE) { return unregisterClass(nameOf(name)); }
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) { return unregisterClass(nameOf(name)); }
BOOL GetClassInfoExA(HINSTANCE, LPCSTR name, WNDCLASSEXA* out) {
    return classInfo(nameOf(name), out, static_cast<LPCSTR>(nullptr), name);
}
BOOL GetClassInfoExW(HINSTANCE, LPCWSTR name, WNDCLASSEXW* out) {
    return classInfo(nameOf(name), out, static_cast<LPCWSTR>(nullptr), name);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    CreateArgs a{exStyle, nameOf(className), className, windowName != nullptr, wide(windowName), windowName,
                 style, x, y, width, height, parent, menu, instance, param, false};
    return createWindow(a);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    CreateArgs a{exStyle, nameOf(className), className, windowName != nullptr, wide(windowName), windowName,
                 style, x, y, width, height, parent, menu, instance, param, true};
    return createWindow(a);
}

// Only the thread that created a window may destroy it. A live window of another process gives
// ERROR_ACCESS_DENIED, and an unknown handle gives ERROR_INVALID_WINDOW_HANDLE.
BOOL DestroyWindow(HWND hwnd) {
    auto lw = localWindow(hwnd);
    if (!lw) {
        SetLastError(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (lw->tid != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    destroyTree(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    WindowRecord r;
    return hwnd && tableRead(hwnd, r) && recordAlive(r) ? TRUE : FALSE;
}

// A window is visible only if it and every parent up to its top-level ancestor have WS_VISIBLE. A
// parent chain deeper than 64 levels reports not visible.
BOOL IsWindowVisible(HWND hwnd) {
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        WindowRecord r;
        if (!tableRead(hwnd, r) || !recordAlive(r) || !(r.style & WS_VISIBLE)) return FALSE;
        if (!(r.style & WS_CHILD)) return TRUE;
        hwnd = r.parent;
    }
    return FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    WindowRecord r;
    return liveRow(hwnd, r) && !(r.style & WS_DISABLED) ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call. WM_ENABLE is sent only when the state
// actually changes.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    WindowRecord r;
    if (!liveRow(hwnd, r)) return FALSE;
    bool wasDisabled = (r.style & WS_DISABLED) != 0;
    tableUpdate(hwnd, [&](WindowRecord& row) {
        row.style = enable ? (row.style & ~WS_DISABLED) : (row.style | WS_DISABLED);
    });
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

// Any command other than SW_HIDE shows the window. The minimized and maximized styles follow the
// command. Returns the previous visibility. WM_SHOWWINDOW and an invalidation of the whole client
// area happen only on a change.
BOOL ShowWindow(HWND hwnd, int cmd) {
    WindowRecord r;
    if (!liveRow(hwnd, r)) return FALSE;
    bool wasVisible = (r.style & WS_VISIBLE) != 0;
    bool show = cmd != SW_HIDE;
    tableUpdate(hwnd, [&](WindowRecord& row) {
        if (show) row.style |= WS_VISIBLE;
        else row.style &= ~WS_VISIBLE;
        if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE)
            row.style = (row.style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        else if (cmd == SW_SHOWMAXIMIZED)
            row.style = (row.style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL)
            row.style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    });
    if (show != wasVisible) {
        SendMessageA(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (show) InvalidateRect(hwnd, nullptr, TRUE);
    }
    return wasVisible ? TRUE : FALSE;
}

// Walks up through child links for at most 64 levels and stops at the first top-level window.
// Aliveness is not checked on this path.
BOOL IsChild(HWND parent, HWND hwnd) {
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        WindowRecord r;
        if (!tableRead(hwnd, r) || !(r.style & WS_CHILD)) return FALSE;
        if (r.parent == parent) return TRUE;
        hwnd = r.parent;
    }
    return FALSE;
}

HWND GetParent(HWND hwnd) {
    WindowRecord r;
    if (!liveRow(hwnd, r)) return 0;
    return (r.style & WS_CHILD) ? r.parent : r.owner;
}

// Only the parent field is replaced. The WS_CHILD style and the owner are left unchanged. The
// previous parent is returned.
HWND SetParent(HWND hwnd, HWND newParent) {
    WindowRecord r;
    if (!liveRow(hwnd, r)) return 0;
    if (newParent && !IsWindow(newParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    HWND old = r.parent;
    tableUpdate(hwnd, [&](WindowRecord& row) { row.parent = newParent; });
    return old;
}

HWND GetWindow(HWND hwnd, UINT relation) {
    WindowRecord r;
    if (!liveRow(hwnd, r)) return 0;
    if (relation == GW_OWNER) return (r.style & WS_CHILD) ? 0 : r.owner;
    std::vector<HWND> siblings;
    // Siblings are the windows sharing this window's parent (or all top-level, non-message-only
    // windows). For GW_CHILD the list is this window's own children, and the first one is
    // returned. The order is the table's snapshot order.
    HWND level = relation == GW_CHILD ? hwnd : ((r.style & WS_CHILD) ? r.parent : 0);
    for (const WindowRecord& row : tableSnapshot()) {
        bool same = level ? ((row.style & WS_CHILD) && row.parent == level)
                          : (!(row.style & WS_CHILD) && !(row.flags & kMessageOnly));
        if (same && recordAlive(row)) siblings.push_back(row.hwnd);
    }
    if (siblings.empty()) return 0;
    // When hwnd is not in the list, as for GW_CHILD, next and previous return 0.
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    switch (relation) {
    case GW_CHILD:
    case GW_HWNDFIRST:
        return siblings.front();
    case GW_HWNDLAST:
        return siblings.back();
    case GW_HWNDNEXT:
        return it == siblings.end() || it + 1 == siblings.end() ? 0 : *(it + 1);
    case GW_HWNDPREV:
        return it == siblings.end() || it == siblings.begin() ? 0 : *(it - 1);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

// Returns the first live child with a matching id. Duplicate ids resolve to whichever comes first
// in the table.
HWND GetDlgItem(HWND dialog, int id) {
    for (const WindowRecord& r : tableSnapshot())
        if ((r.style & WS_CHILD) && r.parent == dialog && r.id == static_cast<DWORD>(id) && recordAlive(r)) return r.hwnd;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

// Top-level windows have no control id and give 0.
int GetDlgCtrlID(HWND hwnd) {
    WindowRecord r;
    return liveRow(hwnd, r) && (r.style & WS_CHILD) ? static_cast<int>(r.id) : 0;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    WindowRecord r;
    if (!liveRow(hwnd, r)) {
        if (processId) *processId = 0;
        return 0;
    }
    if (processId) *processId = r.pid;
    return r.tid;
}

HWND FindWindowA(LPCSTR cls, LPCSTR title) { return findWindow<char>(0, 0, cls, title); }
HWND FindWindowW(LPCWSTR cls, LPCWSTR title) { return findWindow<WCHAR>(0, 0, cls, title); }
HWND FindWindowExA(HWND parent, HWND after, LPCSTR cls, LPCSTR title) { return findWindow<char>(parent, after, cls, title); }
HWND FindWindowExW(HWND parent, HWND after, LPCWSTR cls, LPCWSTR title) {
    return findWindow<WCHAR>(parent, after, cls, title);
}

// Visits top-level, non-message-only windows of every process in snapshot order, and stops with
// FALSE as soon as the callback returns FALSE.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
    if (!proc) return FALSE;
    for (const WindowRecord& r : tableSnapshot())
        if (!(r.style & WS_CHILD) && !(r.flags & kMessageOnly) && recordAlive(r) && !proc(r.hwnd, param)) return FALSE;
    return TRUE;
}

// Visits every descendant, not only direct children, calling the callback on a window before its
// own children. A FALSE from the callback ends the whole walk and the call returns FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    if (!proc) return FALSE;
    auto rows = tableSnapshot();
    // Depth first in creation order.
    std::function<bool(HWND)> walk = [&](HWND p) {
        for (const WindowRecord& r : rows) {
            if (!(r.style & WS_CHILD) || r.parent != p || !recordAlive(r)) continue;
            if (!proc(r.hwnd, param)) return false;
            if (!walk(r.hwnd)) return false;
        }
        return true;
    };
    return walk(parent) ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) { return setWindowText(hwnd, wide(text)); }
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) { return setWindowText(hwnd, wide(text)); }

// The copy is bounded by size, so a long title is truncated to fit the caller's buffer.
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::u16string t = windowText(hwnd);
    return static_cast<int>(wcsCopyBounded(buffer, static_cast<size_t>(size), t.c_str()));
}
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::string t = toUtf8(windowText(hwnd));
    return static_cast<int>(strCopyBounded(buffer, static_cast<size_t>(size), t.c_str()));
}
int GetWindowTextLengthW(HWND hwnd) { return static_cast<int>(windowText(hwnd).size()); }
// The ANSI length counts UTF-8 bytes, which can exceed the wide length for non-ASCII titles.
int GetWindowTextLengthA(HWND hwnd) { return static_cast<int>(toUtf8(windowText(hwnd)).size()); }

// The class name comes from the shared record, so it works for windows of any process.
int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
    WindowRecord r;
    if (!buffer || size <= 0 || !liveRow(hwnd, r)) return 0;
    std::u16string n(r.className, wcsLengthBounded(r.className, 64));
    return static_cast<int>(wcsCopyBounded(buffer, static_cast<size_t>(size), n.c_str()));
}
int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
    WindowRecord r;
    if (!buffer || size <= 0 || !liveRow(hwnd, r)) return 0;
    std::string n = toUtf8(std::u16string(r.className, wcsLengthBounded(r.className, 64)));
    return static_cast<int>(strCopyBounded(buffer, static_cast<size_t>(size), n.c_str()));
}

// The A and W forms share one path; both use the 4-byte width.
LONG GetWindowLongA(HWND h, int i) { return static_cast<LONG>(getLong(h, i, 4)); }
LONG GetWindowLongW(HWND h, int i) { return static_cast<LONG>(getLong(h, i, 4)); }
LONG SetWindowLongA(HWND h, int i, LONG v) { return static_cast<LONG>(setLong(h, i, v, 4)); }
LONG SetWindowLongW(HWND h, int i, LONG v) { return static_cast<LONG>(setLong(h, i, v, 4)); }
LONG_PTR GetWindowLongPtrA(HWND h, int i) { return getLong(h, i, sizeof(LONG_PTR)); }
LONG_PTR GetWindowLongPtrW(HWND h, int i) { return getLong(h, i, sizeof(LONG_PTR)); }
LONG_PTR SetWindowLongPtrA(HWND h, int i, LONG_PTR v) { return setLong(h, i, v, sizeof(LONG_PTR)); }
LONG_PTR SetWindowLongPtrW(HWND h, int i, LONG_PTR v) { return setLong(h, i, v, sizeof(LONG_PTR)); }

// The procedure is called directly, with no conversion between ANSI and wide messages. A null
// procedure returns 0.
LRESULT CallWindowProcA(WNDPROC proc, HWND h, UINT m, WPARAM w, LPARAM l) { return proc ? proc(h, m, w, l) : 0; }
LRESULT CallWindowProcW(WNDPROC proc, HWND h, UINT m, WPARAM w, LPARAM l) { return proc ? proc(h, m, w, l) : 0; }
LRESULT DefWindowProcA(HWND h, UINT m, WPARAM w, LPARAM l) { return defWindowProc(h, m, w, l, false); }
LRESULT DefWindowProcW(HWND h, UINT m, WPARAM w, LPARAM l) { return defWindowProc(h, m, w, l, true); }

BOOL SetPropA(HWND h, LPCSTR name, HANDLE data) { return setProp(h, name, data); }
BOOL SetPropW(HWND h, LPCWSTR name, HANDLE data) { return setProp(h, name, data); }
HANDLE GetPropA(HWND h, LPCSTR name) { return getProp(h, name, false); }
HANDLE GetPropW(HWND h, LPCWSTR name) { return getProp(h, name, false); }
HANDLE RemovePropA(HWND h, LPCSTR name) { return getProp(h, name, true); }
HANDLE RemovePropW(HWND h, LPCWSTR name) { return getProp(h, name, true); }

// Negative sizes are clamped to 0. WM_MOVE and WM_SIZE are sent after the table holds the new
// geometry, so handlers that read it back see the new values.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    WindowRecord before;
    if (!liveRow(hwnd, before)) return FALSE;
    WindowRecord after = before;
    tableUpdate(hwnd, [&](WindowRecord& r) {
        r.x = x;
        r.y = y;
        r.cx = std::max(0, width);
        r.cy = std::max(0, height);
        after = r;
    });
    sendSizeMove(hwnd, before, after);
    if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WindowRecord before;
    if (!liveRow(hwnd, before)) return FALSE;
    WindowRecord after = before;
    tableUpdate(hwnd, [&](WindowRecord& r) {
        if (!(flags & SWP_NOMOVE)) {
            r.x = x;
            r.y = y;
        }
        if (!(flags & SWP_NOSIZE)) {
            r.cx = std::max(0, cx);
            r.cy = std::max(0, cy);
        }
        // Z-order is not modelled; only the topmost and not-topmost targets change WS_EX_TOPMOST.
        if (!(flags & SWP_NOZORDER)) {
            if (insertAfter == HWND_TOPMOST) r.exStyle |= WS_EX_TOPMOST;
            if (insertAfter == HWND_NOTOPMOST) r.exStyle &= ~WS_EX_TOPMOST;
        }
        after = r;
    });
    sendSizeMove(hwnd, before, after);
    // Showing goes through SW_SHOWNA, which sets only WS_VISIBLE and leaves the minimized and
    // maximized styles alone.
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

// Child positions are relative to their parent, so the offsets of each child ancestor are added,
// up to 64 levels. For example, a 30x40 child at (10,20) inside a top-level window at (100,50)
// gives {110,70,140,110}.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    WindowRecord r;
    if (!rect || !liveRow(hwnd, r)) return FALSE;
    LONG x = r.x, y = r.y;
    HWND p = (r.style & WS_CHILD) ? r.parent : 0;
    for (int depth = 0; p && depth < 64; ++depth) {
        WindowRecord pr;
        if (!tableRead(p, pr)) break;
        x += pr.x;
        y += pr.y;
        p = (pr.style & WS_CHILD) ? pr.parent : 0;
    }
    *rect = RECT{x, y, x + r.cx, y + r.cy};
    return TRUE;
}

// No non-client area is modelled, so the client rectangle is the full window size at the origin.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
    WindowRecord r;
    if (!rect || !liveRow(hwnd, r)) return FALSE;
    *rect = RECT{0, 0, r.cx, r.cy};
    return TRUE;
}

HWND GetFocus() {
    auto q = myQueue();
    std::lock_guard<std::mutex> hold(q->m);
    return q->focus;
}

// Only the calling thread's own windows can take focus, and 0 clears it. The new focus is stored
// before any message is sent. Then the old window gets WM_KILLFOCUS (if it still exists) and the
// new one WM_SETFOCUS. Setting the window that already has focus sends nothing.
HWND SetFocus(HWND hwnd) {
    auto q = myQueue();
    if (hwnd) {
        auto lw = localWindow(hwnd);
        if (!lw || lw->tid != GetCurrentThreadId()) {
            SetLastError(lw ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    HWND old;
    {
        std::lock_guard<std::mutex> hold(q->m);
        old = q->focus;
        q->focus = hwnd;
    }
    if (old == hwnd) return old;
    if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, hwnd, 0);
    if (hwnd) SendMessageA(hwnd, WM_SETFOCUS, old, 0);
    return old;
}

HWND GetActiveWindow() {
    auto q = myQueue();
    std::lock_guard<std::mutex> hold(q->m);
    return q->active;
}

// Records the active window in the calling thread's queue without sending any activation messages.
// The window only has to belong to this process.
HWND SetActiveWindow(HWND hwnd) {
    auto q = myQueue();
    if (hwnd && !localWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> hold(q->m);
    HWND old = q->active;
    q->active = hwnd;
    return old;
}

// A foreground handle whose window has since died reads as 0.
HWND GetForegroundWindow() {
    HWND h = tableForeground();
    return IsWindow(h) ? h : 0;
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    tableSetForeground(hwnd);
    // A local window also becomes the active window in the calling thread's queue.
    if (localWindow(hwnd)) SetActiveWindow(hwnd);
    return TRUE;
}

// Invalidating handle 0 succeeds and does nothing. Rectangles accumulate as a bounding box, for
// example {0,0,10,10} then {5,5,20,8} give {0,0,20,10}. The erase flag is ignored.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
    auto lw = localWindow(hwnd);
    if (!lw) {
        if (hwnd == 0) return TRUE;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT client{};
    GetClientRect(hwnd, &client);
    RECT add = rect ? *rect : client;
    std::lock_guard<std::recursive_mutex> hold(process().m);
    if (!lw->invalid) {
        lw->update = add;
    } else {
        lw->update.left = std::min(lw->update.left, add.left);
        lw->update.top = std::min(lw->update.top, add.top);
        lw->update.right = std::max(lw->update.right, add.right);
        lw->update.bottom = std::max(lw->update.bottom, add.bottom);
    }
    lw->invalid = true;
    return TRUE;
}

// The whole update region is cleared whatever rectangle is given.
BOOL ValidateRect(HWND hwnd, const RECT*) {
    auto lw = localWindow(hwnd);
    if (!lw) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> hold(process().m);
    lw->invalid = false;
    lw->update = RECT{};
    return TRUE;
}

// Returns whether anything is invalid; when nothing is, the rectangle is empty.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    auto lw = localWindow(hwnd);
    if (!lw) return FALSE;
    std::lock_guard<std::recursive_mutex> hold(process().m);
    if (rect) *rect = lw->invalid ? lw->update : RECT{};
    return lw->invalid ? TRUE : FALSE;
}

// WM_PAINT is sent synchronously, and only when the window is invalid and visible along its whole
// parent chain. DefWindowProc's WM_PAINT then validates it.
BOOL UpdateWindow(HWND hwnd) {
    auto lw = localWindow(hwnd);
    if (!lw) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (lw->invalid && IsWindowVisible(hwnd)) SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}
