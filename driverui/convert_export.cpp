// DrvConvertDevMode: devmode conversion for the spooler.
#include <cstring>

#include "driverui/devmode_rules.h"
#include "driverui/exports.h"
#include "driverui/library.h"
#include "driverui/printer_devmode.h"
#include "driverui/spooler_api.h"
#include "platform/base/debug.h"
#include "platform/base/lasterror.h"

extern "C" BOOL DrvConvertDevMode(LPWSTR printerName, DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD mode) {
    ensureLibraryStarted();
    OutputDebugStringA("DrvConvertDevMode\n");
    // Every mode reports back through size, so without it nothing can be answered.
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    switch (mode) {
        case CDM_CONVERT:
            // The buffer must hold out's own public and private sizes, and the conversion must not
            // fail; on success *size is set to that total, and any failure gives
            // ERROR_INVALID_PARAMETER.
            if (out && in && *size >= LONG(out->dmSize) + LONG(out->dmDriverExtra) &&
                ConvertDevmodeVersion(in, out) >= 0) {
                *size = LONG(out->dmSize) + LONG(out->dmDriverExtra);
                return TRUE;
            }
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        case CDM_DRIVER_DEFAULT: {
            const LONG needed = LONG(kDriverDevmodeSize);
            // A short buffer or a null out reports the size needed, so the caller can retry with a
            // buffer of that size.
            if (*size < needed || !out) {
                *size = needed;
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return FALSE;
            }
            *size = needed;
            HANDLE printer = printerName ? openPrinter(printerName, kPrinterAccessUse) : 0;
            // A null name or a failed open returns FALSE without setting a last error here.
            if (!printer) return FALSE;
            DriverDevmode d;
            WORD r = MakeDeviceMode(printer, resourceLibrary(), &d, printerName, nullptr, 0);
            // The printer is closed before the result is checked, so no path leaves the handle
            // open.
            closePrinter(printer);
            if (r & 0x8000) {
                SetLastError(ERROR_INVALID_DATA);
                return FALSE;
            }
            std::memcpy(out, &d, sizeof d);
            return TRUE;
        }
        default:
            // Other modes return FALSE without a last error.
            return FALSE;
    }
}
