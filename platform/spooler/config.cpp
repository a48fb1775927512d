// Calls that the spooler answers through the printer driver's
// configuration library.
#include <algorithm>
#include <cstring>

#include "platform/base/module.h"
#include "platform/spooler/internal.h"

using namespace spooler::detail;

namespace {

// The header DrvDocumentPropertySheets gets without a sheet (the
// platform's DOCUMENTPROPERTYHEADER; its size field says 28, the size on
// the original platform).
struct DocumentPropertyHeader {
    WORD cbSize;
    WORD Reserved;
    HANDLE hPrinter;
    WCHAR* pszPrinterName;
    // The input record goes before the output record here, the reverse of the argument order of
    // DocumentPropertiesW.
    DEVMODEW* pdmIn;
    DEVMODEW* pdmOut;
    // The one builder of this header below always sets cbOut to 0.
    DWORD cbOut;
    DWORD fMode;
};

// Loads the configuration library of the printer behind a handle.
HMODULE configOf(HANDLE printer, std::u16string* name) {
    // Server handles have no printer behind them and are refused. On every failure the result is 0
    // with the last error set; on success the caller owns the module and frees it, as each caller
    // below does.
    auto ph = findHandle(printer);
    if (!ph || ph->kind == Kind::Server) return fail(ERROR_INVALID_HANDLE), 0;
    PrinterRecord r;
    if (!findPrinter(ph->printer, &r)) return fail(ERROR_INVALID_PRINTER_NAME), 0;
    *name = r.name;
    HMODULE m = loadConfig(r.driver);
    if (!m) SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return m;
}

}  // namespace

LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, const WCHAR* pDeviceName, DEVMODEW* pDevModeOutput,
                         const DEVMODEW* pDevModeInput, DWORD fMode) {
    std::u16string name;
    HMODULE m = configOf(hPrinter, &name);
    if (!m) return -1;
    // Without an explicit device name the printer's own name from its record is passed to the
    // driver.
    std::u16string device = pDeviceName ? str(pDeviceName) : name;
    LONG rc = -1;
    using Props = LONG (*)(HWND, HANDLE, WCHAR*, DEVMODEW*, DEVMODEW*, DWORD);
    using Sheets = LONG (*)(void*, LPARAM);
    // A driver that exports DrvDocumentProperties is called directly; otherwise the sheets entry
    // gets a null sheet and a header carrying the same arguments; a driver with neither gives -1
    // with ERROR_UNKNOWN_PRINTER_DRIVER.
    if (auto fn = procAs<Props>(m, "DrvDocumentProperties")) {
        rc = fn(hWnd, hPrinter, device.data(), pDevModeOutput, const_cast<DEVMODEW*>(pDevModeInput), fMode);
    } else if (auto sheets = procAs<Sheets>(m, "DrvDocumentPropertySheets")) {
        DocumentPropertyHeader h{28, 0, hPrinter, device.data(),
                                 const_cast<DEVMODEW*>(pDevModeInput), pDevModeOutput, 0, fMode};
        rc = sheets(nullptr, reinterpret_cast<LPARAM>(&h));
    } else {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    }
    // The module is freed on every path after it was loaded, so nothing from the driver may be
    // kept past this call.
    FreeLibrary(m);
    return rc;
}

LONG AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, const WCHAR* pDeviceName, DEVMODEW* pDevModeOutput,
                                 const DEVMODEW* pDevModeInput) {
    std::u16string name;
    HMODULE m = configOf(hPrinter, &name);
    if (!m) return -1;
    std::u16string device = pDeviceName ? str(pDeviceName) : name;
    LONG rc = -1;
    using Fn = LONG (*)(HWND, HANDLE, WCHAR*, DEVMODEW*, DEVMODEW*);
    if (auto fn = procAs<Fn>(m, "DrvAdvancedDocumentProperties"))
        rc = fn(hWnd, hPrinter, device.data(), pDevModeOutput, const_cast<DEVMODEW*>(pDevModeInput));
    else
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    FreeLibrary(m);
    return rc;
}

