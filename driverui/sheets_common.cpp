/*
 * Gives the property-sheet pages their shared services. A page finds its SheetState through the
 * dialog's user word, set from its page record's lParam at WM_INITDIALOG and checked by
 * SheetStateValid on every read. The summary list is built once per page with fifteen labelled
 * rows and refilled from the working record after each change. Control help subclasses each
 * control in a page's table: the hover procedure reports the pointer to the page, which shows that
 * control's description and picture, while F1 and the context menu open its popup topic from the
 * driver's help file.
 */
#include "driverui/sheets_common.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "driverui/paper.h"
#include "driverui/resources.h"
#include "driverui/sheet_ids.h"
#include "driverui/sheet_rules.h"
#include "driverui/sheets_pictures.h"
#include "platform/base/machine.h"
#include "platform/framework/compstui.h"
#include "platform/framework/listview.h"
#include "platform/framework/propsheet.h"
#include "platform/framework/shell.h"

// A page not yet initialised, or whose user word holds no live state, gets null, and its procedure
// then leaves the message to the dialog manager.
SheetState* pageState(HWND page) {
    auto* s = reinterpret_cast<SheetState*>(GetWindowLongPtrA(page, DWLP_USER));
    return SheetStateValid(s) ? s : nullptr;
}

// At WM_INITDIALOG initParam is the PROPSHEETPAGEW the page was created from, whose lParam is the
// SheetState the sheet procedure put there; a null record stores 0, which pageState later reads as
// no state.
void attachPageState(HWND page, LPARAM initParam) {
    auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(initParam);
    SetWindowLongPtrA(page, DWLP_USER, record ? record->lParam : 0);
}

std::string resourceText(UINT id) {
    char buffer[512] = {};
    int n = LoadResourceStringA(id, buffer, sizeof buffer);
    // A failed load (a count of zero or less) gives an empty string.
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

void applyPage(SheetState* s, HWND page) {
    if (!s) return;
    // Changed first, so the sheet's result reason stores the record at once
    // (the Apply button keeps the sheet open).
    s->changed = TRUE;
    if (s->comPropSheet) s->comPropSheet(s->comSheet, CPSFUNC_SET_RESULT, LPARAM(page), CPSUI_OK);
}

// PSM_CHANGED goes to the sheet frame, which enables its Apply button for this page.
void pageChanged(HWND page) { SendMessageA(framework::sheetOfPage(page), PSM_CHANGED, WPARAM(page), 0); }

void applyPermission(SheetState* s, HWND page, bool firstPage) {
    // A nonzero permission leaves the page alone. This runs on each activation, after the page's
    // own reload, so controls a reload enabled again are disabled again.
    if (!s || s->permission) return;
    EnumChildWindows(
        page,
        [](HWND child, LPARAM) -> BOOL {
            EnableWindow(child, FALSE);
            return TRUE;
        },
        0);
    // OK belongs to the sheet frame, not to the page, so it is looked up there; only the first
    // page's activation disables it.
    if (firstPage) EnableWindow(GetDlgItem(framework::sheetOfPage(page), IDOK), FALSE);
}

INT_PTR answer(HWND page, LONG_PTR result) {
    // A dialog procedure's return value only says the message was handled; a notification's answer
    // has to sit in DWLP_MSGRESULT, e.g. PSNRET_NOERROR for PSN_APPLY.
    SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
    return TRUE;
}

std::string sheetHelpFile() { return machine::driverDirectory() + "\\2\\KT38NTUI.HLP"; }

void sheetHelp(HWND page, DWORD context) {
    std::string file = sheetHelpFile();
    WinHelpA(page, file.c_str(), HELP_CONTEXT, context);
}

namespace {

// Labels in row order: list row n shows this label beside summaryValue(n).
constexpr UINT kSummaryLabels[15] = {1095, 1096, 1098, 1099, 1100, 1101, 1102, 1103,
                                     1104, 1105, 1106, 1122, 1123, 1130, 1125};

std::string onOff(bool on) { return resourceText(on ? 1113 : 1114); }

// Each row reads one field of the record, and out-of-range values fall back: dmMediaType 9 shows
// the name of media 1, a print mode outside 1 to 5 shows an empty cell, and a colour matching or
// halftone value not listed shows the last choice of its row.
std::string summaryValue(int row, const DriverDevmode& d) {
    const DEVMODEW& dm = d.dm;
    switch (row) {
    case 0: return resourceText(PaperFormats[GetPaperIndex(dm.dmPaperSize)].nameId);
    case 1: {
        DWORD media = dm.dmMediaType >= 1 && dm.dmMediaType <= 6 ? dm.dmMediaType : 1;
        return resourceText(kMediaNameIds[media - 1]);
    }
    case 2: {
        constexpr UINT modes[5] = {1107, 1108, 1109, 1110, 1133};
        return d.dmPrintMode >= 1 && d.dmPrintMode <= 5 ? resourceText(modes[d.dmPrintMode - 1]) : "";
    }
    case 3: return resourceText(dm.dmOrientation == 2 ? 1111 : 1112);
    case 4: return std::to_string(dm.dmCopies);
    case 5: return onOff(dm.dmCollate == 1);
    case 6: return resourceText(dm.dmColor == 1 ? 1115 : 1116);
    case 7: return resourceText(d.dmColorMatching == 2 ? 1117 : d.dmColorMatching == 1 ? 1118 : 1134);
    case 8: return resourceText(d.dmHalftoneMode == 3 ? 1121 : d.dmHalftoneMode == 4 ? 1120 : 1119);
    case 9: return std::to_string(int(d.dmBrightness));
    case 10: return std::to_string(int(d.dmContrast));
    case 11: return onOff(d.dmPageParam != 0);
    case 12: return onOff(d.dmDuplexSheet != 0);
    case 13: return onOff(d.dmReverseOrder != 0);
    case 14: return resourceText(dm.dmDuplex == 2 ? 1127 : dm.dmDuplex == 3 ? 1128 : 1126);
    }
    return "";
}

}  // namespace

// The labels' column is 95 pixels wide; items are inserted with their label only, and their value
// cells stay empty until fillSummary.
void initSummary(HWND list) {
    std::string h1 = resourceText(1093), h2 = resourceText(1094);
    LVCOLUMNA c{};
    c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    c.cx = 95;
    c.pszText = h1.data();
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, LPARAM(&c));
    // The values' column is 172 pixels wide at least, and reaches the
    // list's right edge: no empty header is left beside it.
    RECT client{};
    GetClientRect(list, &client);
    // A client width of 300 gives 205; a width of 200 gives 105, which is raised to 172.
    c.cx = std::max(172, int(client.right - client.left) - 95);
    c.pszText = h2.data();
    c.iSubItem = 1;
    SendMessageA(list, LVM_INSERTCOLUMNA, 1, LPARAM(&c));
    for (int row = 0; row < 15; ++row) {
        std::string label = resourceText(kSummaryLabels[row]);
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = label.data();
        SendMessageA(list, LVM_INSERTITEMA, 0, LPARAM(&item));
    }
}

