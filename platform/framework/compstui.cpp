// The common property-sheet interface over the framework's sheets.
#include "platform/framework/compstui.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/wstr.h"

namespace {

// One running sheet: the caller's sheet procedure, the info block handed to it, and owned copies
// of the pages it added.
struct Context {
    PFNPROPSHEETUI proc = nullptr;
    PROPSHEETUI_INFO info{};
    std::vector<std::unique_ptr<PROPSHEETPAGEW>> pages;
};

std::mutex g_mutex;
// Maps each live sheet handle to its Context, which is a local of CommonPropertySheetUIW. The
// entry is erased before that function returns, so a stale handle finds nothing.
std::map<HANDLE, Context*>& contexts() {
    static std::map<HANDLE, Context*> m;
    return m;
}
// Each sheet takes the next handle from this counter while holding g_mutex.
HANDLE g_next = 0x6C000000;
// -1 means no failure is armed; failPageAddAfter sets it.
int g_failAfter = -1;

Context* find(HANDLE h) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = contexts().find(h);
    return it == contexts().end() ? nullptr : it->second;
}

LONG_PTR comPropSheet(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
    Context* c = find(sheet);
    // An unknown handle answers 0 to every function.
    if (!c) return 0;
    switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
        auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam1);
        // A page without a dialog procedure is refused with 0.
        if (!page || !page->pfnDlgProc) return 0;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            // When the count reaches 0, this addition fails and the switch disarms itself; a
            // positive count only counts down. With n = 1, the first addition succeeds and the
            // second fails.
            if (g_failAfter == 0) {
                g_failAfter = -1;
                return 0;
            }
            if (g_failAfter > 0) --g_failAfter;
        }
        // The record is copied, so the caller's PROPSHEETPAGEW may be a temporary; the address of
        // this copy is what the page later receives.
        c->pages.push_back(std::make_unique<PROPSHEETPAGEW>(*page));
        // Handles are 1-based positions, so the first page is 1 and 0 stays the failure answer.
        return static_cast<LONG_PTR>(c->pages.size());  // the page's handle
    }
    case CPSFUNC_GET_PAGECOUNT: return static_cast<LONG_PTR>(c->pages.size());
    case CPSFUNC_SET_RESULT: {
        // lParam1 is passed on as hSetResult and lParam2 as Result. Reason stays at SET_RESULT
        // after the call.
        SETRESULT_INFO r{sizeof(SETRESULT_INFO), 0, static_cast<HANDLE>(lParam1), lParam2};
        c->info.Reason = PROPSHEETUI_REASON_SET_RESULT;
        c->proc(&c->info, reinterpret_cast<LPARAM>(&r));
        return 1;
    }
    default: return 0;
    }
}

}  // namespace

void framework::failPageAddAfter(int n) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_failAfter = n;
}

LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI sheetProc, LPARAM lParam, DWORD* result) {
    if (!sheetProc) return ERR_CPSUI_GETLASTERROR;
    Context c;
    c.proc = sheetProc;
    HANDLE handle;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handle = g_next++;
        contexts()[handle] = &c;
    }
    c.info.cbSize = sizeof(PROPSHEETUI_INFO);
    c.info.Version = 0x0100;
    c.info.hComPropSheet = handle;
    c.info.pfnComPropSheet = comPropSheet;
    c.info.lParamInit = lParam;
    c.info.Reason = PROPSHEETUI_REASON_INIT;

    LONG answer = ERR_CPSUI_GETLASTERROR;
    // Only an answer above zero counts as success, both for INIT and for the header. A sheet that
    // added no page fails too.
    bool ok = sheetProc(&c.info, lParam) > 0;
    PROPSHEETUI_INFO_HEADER header{};
    if (ok) {
        header.cbSize = sizeof header;
        header.hWndParent = owner;
        c.info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
        ok = sheetProc(&c.info, reinterpret_cast<LPARAM>(&header)) > 0 && !c.pages.empty();
    }
    INT_PTR sheetResult = 0;
    if (ok) {
        framework::SheetSpec spec;
        spec.owner = header.hWndParent ? header.hWndParent : owner;
        spec.module = header.hInst;
        spec.caption = header.pTitle ? toUtf8(header.pTitle) : "";
        if (header.Flags & PSUIHDRF_PROPTITLE) spec.caption += " Properties";
        spec.applyButton = !(header.Flags & PSUIHDRF_NOAPPLYNOW);
        spec.helpButton = true;
        for (auto& p : c.pages) {
            // Only the low 16 bits of pszTemplate are used, as the dialog's id.
            int id = static_cast<int>(reinterpret_cast<uintptr_t>(p->pszTemplate) & 0xFFFF);
            std::string title;
            if ((p->dwFlags & PSP_USETITLE) && p->pszTitle)
                title = IS_INTRESOURCE(reinterpret_cast<LPCSTR>(p->pszTitle))
                            ? framework::pageTitleText(p->hInstance, reinterpret_cast<LPCSTR>(p->pszTitle))
                            : toUtf8(p->pszTitle);
            // Each page's lParam is the address of its copied PROPSHEETPAGEW record.
            spec.pages.push_back({p->hInstance, framework::findDialog(p->hInstance, MAKEINTRESOURCEA(id)), p->pfnDlgProc,
                                  reinterpret_cast<LPARAM>(p.get()), title});
        }
        sheetResult = framework::runPropertySheet(spec);
        // A negative sheet result counts as failure and keeps the answer at -1; a positive result
        // means OK, and zero means Cancel.
        ok = sheetResult >= 0;
        if (ok) answer = sheetResult > 0 ? CPSUI_OK : CPSUI_CANCEL;
    }
    c.info.Reason = PROPSHEETUI_REASON_DESTROY;
    // DESTROY is sent whether or not the sheet ran, with TRUE only after OK.
    sheetProc(&c.info, sheetResult > 0 ? TRUE : FALSE);
    if (result) *result = static_cast<DWORD>(c.info.Result);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        contexts().erase(handle);
    }
    return answer;
}
