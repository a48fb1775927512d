// Finding the device behind a printer's spooler port: parallel ports by
// their number, USB ports through Usbname's search of the device IDs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/module.h"
#include "platform/devices/setupapi.h"
#include "platform/spooler/spooler.h"
#include "portshare/debuglog.h"
#include "portshare/internal.h"
#include "portshare/regutil.h"

namespace portshare {
namespace {

// Fills a shared port entry with the device, read and write paths behind a printer's spooler port.
// ResolvePort first marks the entry unresolved; a name containing "LPT" then gets the port name
// itself on the 9x systems or a numbered "\\.\MeskEcp" device otherwise. A name containing "USB"
// goes through getUsbPortName, which passes the printer's stored DeviceID, or its name when none
// is stored, to Usbname.dll's GetUSBPortName. On Windows 2000 the USB port number Usbname reports
// is checked against the entry's stored one, and a change rewrites the printer's spooler port
// through SetPrinterPort.
constexpr const char* kPrintersKey = "System\\CurrentControlSet\\Control\\Print\\Printers\\";
constexpr DWORD IOCTL_USB_DEVICE_ID_2000 = 0x220034;
constexpr DWORD IOCTL_USB_DEVICE_ID_9X = 0x220010;
constexpr DWORD PRINTER_ATTRIBUTE_BIDI = 0x800;

using GetUSBPortNameFn = int (*)(const char* text, char* path, const GUID* guid, DWORD code);
using GetUSBPortNumber2kFn = int (*)(const char* printer);

bool contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

void clearNames(PortEntry& e) {
    e.szDevice[0] = 0;
    e.szReadPath[0] = 0;
    e.szWritePath[0] = 0;
}

// The names are cleared before the library is checked, so a missing Usbname.dll leaves empty paths
// and the type ResolvePort set, PORTTYPE_UNRESOLVED.
void getUsbPortName(int index, bool win9x) {
    PortEntry& e = entry(index);
    HMODULE lib = LoadLibraryA("Usbname.dll");
    clearNames(e);
    GetDeviceIDSubString(e.szPrinter, e.szDeviceID);
    char text[256];
    copyText(text, sizeof text, e.szDeviceID[0] ? e.szDeviceID : e.szPrinter);
    if (!lib) return;
    auto find = procAs<GetUSBPortNameFn>(lib, "GetUSBPortName");
    if (!find) {
        FreeLibrary(lib);
        return;
    }
    char path[1024] = {};
    const GUID& guid = win9x ? GUID_MAKER_USB_INTERFACE : GUID_DEVINTERFACE_USBPRINT;
    int found = find(text, path, &guid, win9x ? IOCTL_USB_DEVICE_ID_9X : IOCTL_USB_DEVICE_ID_2000);
    // Forces a terminator in case the library filled all 1024 bytes.
    path[sizeof path - 1] = 0;
    size_t len = std::strlen(path);
    // A path that does not fit the entry's 259 characters (or, on the older
    // systems, with the pipe name added) counts as not found.
    size_t room = win9x ? sizeof e.szDevice - 1 - 7 : sizeof e.szDevice - 1;
    // On 9x, seven characters are kept free for "\PIPE00" or "\PIPE01": with 259 usable characters
    // a 252-character path still fits, and a 253-character one is rejected.
    if (found && len > 0 && len <= room) {
        copyText(e.szDevice, sizeof e.szDevice, path);
        copyText(e.szReadPath, sizeof e.szReadPath, path);
        copyText(e.szWritePath, sizeof e.szWritePath, path);
        if (win9x) {
            std::strcat(e.szWritePath, "\\PIPE00");
            std::strcat(e.szReadPath, "\\PIPE01");
        }
        put(e.wPortType, PORTTYPE_USB);
        if (!win9x) {
            auto number = procAs<GetUSBPortNumber2kFn>(lib, "GetUSBPortNumber2k");
            int n = number ? number(e.szPrinter) : 0;
            DebugPrint("Portshare : Win2k USB port must be USB00%i\n", n);
            // A zero or negative number, including a missing export, leaves the stored port and
            // the spooler untouched.
            if (n > 0) {
                // A stored 0 means no number was known yet, so the first one is adopted without
                // touching the spooler. Later, a stored 1 and a found 3 moves the printer to
                // "USB003".
                if (get(e.wUsbPort) == 0) put(e.wUsbPort, DWORD(n));
                if (DWORD(n) != get(e.wUsbPort)) {
                    DebugPrint("Portshare : Win2k USB hub is changed.\n");
                    put(e.wUsbPort, DWORD(n));
                    char port[16];
                    std::snprintf(port, sizeof port, "USB00%i", n);
                    SetPrinterPort(e.szPrinter, port);
                }
            }
        }
    } else {
        clearNames(e);
        put(e.wPortType, PORTTYPE_UNRESOLVED);
    }
    FreeLibrary(lib);
}

}  // namespace

// Only a registry port naming LPT or USB is taken. Anything else, or a missing value, yields
// "USB001" with a 0 result, so out must hold 256 bytes either way.
int GetPortNameReg(const char* printer, char* out) {
    std::string key = std::string(kPrintersKey) + printer;
    auto port = readString(key.c_str(), "Port", 1024);
    if (port && (contains(port->c_str(), "LPT") || contains(port->c_str(), "USB"))) {
        copyText(out, 256, port->c_str());
        return 1;
    }
    DebugPrint("Portshare : GetPortNameReg fails - assume it's on USB\n");
    copyText(out, 256, "USB001");
    return 0;
}

// On a 0 result out is left as it was, which getUsbPortName relies on after clearing szDeviceID's
// use to its own check.
int GetDeviceIDSubString(const char* printer, char* out) {
    std::string key = std::string("software\\Portshare\\") + printer;
    auto id = readString(key.c_str(), "DeviceID", 1024);
    if (!id || id->empty()) return 0;
    copyText(out, 256, id->c_str());
    return 1;
}

void ResolvePort(int index, const char* portName) {
    if (!validIndex(index)) return;
    PortEntry& e = entry(index);
    put(e.wPortType, PORTTYPE_UNRESOLVED);
    // Other OS classes have no USB lookup, so their USB ports stay unresolved.
    if (contains(portName, "USB")) {
        if (is9x())
            GetUSBPortName9x(index);
        else if (get(header().wOSClass) == OS_WIN2000)
            GetUSBPortName2000(index);
    }
    if (contains(portName, "LPT")) {
        if (is9x()) {
            copyText(e.szDevice, sizeof e.szDevice, portName);
            copyText(e.szReadPath, sizeof e.szReadPath, portName);
            copyText(e.szWritePath, sizeof e.szWritePath, portName);
        } else {
            // Takes the character after "LPT" as the number: "LPT2:" gives 2 and "\\.\MeskEcp2". A
            // name of three characters or fewer gives 0.
            int n = std::strlen(portName) > 3 ? portName[3] - '0' : 0;
            char device[32];
            std::snprintf(device, sizeof device, "\\\\.\\MeskEcp%i", n);
            copyText(e.szDevice, sizeof e.szDevice, device);
            copyText(e.szReadPath, sizeof e.szReadPath, device);
            copyText(e.szWritePath, sizeof e.szWritePath, device);
        }
        put(e.wPortType, PORTTYPE_LPT);
    }
}

void GetUSBPortName9x(int index) { getUsbPortName(index, true); }
void GetUSBPortName2000(int index) { getUsbPortName(index, false); }

// Loads and frees Usbname.dll on each call and answers 0 when the library or its export is absent.
int GetUSBPortNumber2k(const char* printer) {
    HMODULE lib = LoadLibraryA("Usbname.dll");
    if (!lib) return 0;
    auto number = procAs<GetUSBPortNumber2kFn>(lib, "GetUSBPortNumber2k");
    int n = number ? number(printer) : 0;
    FreeLibrary(lib);
    return n;
}

void SetPrinterPort(const char* printer, const char* port) {
    HANDLE h = 0;
    if (!OpenPrinterA(printer, &h, nullptr)) return;
    DWORD need = 0;
    // The first call only asks for the size. The uint64_t block gives the PRINTER_INFO_2A 8-byte
    // alignment, with one spare element.
    GetPrinterA(h, 2, nullptr, 0, &need);
    std::vector<uint64_t> block((need + 7) / 8 + 1, 0);
    BOOL ok = need && GetPrinterA(h, 2, reinterpret_cast<BYTE*>(block.data()), need, &need);
    ClosePrinter(h);
    if (!ok) return;
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // The printer is reopened with full access because SetPrinterA needs it; the read used default
    // access.
    if (!OpenPrinterA(printer, &h, &all)) return;
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(block.data());
    std::string newPort = port;
    // newPort must outlive the SetPrinterA call, since the structure only points at its text.
    info->pPortName = newPort.data();
    // The attributes are replaced as a whole, leaving only the bidirectional flag set.
    info->Attributes = PRINTER_ATTRIBUTE_BIDI;
    SetPrinterA(h, 2, reinterpret_cast<BYTE*>(info), 0);
    ClosePrinter(h);
}

}  // namespace portshare
