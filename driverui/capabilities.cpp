// Device capabilities asked by the spooler and by applications.
#include <cstring>

#include "driverui/devmode_rules.h"
#include "driverui/exports.h"
#include "driverui/library.h"
#include "driverui/paper.h"
#include "driverui/printer_devmode.h"
#include "driverui/resources.h"
#include "platform/base/debug.h"

namespace {

// The capacity, in WCHARs, given to LoadResourceString for the bin name.
constexpr int kBinNameChars = 24;

// The record the answers are read from: the caller's devmode over the
// defaults (its private part only when valid), so that nothing is read
// beyond what the caller's header promises.
void recordFromCaller(const DEVMODEW* caller, DriverDevmode* d) {
    // Zeroing and then loading the defaults means any field the caller's header does not reach
    // keeps its default.
    std::memset(d, 0, sizeof *d);
    Get_Defaults(d);
    // A caller with a short header, for example one of 212 bytes, gets only that many bytes
    // copied, so nothing past its dmSize is read.
    size_t pub = caller->dmSize < kDevmodePublicSize ? caller->dmSize : kDevmodePublicSize;
    std::memcpy(d, caller, pub);
    // The private part is copied only when it checks valid and is then sanitized; otherwise the
    // default private part stays in place.
    if (hasValidPrivatePart(caller)) {
        std::memcpy(reinterpret_cast<BYTE*>(d) + kDevmodePublicSize,
                    reinterpret_cast<const BYTE*>(caller) + kDevmodePublicSize, kDevmodeDriverExtra);
        sanitizeDevmode(d);
    }
}

}  // namespace

extern "C" DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR deviceName, WORD capability, void* output,
                                       DEVMODEW* devmode) {
    ensureLibraryStarted();
    OutputDebugStringA("DrvDeviceCapabilities\n");
    // Answered before any devmode work, so it needs neither a devmode nor a printer.
    if (capability == DC_VERSION) return 0x401;
    DriverDevmode d;
    if (devmode) {
        recordFromCaller(devmode, &d);
    } else if (MakeDeviceMode(printer, resourceLibrary(), &d, deviceName, nullptr, DM_COPY) & 0x8000) {
        return DWORD(-1);
    }
    switch (capability) {
        case DC_FIELDS:
            return d.dm.dmFields;
        case DC_PAPERS:
            // The three paper queries pass exactly one output pointer and return the count from
            // PclEnumPaperSizes.
            return DWORD(PclEnumPaperSizes(&d, static_cast<WORD*>(output), nullptr, nullptr));
        case DC_PAPERSIZE:
            return DWORD(PclEnumPaperSizes(&d, nullptr, nullptr, static_cast<LONG*>(output)));
        case DC_PAPERNAMES:
            return DWORD(PclEnumPaperSizes(&d, nullptr, static_cast<WCHAR*>(output), nullptr));
        case DC_MINEXTENT:
        case DC_MAXEXTENT:
            // Both extents are answered as two zero LONGs.
            if (output) std::memset(output, 0, 2 * sizeof(LONG));
            return 1;
        case DC_BINS:
            if (output) *static_cast<WORD*>(output) = 1;
            return 1;
        case DC_DUPLEX:
            return 1;
        case DC_SIZE:
            return d.dm.dmSize;
        case DC_EXTRA:
            return d.dm.dmDriverExtra;
        case DC_DRIVER:
            return d.dm.dmDriverVersion;
        case DC_BINNAMES:
            if (output) LoadResourceString(20, static_cast<WCHAR*>(output), kBinNameChars);
            return 1;
        case DC_ENUMRESOLUTIONS:
            if (output) {
                LONG* r = static_cast<LONG*>(output);
                // Two resolution pairs, 300×300 and 600×600, which is why the count returned is 2.
                r[0] = 300;
                r[1] = 300;
                r[2] = 600;
                r[3] = 600;
            }
            return 2;
        case DC_FILEDEPENDENCIES:
            if (output) *static_cast<WCHAR*>(output) = 0;
            return 0;
        case DC_ORIENTATION:
            return 90;
        case DC_COPIES:
            return 99;
        // Any capability not listed answers 0.
        default:
            return 0;
    }
}
