// The printer's current settings record: read from the printer data
// "CurrentDevmode", or built from the defaults and the spooler's devmode
// of the printer and then stored there.
#include "driverui/printer_devmode.h"

#include <cstring>
#include <vector>

#include "driverui/devmode_rules.h"
#include "driverui/printer_info.h"
#include "platform/base/debug.h"
#include "platform/base/wstr.h"
#include "platform/registry/regtypes.h"

namespace {

const char16_t kCurrentDevmode[] = u"CurrentDevmode";

}  // namespace

BOOL GetDeviceMode(HANDLE printer, HMODULE, DriverDevmode* out, LPWSTR) {
    OutputDebugStringA("PrtDrv : GetDeviceMode\n");
    if (!out) return FALSE;
    DWORD type = 0;
    std::vector<BYTE> stored;
    if (readPrinterData(printer, kCurrentDevmode, &type, &stored) == ERROR_SUCCESS &&
        stored.size() == kDriverDevmodeSize) {
        DriverDevmode d;
        std::memcpy(&d, stored.data(), sizeof d);
        // The stored record is taken when it is ours; out-of-range fields are
        // brought back into range. Anything else is rebuilt below.
        if (hasValidPrivatePart(&d.dm)) {
            sanitizeDevmode(&d);
            *out = d;
            return TRUE;
        }
    }

    PrinterInfo info;
    if (!readPrinterInfo2(printer, &info)) return FALSE;
    DriverDevmode d;
    std::memset(&d, 0, sizeof d);
    std::string ansiName = toUtf8(info.driverName);
    strCopyBounded(d.dmDriverNameA, sizeof d.dmDriverNameA, ansiName.c_str());
    wcsCopyBounded(d.dm.dmDeviceName, CCHDEVICENAME, info.driverName.c_str());
    Get_Defaults(&d);

    if (!info.devmode.empty()) {
        const auto* pdm = reinterpret_cast<const DEVMODEW*>(info.devmode.data());
        const auto* mine = reinterpret_cast<const DriverDevmode*>(info.devmode.data());
        if (info.devmode.size() >= kDriverDevmodeSize && hasValidPrivatePart(pdm) &&
            strEqualNoCase(std::string(mine->dmDriverNameA, strnlen(mine->dmDriverNameA, sizeof mine->dmDriverNameA)),
                           ansiName)) {
            std::memcpy(&d, info.devmode.data(), sizeof d);
            sanitizeDevmode(&d);
        } else {
            ModifyDeviceMode(&d, pdm);
        }
    }
    *out = d;
    writePrinterData(printer, kCurrentDevmode, REG_BINARY, &d, sizeof d);
    return TRUE;
}

WORD MakeDeviceMode(HANDLE printer, HMODULE module, DriverDevmode* out, LPWSTR name, const DEVMODEW* source,
                    DWORD mode) {
    if (!GetDeviceMode(printer, module, out, name)) return 0xFFFF;
    if ((mode & DM_MODIFY) && source) ModifyDeviceMode(out, source);
    return 1;
}
