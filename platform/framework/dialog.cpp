// The dialog manager: templates as module resources, creation of a dialog
// and its controls, the dialog class's procedure, modal loops, keyboard.
#include "platform/framework/dialog.h"
#include "platform/framework/paint.h"

#include <map>
#include <mutex>

#include "platform/base/lasterror.h"

#include "platform/framework/control_state.h"
#include "platform/framework/script.h"

namespace framework {

namespace {

// The system-command id of Close. DefDlgProcA masks the low four bits of wParam before comparing
// with it.
constexpr UINT SC_CLOSE_ = 0xF060;

// A dialog's record lives in dialogs() from creation until WM_NCDESTROY. EndDialog sets ended and
// result, and the modal loop reads them.
struct DialogState {
    DLGPROC proc = nullptr;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
};

// Guards both the dialog map and the template map.
std::mutex g_mutex;
std::map<HWND, DialogState>& dialogs() {
    static std::map<HWND, DialogState> m;
    return m;
}
std::map<std::pair<HINSTANCE, int>, DialogTemplate>& templates() {
    static std::map<std::pair<HINSTANCE, int>, DialogTemplate> m;
    return m;
}

// Answers a pointer into the map. std::map entries do not move when others are added or erased, so
// it stays valid until this dialog's own entry is erased.
DialogState* dialogState(HWND h) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = dialogs().find(h);
    return it == dialogs().end() ? nullptr : &it->second;
}

// Messages whose answer is the procedure's return value itself instead of DWLP_MSGRESULT.
bool returnsDirectly(UINT m) {
    return m == WM_INITDIALOG || (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) || m == 0x0039 /*WM_COMPAREITEM*/ ||
           m == 0x002E /*WM_VKEYTOITEM*/ || m == 0x002F /*WM_CHARTOITEM*/ || m == WM_QUERYDRAGICON;
}

// DWLP_MSGRESULT is reset to 0 before each call, so a procedure that returns nonzero without
// setting it answers 0. A zero return means the message was not handled and falls through to
// DefDlgProcA.
LRESULT dialogWndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    DialogState* s = dialogState(h);
    DLGPROC proc = s ? s->proc : nullptr;
    if (proc) {
        SetWindowLongPtrA(h, DWLP_MSGRESULT, 0);
        INT_PTR r = proc(h, m, w, l);
        // The entry goes once the procedure has seen WM_NCDESTROY. DefDlgProcA also erases it, and
        // erasing a missing key does nothing.
        if (m == WM_NCDESTROY) {
            std::lock_guard<std::mutex> lock(g_mutex);
            dialogs().erase(h);
        }
        if (r) return returnsDirectly(m) ? r : GetWindowLongPtrA(h, DWLP_MSGRESULT);
    }
    return DefDlgProcA(h, m, w, l);
}

// Uses the same filter as GetNextDlgTabItem: the first child in z-order that is a visible, enabled
// tab stop.
HWND firstTabStop(HWND dialog) {
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        DWORD style = static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE));
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return c;
    }
    return 0;
}

// Climbs while the window is a child, at most 64 steps, so a page reaches the dialog that holds
// it. A top-level window answers itself.
HWND topDialog(HWND h) {
    HWND top = h;
    for (int depth = 0; depth < 64 && (GetWindowLongA(top, GWL_STYLE) & WS_CHILD); ++depth) {
        HWND p = GetParent(top);
        if (!p) break;
        top = p;
    }
    return top;
}

