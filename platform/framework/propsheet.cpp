// Property sheets over the dialog manager.
#include "platform/framework/propsheet.h"

#include <map>
#include <memory>
#include <vector>

#include "platform/framework/control_state.h"
#include "platform/framework/script.h"
#include "platform/framework/shell.h"
#include "platform/framework/tab.h"

namespace {

// Per-sheet state lives on runPropertySheet's stack and is reachable from the frame's dialog
// procedure through sheets(). made[i] is parallel to pages[i] and stays 0 until page i is created.
// current is -1 until the first page is selected. ended and result are set by OK and Cancel and
// read when the modal loop ends.
struct Sheet {
    std::vector<framework::SheetPage> pages;
    std::vector<HWND> made;
    int current = -1;
    bool ended = false;
    INT_PTR result = 0;
    HWND frame = 0;
    HWND tab = 0;
};

// Where the tab control and the pages lie in the frame (dialog units).
constexpr int kMargin = 4, kTabRow = 14;

// Maps each frame to its Sheet; each entry is removed before runPropertySheet returns.
std::map<HWND, Sheet*>& sheets() {
    static std::map<HWND, Sheet*> m;
    return m;
}

Sheet* sheetOf(HWND frame) {
    auto it = sheets().find(frame);
    return it == sheets().end() ? nullptr : it->second;
}

// Sends the page a PSHNOTIFY from the frame and returns the page's answer. A nonzero answer to
// PSN_KILLACTIVE or PSN_QUERYCANCEL is a refusal. A missing or dead page answers 0.
LRESULT notify(Sheet& s, HWND page, UINT code) {
    if (!page || !IsWindow(page)) return 0;
    PSHNOTIFY n{};
    n.hdr.hwndFrom = s.frame;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = code == PSN_APPLY ? 1 : 0;  // OK rather than Apply is not told apart here
    return SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Pages are created lazily, once each. The template is copied and turned into a hidden child of
// the frame, placed at (7, 18) dialog units inside the tab control, below its tab row. select
// shows it. A null result is not cached, so a later call tries again.
HWND makePage(Sheet& s, int index) {
    if (s.made[static_cast<size_t>(index)]) return s.made[static_cast<size_t>(index)];
    const framework::SheetPage& p = s.pages[static_cast<size_t>(index)];
    if (!p.dialog) return 0;
    framework::DialogTemplate page = *p.dialog;
    page.style = (page.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE)) | WS_CHILD | DS_CONTROL;
    page.x = kMargin + 3;
    page.y = kMargin + kTabRow;
    HWND h = CreateDialogIndirectParamA(p.module, &page, s.frame, p.proc, p.initParam);
    s.made[static_cast<size_t>(index)] = h;
    return h;
}

// Selecting the current index succeeds with no messages. The old page may veto with
// PSN_KILLACTIVE. The new page is created before the old one is hidden, so a failed creation
// leaves the old page showing. The tab is kept in step, and PSN_SETACTIVE comes before the page is
// shown.
bool select(Sheet& s, int index) {
    if (index < 0 || static_cast<size_t>(index) >= s.pages.size()) return false;
    if (index == s.current) return true;
    HWND old = s.current >= 0 ? s.made[static_cast<size_t>(s.current)] : 0;
    if (old && notify(s, old, PSN_KILLACTIVE)) return false;
    HWND next = makePage(s, index);
    if (!next) return false;
    if (old) ShowWindow(old, SW_HIDE);
    s.current = index;
    if (s.tab) SendMessageA(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    notify(s, next, PSN_SETACTIVE);
    ShowWindow(next, SW_SHOW);
    return true;
}

HWND currentPage(const Sheet& s) { return s.current >= 0 ? s.made[static_cast<size_t>(s.current)] : 0; }

// Apply to every page made; false when a page keeps the sheet open.
bool apply(Sheet& s) {
    // The current page may first refuse to be left. After that, every created page gets PSN_APPLY
    // in index order; pages not yet created get nothing. PSNRET_INVALID switches to the failing
    // page, while PSNRET_INVALID_NOCHANGEPAGE stays on the current one.
    if (notify(s, currentPage(s), PSN_KILLACTIVE)) return false;
    for (size_t i = 0; i < s.made.size(); ++i) {
        LRESULT r = notify(s, s.made[i], PSN_APPLY);
        if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
            if (r == PSNRET_INVALID) select(s, static_cast<int>(i));
            return false;
        }
    }
    EnableWindow(GetDlgItem(s.frame, IDAPPLY), FALSE);
    return true;
}

// A nonzero answer to PSN_QUERYCANCEL keeps the sheet open. Otherwise every created page gets
// PSN_RESET and the sheet ends with result 0.
void cancel(Sheet& s) {
    if (notify(s, currentPage(s), PSN_QUERYCANCEL)) return;
    for (HWND p : s.made) notify(s, p, PSN_RESET);
    s.ended = true;
    s.result = 0;
}

// Messages that arrive before the frame is registered (during its creation) get FALSE.
INT_PTR frameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Sheet* s = sheetOf(h);
    if (!s) return FALSE;
    switch (m) {
    case WM_NOTIFY: {
        // The user chose a tab: the page behind it, unless the current page refuses to go.
        auto* hdr = reinterpret_cast<const NMHDR*>(l);
        // The tab control has already moved its selection; if the page refuses to go, the
        // selection is set back to the current page.
        if (!hdr || hdr->hwndFrom != s->tab || hdr->code != TCN_SELCHANGE) return FALSE;
        int chosen = static_cast<int>(SendMessageA(s->tab, TCM_GETCURSEL, 0, 0));
        if (!select(*s, chosen)) SendMessageA(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(s->current), 0);
        return TRUE;
    }
    case WM_COMMAND:
        // Only clicks count. OK ends the sheet with result 1 only when applying succeeds.
        if (HIWORD(w) != BN_CLICKED) return FALSE;
        switch (LOWORD(w)) {
        case IDOK:
            if (apply(*s)) {
                s->ended = true;
                s->result = 1;
            }
            return TRUE;
        case IDCANCEL: cancel(*s); return TRUE;
        case IDAPPLY: apply(*s); return TRUE;
        case IDHELP: notify(*s, currentPage(*s), PSN_HELP); return TRUE;
        default: return FALSE;
        }
    case PSM_SETCURSEL:
        // wParam is taken as the page index; success or failure is answered through
        // DWLP_MSGRESULT.
        SetWindowLongPtrA(h, DWLP_MSGRESULT, select(*s, static_cast<int>(w)) ? TRUE : FALSE);
        return TRUE;
    case PSM_CHANGED: EnableWindow(GetDlgItem(h, IDAPPLY), TRUE); return TRUE;
    case PSM_UNCHANGED: EnableWindow(GetDlgItem(h, IDAPPLY), FALSE); return TRUE;
    case PSM_GETCURRENTPAGEHWND: SetWindowLongPtrA(h, DWLP_MSGRESULT, static_cast<LONG_PTR>(currentPage(*s))); return TRUE;
    case PSM_PRESSBUTTON: {
        // The click is posted, so it is handled later by the loop rather than inside the sender's
        // call. Unknown button codes do nothing.
        int id = w == PSBTN_OK ? IDOK : w == PSBTN_CANCEL ? IDCANCEL : w == PSBTN_APPLYNOW ? IDAPPLY : w == PSBTN_HELP ? IDHELP : 0;
        if (id) PostMessageA(h, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), static_cast<LPARAM>(GetDlgItem(h, id)));
        return TRUE;
    }
    default: return FALSE;
    }
}

}  // namespace