INT DeviceCapabilitiesW(const WCHAR* pDevice, const WCHAR* pPort, WORD fwCapability, WCHAR* pOutput,
                        const DEVMODEW* pDevMode) {
    (void)pPort;
    HANDLE h = 0;
    // This call gets a device name rather than a handle, so it opens its own printer handle and
    // closes it on every path after a successful open.
    if (!OpenPrinterW(pDevice, &h, nullptr)) return -1;
    std::u16string name;
    HMODULE m = configOf(h, &name);
    INT rc = -1;
    if (m) {
        using Fn = DWORD (*)(HANDLE, WCHAR*, WORD, void*, DEVMODEW*);
        if (auto fn = procAs<Fn>(m, "DrvDeviceCapabilities"))
            rc = static_cast<INT>(fn(h, name.data(), fwCapability, pOutput, const_cast<DEVMODEW*>(pDevMode)));
        else
            SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        FreeLibrary(m);
    }
    ClosePrinter(h);
    return rc;
}

BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter) {
    std::u16string name;
    HMODULE m = configOf(hPrinter, &name);
    if (!m) return FALSE;
    BOOL rc = FALSE;
    using Fn = BOOL (*)(HWND, HANDLE);
    if (auto fn = procAs<Fn>(m, "PrinterProperties"))
        rc = fn(hWnd, hPrinter);
    else
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    FreeLibrary(m);
    return rc;
}

LONG DocumentPropertiesA(HWND hWnd, HANDLE hPrinter, const char* pDeviceName, DEVMODEA* pDevModeOutput,
                         const DEVMODEA* pDevModeInput, DWORD fMode) {
    // The number of bytes by which the fixed part of DEVMODEW exceeds that of DEVMODEA; size
    // answers subtract it to report the narrow size.
    constexpr LONG kWider = static_cast<LONG>(sizeof(DEVMODEW) - sizeof(DEVMODEA));
    std::u16string device = str(pDeviceName);
    // A null ANSI name stays null, so the wide call falls back to the printer's own name.
    const WCHAR* dev = pDeviceName ? device.c_str() : nullptr;
    // The first call, with no records and fMode 0, only asks for the size of the wide record.
    LONG size = DocumentPropertiesW(hWnd, hPrinter, dev, nullptr, nullptr, 0);
    // Failures and size-only calls (fMode 0 or no output record) end here; a positive wide size S
    // is reported as S - kWider.
    if (size <= 0 || fMode == 0 || !pDevModeOutput) return size > 0 ? size - kWider : size;
    // An empty result means no input record is passed to the wide call.
    std::vector<BYTE> in = devmodeBytes(pDevModeInput);
    std::vector<BYTE> out(static_cast<size_t>(size) + 8, 0);
    LONG rc = DocumentPropertiesW(hWnd, hPrinter, dev, reinterpret_cast<DEVMODEW*>(out.data()),
                                  in.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(in.data()), fMode);
    if (rc > 0 && (fMode & 2)) {  // DM_COPY: the output record, narrowed
        DEVMODEW head;
        // The head is copied out so dmDriverExtra can be read without casting the byte buffer.
        std::memcpy(&head, out.data(), sizeof head);
        // The wide record is its fixed part plus the driver's extra bytes, capped at the reported
        // size so it never reaches past what the driver was given.
        size_t n = std::min<size_t>(static_cast<size_t>(size), sizeof(DEVMODEW) + head.dmDriverExtra);
        out.resize(n);
        // The packer runs twice: first with no buffer, only to measure the narrow record, then
        // into a zero-filled buffer of that size.
        Packer measure(nullptr, 0);
        measure.putDevmode(out, static_cast<DEVMODEA*>(nullptr));
        std::vector<BYTE> narrow(measure.size() + 8, 0);
        Packer write(narrow.data(), 0);
        if (DEVMODEA* a = write.putDevmode(out, static_cast<DEVMODEA*>(nullptr)))
            std::memcpy(pDevModeOutput, a, sizeof(DEVMODEA) + (n - sizeof(DEVMODEW)));
    }
    // The wide call's result is returned unchanged, with or without DM_COPY.
    return rc;
}
