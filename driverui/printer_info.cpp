// The spooler calls of the driver interface.
#include "driverui/printer_info.h"

#include <cstring>

#include "driverui/spooler_api.h"
#include "platform/base/lasterror.h"
#include "platform/base/wstr.h"
#include "platform/spooler/spooler.h"

namespace {

// Null pointers from the spooler's structure become empty strings instead of being dereferenced.
std::u16string wide(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }
// The ANSI level's text goes through toWide, so both reads fill PrinterInfo with UTF-16 strings.
std::u16string fromAnsi(const char* s) { return s ? toWide(s) : std::u16string(); }

// The two-call pattern: the size query must fail with ERROR_INSUFFICIENT_BUFFER.
template <typename Get>
bool readLevel2(Get get, std::vector<BYTE>* buf) {
    DWORD needed = 0;
    // A size query that succeeds, fails for any other reason, or asks for zero bytes counts as
    // failure, and nothing is allocated.
    if (get(nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return false;
    buf->assign(needed, 0);
    return get(buf->data(), needed, &needed) != FALSE;
}

}  // namespace

HANDLE openPrinter(const char16_t* name, DWORD access) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = 0;
    // A null name answers 0 without calling the spooler, and a failed OpenPrinterW also answers 0,
    // so callers test the handle for 0.
    if (!name || !OpenPrinterW(name, &h, &defaults)) return 0;
    return h;
}

void closePrinter(HANDLE printer) {
    if (printer) ClosePrinter(printer);
}

BOOL deletePrinter(HANDLE printer) { return DeletePrinter(printer); }

bool readPrinterInfo2(HANDLE printer, PrinterInfo* info) {
    std::vector<BYTE> buf;
    if (!readLevel2([&](BYTE* b, DWORD n, DWORD* need) { return GetPrinterW(printer, 2, b, n, need); }, &buf))
        return false;
    PRINTER_INFO_2W p2;
    // The structure's string and devmode pointers point into buf, so every field is copied out
    // below before buf is freed at return.
    std::memcpy(&p2, buf.data(), sizeof p2);
    info->printerName = wide(p2.pPrinterName);
    info->driverName = wide(p2.pDriverName);
    info->printProcessor = wide(p2.pPrintProcessor);
    info->datatype = wide(p2.pDatatype);
    info->attributes = p2.Attributes;
    info->devmode.clear();
    if (p2.pDevMode) {
        const auto* dm = reinterpret_cast<const BYTE*>(p2.pDevMode);
        // The full devmode is its public part plus the driver's private bytes, e.g. dmSize 220 and
        // dmDriverExtra 100 give 320 bytes.
        size_t size = size_t(p2.pDevMode->dmSize) + p2.pDevMode->dmDriverExtra;
        // The devmode lies inside the buffer the spooler filled; never read past it.
        const BYTE* end = buf.data() + buf.size();
        if (dm >= buf.data() && dm + size <= end) info->devmode.assign(dm, dm + size);
    }
    return true;
}

bool readPrinterInfo2A(HANDLE printer, PrinterInfo* info) {
    std::vector<BYTE> buf;
    if (!readLevel2([&](BYTE* b, DWORD n, DWORD* need) { return GetPrinterA(printer, 2, b, n, need); }, &buf))
        return false;
    PRINTER_INFO_2A p2;
    std::memcpy(&p2, buf.data(), sizeof p2);
    info->printerName = fromAnsi(p2.pPrinterName);
    info->driverName = fromAnsi(p2.pDriverName);
    info->printProcessor = fromAnsi(p2.pPrintProcessor);
    info->datatype = fromAnsi(p2.pDatatype);
    info->attributes = p2.Attributes;
    // The ANSI read never keeps a devmode, so this record always comes back without one.
    info->devmode.clear();
    return true;
}

DWORD readPrinterData(HANDLE printer, const char16_t* name, DWORD* type, std::vector<BYTE>* data) {
    DWORD needed = 0;
    data->clear();
    DWORD r = GetPrinterDataW(printer, name, type, nullptr, 0, &needed);
    if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA) return r;
    // A value of zero length answers success with empty data.
    if (needed == 0) return ERROR_SUCCESS;
    data->assign(needed, 0);
    r = GetPrinterDataW(printer, name, type, data->data(), needed, &needed);
    // The second call may report fewer bytes than the first, so the data is trimmed to that count;
    // on failure the zero-filled buffer of the first size stays.
    if (r == ERROR_SUCCESS) data->resize(needed);
    return r;
}

DWORD writePrinterData(HANDLE printer, const char16_t* name, DWORD type, const void* data, DWORD size) {
    return SetPrinterDataW(printer, name, type, static_cast<const BYTE*>(data), size);
}

DWORD writePrinterDataA(HANDLE printer, const char16_t* name, DWORD type, const void* data, DWORD size) {
    // Only the value name is converted, through toUtf8; the data bytes pass unchanged, so REG_SZ
    // text must already be ANSI with its terminator.
    return SetPrinterDataA(printer, toUtf8(name).c_str(), type, static_cast<const BYTE*>(data), size);
}

bool driverDirectory(std::string* dir) {
    WCHAR buf[260];
    DWORD needed = 0;
    // The buffer size is given in bytes, 520 for the 260 wide characters.
    if (!GetPrinterDriverDirectoryW(nullptr, u"Windows NT x86", 1, reinterpret_cast<BYTE*>(buf), sizeof buf, &needed))
        return false;
    // The last character is forced to zero so the conversion stops inside the buffer even when the
    // answer fills it; an empty path counts as failure.
    buf[259] = 0;
    *dir = toUtf8(buf);
    return !dir->empty();
}