// A page's parent is its frame, so only pages of a running sheet give a frame.
HWND framework::sheetOfPage(HWND page) {
    HWND frame = GetParent(page);
    return sheetOf(frame) ? frame : 0;
}

// The page records are copied so that each page's initialisation parameter, a pointer to its copy,
// stays valid until the sheet returns. A missing header, missing pages or a page count of 0 give
// -1. A caption given as a resource number becomes empty.
INT_PTR PropertySheetA(const PROPSHEETHEADERA* header) {
    if (!header || !header->ppsp || header->nPages == 0) return -1;
    std::vector<PROPSHEETPAGEA> records(header->ppsp, header->ppsp + header->nPages);
    framework::SheetSpec spec;
    spec.owner = header->hwndParent;
    spec.module = header->hInstance;
    spec.caption = header->pszCaption && !IS_INTRESOURCE(header->pszCaption) ? header->pszCaption : "";
    if (header->dwFlags & PSH_PROPTITLE) spec.caption += " Properties";
    spec.applyButton = !(header->dwFlags & PSH_NOAPPLYNOW);
    spec.helpButton = (header->dwFlags & PSH_HASHELP) != 0;
    spec.startPage = header->nStartPage;
    for (PROPSHEETPAGEA& p : records) {
        const framework::DialogTemplate* t =
            (p.dwFlags & PSP_DLGINDIRECT) ? reinterpret_cast<const framework::DialogTemplate*>(p.pszTemplate)
                                          : framework::findDialog(p.hInstance, p.pszTemplate);
        std::string title = (p.dwFlags & PSP_USETITLE) ? framework::pageTitleText(p.hInstance, p.pszTitle) : "";
        spec.pages.push_back({p.hInstance, t, p.pfnDlgProc, reinterpret_cast<LPARAM>(&p), title});
    }
    return framework::runPropertySheet(spec);
}

