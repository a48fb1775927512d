// The printer sheet (one page, nothing to change on it) and
// PrinterProperties, which shows it.
#include <string>

#include "driverui/exports.h"
#include "driverui/library.h"
#include "driverui/printer_devmode.h"
#include "driverui/printer_info.h"
#include "driverui/resources.h"
#include "driverui/sheet_ids.h"
#include "driverui/sheets.h"
#include "driverui/sheets_common.h"
#include "platform/base/debug.h"
#include "platform/base/wstr.h"
#include "platform/framework/compstui.h"
#include "platform/framework/propsheet.h"
#include "platform/registry/regtypes.h"

namespace {

// The page has nothing to load; TRUE at WM_INITDIALOG lets the dialog manager set the first focus.
INT_PTR printerPage(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

SheetState* sheetState(const PROPSHEETUI_INFO* info) {
    auto* s = reinterpret_cast<SheetState*>(info->UserData);
    return SheetStateValid(s) ? s : nullptr;
}

// INIT builds the state and adds the single page; the other reasons find the state through
// UserData and answer -1 when it is missing.
LONG deviceSheet(PROPSHEETUI_INFO* info, LPARAM param) {
    if (!info) return -1;
    auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit);
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
        if (!header) return -1;
        SheetState* s = FillUiData(header->hPrinter, nullptr);
        if (!s) return -1;
        if (header->Flags & DPS_NOPERMISSION) s->permission = FALSE;
        DriverDevmode stored{};
        // The printer's stored record replaces the merged one when it can be read; otherwise the
        // merged record stays.
        if (GetDeviceMode(header->hPrinter, resourceLibrary(), &stored, nullptr)) s->working = stored;
        s->comPropSheet = info->pfnComPropSheet;
        s->comSheet = info->hComPropSheet;
        info->UserData = reinterpret_cast<ULONG_PTR>(s);
        registerSheetTemplates();
        PROPSHEETPAGEW page{};
        page.dwSize = 40;
        page.dwFlags = PSP_USETITLE;
        page.hInstance = resourceLibrary();
        page.pszTemplate = MAKEINTRESOURCEW(IDD_PAGE_PRINTER);
        page.pszTitle = MAKEINTRESOURCEW(int(IDS_TITLE_PRINTER));
        page.pfnDlgProc = printerPage;
        page.lParam = reinterpret_cast<LPARAM>(s);
        LONG_PTR added = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, LPARAM(&page), 0);
        // A positive page handle counts as success (1); zero or a negative code is passed back as
        // it is.
        return added > 0 ? 1 : LONG(added);
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(param);
        if (!sheetState(info) || !h) return -1;
        // No Apply Now button: this sheet has nothing to apply.
        h->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
        h->pTitle = header ? header->pszPrinterName : nullptr;
        h->hInst = resourceLibrary();
        h->IconID = IDI_CPSUI_PRINTER;
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY: {
        SheetState* s = sheetState(info);
        if (!s) return -1;
        FreeUiData(s);
        // UserData is cleared so that any later reason finds no state and fails.
        info->UserData = 0;
        return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
        if (!sheetState(info)) return -1;
        auto* r = reinterpret_cast<const SETRESULT_INFO*>(param);
        if (r) info->Result = ULONG_PTR(r->Result);
        return 1;
    }
    default: return -1;
    }
}

}  // namespace

extern "C" LONG DrvDevicePropertySheets(void* sheetInfo, LPARAM param) {
    ensureLibraryStarted();
    OutputDebugStringA("DrvDevicePropertySheets\n");
    return deviceSheet(static_cast<PROPSHEETUI_INFO*>(sheetInfo), param);
}

extern "C" BOOL PrinterProperties(HWND window, HANDLE printer) {
    ensureLibraryStarted();
    OutputDebugStringA("PrinterProperties\n");
    DEVICEPROPERTYHEADER header{};
    header.cbSize = kDevicePropertyHeaderSize;
    header.hPrinter = printer;
    // The sheet's caption names the printer, as the spooler's header does.
    PrinterInfo info;
    // The header points into name, which lives until this function returns and so outlasts the
    // sheet; an unreadable printer leaves the title null.
    std::u16string name = readPrinterInfo2(printer, &info) ? info.printerName : std::u16string();
    header.pszPrinterName = name.empty() ? nullptr : name.data();
    const DWORD one = 1;
    std::u16string permission = toWide(ownString(IDS_PERMISSION));
    // A failed write of the value 1 under the permission name marks the sheet as opened without
    // permission.
    if (writePrinterData(printer, permission.c_str(), REG_DWORD, &one, sizeof one) != ERROR_SUCCESS)
        header.Flags |= DPS_NOPERMISSION;
    DWORD result = 0;
    LONG r = runCommonPropertySheet(window, deviceSheet, reinterpret_cast<LPARAM>(&header), &result);
    // TRUE only when the sheet ran and its result is nonzero.
    return r >= 0 && result != 0 ? TRUE : FALSE;
}