HWND create(HINSTANCE module, const DialogTemplate* t, int templateId, HWND parent, DLGPROC proc, LPARAM param,
            bool forceHidden) {
    if (!t) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    InitCommonControls();
    std::string cls = t->className.empty() ? "#32770" : t->className;
    // WS_VISIBLE is stripped so the controls and WM_INITDIALOG come before the dialog appears. The
    // template's own style decides the final ShowWindow.
    DWORD style = t->style & ~WS_VISIBLE;
    HWND dlg = CreateWindowExA(t->exStyle, cls.c_str(), t->caption.c_str(), style, dluToPixelsX(t->x),
                               dluToPixelsY(t->y), dluToPixelsX(t->cx), dluToPixelsY(t->cy), parent, 0, module,
                               nullptr);
    if (!dlg) return 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The procedure is recorded before the controls are made, so their creation messages and
        // WM_INITDIALOG reach it. Messages sent during the dialog's own CreateWindowExA find no
        // record and go to DefDlgProcA.
        dialogs()[dlg].proc = proc;
    }
    // The property is 0 for indirect templates.
    SetPropA(dlg, "framework.template", static_cast<HANDLE>(templateId));
    for (const DialogItem& item : t->items) {
        DWORD cs = item.style | WS_CHILD | (item.hidden ? 0 : WS_VISIBLE);
        HWND c = CreateWindowExA(item.exStyle, item.className.c_str(), item.text.c_str(), cs, dluToPixelsX(item.x),
                                 dluToPixelsY(item.y), dluToPixelsX(item.cx), dluToPixelsY(item.cy), dlg,
                                 static_cast<HMENU>(static_cast<WORD>(item.id)), module, nullptr);
        if (!c) {
            // A single control that cannot be created destroys the half-built dialog and fails it.
            DestroyWindow(dlg);
            return 0;
        }
    }
    HWND focus = firstTabStop(dlg);
    // wParam proposes the first tab stop for focus, and a nonzero answer accepts it. The procedure
    // may destroy the dialog here, hence the IsWindow check.
    LRESULT r = SendMessageA(dlg, WM_INITDIALOG, static_cast<WPARAM>(focus), param);
    if (!IsWindow(dlg)) return 0;
    // Child dialogs such as pages never take focus at creation.
    if (r && focus && !(style & WS_CHILD)) SetFocus(focus);
    if ((t->style & WS_VISIBLE) && !forceHidden) ShowWindow(dlg, SW_SHOW);
    return dlg;
}

// An integer resource name gives its number; a string name gives 0.
int templateIdOf(LPCSTR name) { return IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : 0; }

}  // namespace

// Fixed base units: 1.5 pixels per horizontal unit and 1.625 per vertical unit, rounded half away
// from zero. For example, x 5 becomes (30+2)/4 = 8, and y 10 becomes (130+4)/8 = 16.
int dluToPixelsX(int units) { return (units * 6 + (units >= 0 ? 2 : -2)) / 4; }
int dluToPixelsY(int units) { return (units * 13 + (units >= 0 ? 4 : -4)) / 8; }

// Registering the same module and id again replaces the earlier template.
void registerDialog(HINSTANCE module, int id, const DialogTemplate& t) {
    std::lock_guard<std::mutex> lock(g_mutex);
    templates()[{module, id}] = t;
}

const DialogTemplate* findDialog(HINSTANCE module, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;  // templates are kept by id
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = templates().find({module, templateIdOf(name)});
    return it == templates().end() ? nullptr : &it->second;
}

// Copies under the lock, ordered by module and then by id.
std::vector<RegisteredDialog> registeredDialogs() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<RegisteredDialog> out;
    for (const auto& [key, t] : templates()) out.push_back({key.first, key.second, t});
    return out;
}

void registerDialogClass() {
    WNDCLASSEXA probe{};
    // Registers at most once per process. DLGWINDOWEXTRA reserves the window bytes that hold
    // DWLP_MSGRESULT.
    if (GetClassInfoExA(0, "#32770", &probe)) return;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = dialogWndProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = "#32770";
    RegisterClassExA(&wc);
}

bool isModalRunning(HWND dialog) {
    DialogState* s = dialogState(dialog);
    return s && s->modal && !s->ended;
}

bool dialogEnded(HWND dialog, INT_PTR* result) {
    DialogState* s = dialogState(dialog);
    if (!s || !s->ended) return false;
    if (result) *result = s->result;
    return true;
}

}  // namespace framework

using namespace framework;

HWND CreateDialogIndirectParamA(HINSTANCE module, const DialogTemplate* t, HWND parent, DLGPROC proc, LPARAM param) {
    return create(module, t, 0, parent, proc, param, false);
}

