// A driver configuration library for the spooler tests: records each
// printer event as printer data of the printer, the way a real one writes
// its printer data at initialisation, and refuses a printer named "Refused"
// by deleting it again.
#include <cstring>
#include <string>

#include "platform/base/wstr.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

extern "C" {

BOOL DrvPrinterEvent(WCHAR* printerName, INT event, DWORD, LPARAM) {
    HANDLE h = 0;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(printerName, &h, &defaults)) return FALSE;
    std::u16string name(printerName);
    if (event == SPOOLER_PRINTER_EVENT_INITIALIZE && name == u"Refused") {
        DeletePrinter(h);
        ClosePrinter(h);
        return FALSE;
    }
    if (event == SPOOLER_PRINTER_EVENT_DELETE) {
        // Proves the printer and its data are still there.
        DWORD seen = 0, need = 0, type = 0;
        GetPrinterDataW(h, u"InitializeEvent", &type, reinterpret_cast<BYTE*>(&seen), 4, &need);
        HKEY key = 0;
        RegCreateKeyA(HKEY_CURRENT_USER, "Software\\SpoolerTest", &key);
        RegSetValueExA(key, "DeleteEventSaw", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seen), 4);
        RegCloseKey(key);
    }
    DWORD value = static_cast<DWORD>(event);
    const char16_t* what = event == SPOOLER_PRINTER_EVENT_DELETE ? u"DeleteEvent" : u"InitializeEvent";
    SetPrinterDataW(h, what, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    ClosePrinter(h);
    return TRUE;
}

struct UpgradeInfo {
    WCHAR* pPrinterName;
    WCHAR* pOldDriverDirectory;
};

BOOL DrvUpgradePrinter(DWORD level, BYTE* info) {
    if (level != 1 || !info) return FALSE;
    auto* u = reinterpret_cast<UpgradeInfo*>(info);
    HANDLE h = 0;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(u->pPrinterName, &h, &defaults)) return FALSE;
    std::u16string dir(u->pOldDriverDirectory);
    SetPrinterDataW(h, u"Upgraded", REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                    static_cast<DWORD>((dir.size() + 1) * 2));
    ClosePrinter(h);
    return TRUE;
}
}

extern "C" {

DWORD DrvDeviceCapabilities(HANDLE, WCHAR* device, WORD capability, void* output, DEVMODEW*) {
    if (output && capability == 11) std::memcpy(output, device, 2 * (std::u16string(device).size() + 1));
    return capability * 10u;
}

LONG DrvDocumentProperties(HWND, HANDLE, WCHAR*, DEVMODEW* out, DEVMODEW*, DWORD mode) {
    if (mode == 0 || !out) return 348;
    std::memset(out, 0, sizeof(DEVMODEW));
    out->dmSize = sizeof(DEVMODEW);
    return 1;
}
}