// Rows are addressed by index, so initSummary must already have inserted all fifteen.
void fillSummary(HWND list, const DriverDevmode& dm) {
    for (int row = 0; row < 15; ++row) {
        std::string value = summaryValue(row, dm);
        LVITEMA item{};
        item.iSubItem = 1;
        item.pszText = value.data();
        SendMessageA(list, LVM_SETITEMTEXTA, WPARAM(row), LPARAM(&item));
    }
}

// ---- control help ----------------------------------------------------------

namespace {

// One lock guards the map of original window procedures, which every subclassed control's messages
// and installControlHelp reach.
std::mutex g_hoverLock;
std::map<HWND, WNDPROC>& hoverProcs() {
    static std::map<HWND, WNDPROC> m;
    return m;
}

// The previous procedure is read before a WM_NCDESTROY erases the entry, so the control's last
// message still reaches its own procedure. WM_SETCURSOR's wParam is the window under the pointer,
// and only when that is this control itself is its id sent to the page.
LRESULT hoverProc(HWND control, UINT message, WPARAM w, LPARAM l) {
    WNDPROC previous = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_hoverLock);
        auto it = hoverProcs().find(control);
        if (it != hoverProcs().end()) previous = it->second;
        if (message == WM_NCDESTROY) hoverProcs().erase(control);
    }
    if (message == WM_SETCURSOR && HWND(w) == control)
        SendMessageA(GetParent(control), WM_KT38_POINTER_OVER, WPARAM(GetDlgCtrlID(control)), 0);
    return previous ? CallWindowProcA(previous, control, message, w, l) : DefWindowProcA(control, message, w, l);
}

const ControlHelp* findHelp(int id, const PageHelp& help) {
    for (size_t i = 0; i < help.count; ++i)
        if (help.controls[i].id == id) return &help.controls[i];
    return nullptr;
}

}  // namespace

void installControlHelp(HWND page, const PageHelp& help) {
    for (size_t i = 0; i < help.count; ++i) {
        HWND control = GetDlgItem(page, help.controls[i].id);
        if (!control) continue;
        std::lock_guard<std::mutex> hold(g_hoverLock);
        // A control already in the map is skipped: subclassing it twice would record hoverProc as
        // its own previous procedure and make it call itself.
        if (hoverProcs().count(control)) continue;
        auto previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hoverProc)));
        hoverProcs()[control] = previous;
    }
}

void showDescription(HWND page, int id, const PageHelp& help) {
    const ControlHelp* h = findHelp(id, help);
    // An id missing from the table leaves the text and the picture as they were.
    if (!h) return;
    SetDlgItemTextA(page, IDC_DESCRIPTION, resourceText(h->description).c_str());
    showPicture(GetDlgItem(page, IDC_PICTURE), h->bitmap);
}

namespace {

// The platform's help calls take a list of (control, topic) pairs ending with a 0 id.
void popupHelp(HWND control, UINT command, const ControlHelp& h) {
    const DWORD pairs[4] = {DWORD(h.id), h.popup, 0, 0};
    std::string file = sheetHelpFile();
    WinHelpA(control, file.c_str(), command, reinterpret_cast<ULONG_PTR>(pairs));
}

}  // namespace

bool controlHelp(HWND page, const HELPINFO* info, const PageHelp& help) {
    // Only help asked for a window counts. The handle must be the page's own control of that id,
    // so a control with the same id elsewhere, or a table entry with popup 0, falls back to the
    // default handling.
    if (!info || info->iContextType != HELPINFO_WINDOW) return false;
    const ControlHelp* h = findHelp(info->iCtrlId, help);
    HWND control = HWND(info->hItemHandle);
    if (!h || !h->popup || GetDlgItem(page, h->id) != control) return false;
    popupHelp(control, HELP_WM_HELP, *h);
    return true;
}

bool contextHelp(HWND page, HWND control, const PageHelp& help) {
    const ControlHelp* h = findHelp(GetDlgCtrlID(control), help);
    // The clicked control must be in the table with a popup topic and be a direct child of this
    // page.
    if (!h || !h->popup || GetParent(control) != page) return false;
    popupHelp(control, HELP_CONTEXTMENU, *h);
    return true;
}