HWND CreateDialogParamA(HINSTANCE module, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    const DialogTemplate* t = findDialog(module, name);
    if (!t) {
        SetLastError(1814 /* ERROR_RESOURCE_NAME_NOT_FOUND */);
        return 0;
    }
    DialogTemplate copy = *t;
    return create(module, &copy, templateIdOf(name), parent, proc, param, false);
}

namespace {

// The copy drops WS_CHILD, so a modal dialog is always top-level. It is created hidden and shown
// only if WM_INITDIALOG did not already end it. The owner is disabled for the loop and enabled
// again only if it was enabled before. The cancel callback ends the loop with IDCANCEL.
INT_PTR runModal(HINSTANCE module, const DialogTemplate* t, int templateId, HWND owner, DLGPROC proc, LPARAM param) {
    if (!t) {
        SetLastError(1814);
        return -1;
    }
    DialogTemplate copy = *t;
    copy.style &= ~WS_CHILD;
    HWND dlg = create(module, &copy, templateId, owner, proc, param, true);
    if (!dlg) return -1;
    if (DialogState* s = dialogState(dlg)) s->modal = true;
    bool ownerEnabled = owner && IsWindowEnabled(owner);
    if (ownerEnabled) EnableWindow(owner, FALSE);
    INT_PTR result = 0;
    if (DialogState* s = dialogState(dlg); s && !s->ended) ShowWindow(dlg, SW_SHOW);
    Modal m;
    m.kind = ModalKind::Dialog;
    m.window = dlg;
    m.owner = owner;
    m.templateId = templateId;
    m.caption = copy.caption;
    bool finished = runModalLoop(
        m,
        [dlg] {
            DialogState* s = dialogState(dlg);
            return !s || s->ended;
        },
        [dlg] { EndDialog(dlg, IDCANCEL); });
    // If the loop did not finish, or the dialog's record is already gone, the answer is 0;
    // EndDialog's result is used otherwise.
    if (DialogState* s = dialogState(dlg)) result = finished ? s->result : 0;
    if (ownerEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    // Ending only marks the record, so the dialog is destroyed here, after the loop.
    if (IsWindow(dlg)) DestroyWindow(dlg);
    return result;
}

}  // namespace

INT_PTR DialogBoxIndirectParamA(HINSTANCE module, const DialogTemplate* t, HWND owner, DLGPROC proc, LPARAM param) {
    return runModal(module, t, 0, owner, proc, param);
}

INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    return runModal(module, findDialog(module, name), templateIdOf(name), owner, proc, param);
}

// Only marks the dialog ended and keeps the result; it destroys nothing. For a modeless dialog
// only dialogEnded reads these.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* s = dialogState(dialog);
    if (!s) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    s->ended = true;
    s->result = result;
    return TRUE;
}

LRESULT DefDlgProcA(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_CLOSE:
        // A close becomes a Cancel click. lParam is 0 when there is no IDCANCEL control.
        SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), static_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
        return 0;
    case WM_SYSCOMMAND:
        if ((w & 0xFFF0) == SC_CLOSE_) {
            SendMessageA(h, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case DM_GETDEFID:
        // Answers the first Button child in z-order whose type is BS_DEFPUSHBUTTON, with its id in
        // the low word and DC_HASDEFID in the high word. It answers 0 when there is none.
        for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            char cls[16];
            if (GetClassNameA(c, cls, sizeof cls) > 0 && std::string(cls) == "Button" &&
                (static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE)) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                return static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(GetDlgCtrlID(c)), DC_HASDEFID));
        }
        return 0;
    // TRUE lets create give focus to the first tab stop.
    case WM_INITDIALOG: return TRUE;
    case WM_QUERYDRAGICON: {
        // The class icon, else the stock application icon.
        char cls[64] = "";
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        if (GetClassNameA(h, cls, sizeof cls) > 0 && GetClassInfoExA(0, cls, &wc) && wc.hIcon)
            return static_cast<LRESULT>(wc.hIcon);
        return static_cast<LRESULT>(LoadIconA(0, MAKEINTRESOURCEA(IDI_APPLICATION)));
    }
    case WM_PAINT: {
        // The default painting begins and ends a paint, as the platform's
        // does: an invalid dialog is erased here, so whatever its program
        // draws after the default (through GetDC) stays over the background.
        PAINTSTRUCT ps;
        if (paint::BeginPaint(h, &ps)) paint::EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // The dialog's own colour message picks the brush; the face colour without one.
        auto brush = static_cast<HBRUSH>(SendMessageA(h, WM_CTLCOLORDLG, w, static_cast<LPARAM>(h)));
        // A system colour index plus one stands for that colour's brush.
        if (!brush) brush = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
        RECT client{};
        GetClientRect(h, &client);
        paint::FillRect(static_cast<HDC>(w), &client, brush);
        return 1;
    }
    case WM_NCDESTROY: {
        std::lock_guard<std::mutex> lock(g_mutex);
        // This also clears records of dialogs whose messages reach the default procedure directly.
        dialogs().erase(h);
        break;
    }
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