namespace framework {

// A resource number is loaded with LoadStringA into a 256-byte buffer; if loading fails, the
// buffer stays empty.
std::string pageTitleText(HINSTANCE module, LPCSTR title) {
    if (!title) return "";
    if (!IS_INTRESOURCE(title)) return title;
    char text[256] = "";
    LoadStringA(module, static_cast<UINT>(reinterpret_cast<uintptr_t>(title)), text, sizeof text);
    return text;
}

INT_PTR runPropertySheet(const SheetSpec& spec) {
    if (spec.pages.empty()) return -1;
    Sheet sheet;
    sheet.pages = spec.pages;
    sheet.made.assign(sheet.pages.size(), 0);

    // The frame: pages sit above the row of buttons.
    int width = 10, height = 10;
    // A page without a template fails the whole sheet with -1 before any window is made. The page
    // area is the largest page width and height, at least 10 each.
    for (const SheetPage& p : sheet.pages) {
        if (!p.dialog) return -1;
        width = std::max(width, p.dialog->cx);
        height = std::max(height, p.dialog->cy);
    }
    // The frame: the tab control round the pages, the buttons below it.
    framework::DialogTemplate frame;
    frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // Pages of at most 200 x 150 give a 206 x 167 tab control, buttons at y 175, and a frame of
    // 214 x 194 (dialog units).
    int tabWidth = width + 6, tabHeight = height + kTabRow + 3;
    int buttonsTop = kMargin + tabHeight + 4;
    frame.cx = kMargin + tabWidth + kMargin;
    frame.cy = buttonsTop + 14 + 5;
    std::string caption = spec.caption;
    frame.caption = caption;
    frame.items.push_back({"SysTabControl32", "", kTabId, WS_TABSTOP, 0, kMargin, kMargin, tabWidth, tabHeight});
    std::vector<std::pair<int, const char*>> buttons{{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    if (spec.applyButton) buttons.push_back({IDAPPLY, "&Apply"});
    if (spec.helpButton) buttons.push_back({IDHELP, "Help"});
    // The buttons are right-aligned, 50 wide with a 54 step; the + 4 drops the last gap. With
    // three buttons and a width of 214, x starts at 52 and the last button ends at 210.
    int x = frame.cx - kMargin - 54 * static_cast<int>(buttons.size()) + 4;
    for (auto& [id, label] : buttons) {
        frame.items.push_back({"Button", label, id, (id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, 0, x,
                               buttonsTop, 50, 14});
        x += 54;
    }

    HWND owner = spec.owner;
    HWND h = CreateDialogIndirectParamA(spec.module, &frame, owner, frameProc, 0);
    if (!h) return -1;
    sheet.frame = h;
    sheet.tab = GetDlgItem(h, kTabId);
    for (size_t i = 0; i < sheet.pages.size(); ++i) {
        // A page without a title of its own shows its template's caption.
        std::string title = sheet.pages[i].title.empty() ? sheet.pages[i].dialog->caption : sheet.pages[i].title;
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = title.data();
        SendMessageA(sheet.tab, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    sheets()[h] = &sheet;
    // Apply stays disabled until a page sends PSM_CHANGED.
    if (HWND apply = GetDlgItem(h, IDAPPLY)) EnableWindow(apply, FALSE);
    // The owner is disabled only if it was enabled, and only then re-enabled.
    bool ownerEnabled = owner && IsWindowEnabled(owner);
    if (ownerEnabled) EnableWindow(owner, FALSE);
    // A start page out of range falls back to page 0.
    UINT start = spec.startPage < sheet.pages.size() ? spec.startPage : 0;
    // If the first page cannot be shown, everything made so far is undone.
    if (!select(sheet, static_cast<int>(start))) {
        sheets().erase(h);
        DestroyWindow(h);
        if (ownerEnabled) EnableWindow(owner, TRUE);
        return -1;
    }
    ShowWindow(h, SW_SHOW);
    framework::Modal m;
    m.kind = framework::ModalKind::Dialog;
    m.window = h;
    m.owner = owner;
    m.caption = caption;
    // The loop runs until the sheet ends or its frame is gone. The second function, when the loop
    // calls it, cancels; if a page refuses, the sheet is ended anyway with result 0.
    bool finished = framework::runModalLoop(
        m, [&] { return sheet.ended || !IsWindow(h); },
        [&] {
            cancel(sheet);
            if (!sheet.ended) {  // a page refused: the sheet still closes, never blocking a test
                sheet.ended = true;
                sheet.result = 0;
            }
        });
    // 1 after OK, 0 otherwise.
    INT_PTR result = finished ? sheet.result : 0;
    if (ownerEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (IsWindow(h)) DestroyWindow(h);
    // Erased after the frame is destroyed, before the Sheet goes out of scope.
    sheets().erase(h);
    return result;
}

}  // namespace framework