// Acts only on WM_KEYDOWN sent to the dialog or one of its descendants. Enter, Escape and Ctrl
// keys go to the top dialog, so they work from inside a page.
BOOL IsDialogMessageA(HWND dialog, MSG* msg) {
    if (!msg || !dialog || !IsWindow(dialog)) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    if (msg->message != WM_KEYDOWN) return FALSE;
    HWND top = topDialog(dialog);
    if (msg->wParam == VK_RETURN) {
        LRESULT def = SendMessageA(top, DM_GETDEFID, 0, 0);
        // Falls back to IDOK without a default button. A disabled button swallows Enter. A missing
        // button still sends WM_COMMAND, with lParam 0.
        WORD id = HIWORD(static_cast<uintptr_t>(def)) == DC_HASDEFID ? LOWORD(static_cast<uintptr_t>(def)) : IDOK;
        HWND button = GetDlgItem(top, id);
        if (button && !IsWindowEnabled(button)) return TRUE;
        SendMessageA(top, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), static_cast<LPARAM>(button));
        return TRUE;
    }
    if (msg->wParam == VK_ESCAPE) {
        SendMessageA(top, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     static_cast<LPARAM>(GetDlgItem(top, IDCANCEL)));
        return TRUE;
    }
    // A negative state means the high bit is set, so the key is held.
    bool control = GetKeyState(static_cast<int>(VK_CONTROL)) < 0;
    if (control && (msg->wParam == VK_TAB || msg->wParam == VK_NEXT || msg->wParam == VK_PRIOR)) {
        // Ctrl+Tab and Ctrl+Page Down step the tabs of the top dialog (a property sheet's).
        bool back = msg->wParam == VK_PRIOR || (msg->wParam == VK_TAB && GetKeyState(static_cast<int>(VK_SHIFT)) < 0);
        for (HWND c = GetWindow(top, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            char cls[32] = "";
            if (GetClassNameA(c, cls, sizeof cls) > 0 && std::string(cls) == "SysTabControl32") {
                SendMessageA(c, framework::detail::kStepTab, back ? FALSE : TRUE, 0);
                return TRUE;
            }
        }
        return FALSE;
    }
    if (msg->wParam == VK_TAB) {
        // Moves to the next tab stop of the dialog itself, wrapping after the last one.
        HWND next = GetNextDlgTabItem(dialog, GetFocus(), FALSE);
        if (next) SetFocus(next);
        return TRUE;
    }
    return FALSE;
}

// Uses the same fixed units as creation, whatever the dialog.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
    if (!rect || !IsWindow(dialog)) return FALSE;
    rect->left = dluToPixelsX(rect->left);
    rect->right = dluToPixelsX(rect->right);
    rect->top = dluToPixelsY(rect->top);
    rect->bottom = dluToPixelsY(rect->bottom);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> stops;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        DWORD style = static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE));
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) stops.push_back(c);
    }
    if (stops.empty()) return 0;
    size_t n = stops.size(), at = n;
    for (size_t i = 0; i < n; ++i)
        if (stops[i] == control) at = i;
    // A control that is not a stop starts from the ends: the first stop going forward, the last
    // going back. Stepping wraps: with 3 stops at index 0, previous gives (0+2)%3 = 2.
    if (at == n) return previous ? stops.back() : stops.front();
    return previous ? stops[(at + n - 1) % n] : stops[(at + 1) % n];
}
