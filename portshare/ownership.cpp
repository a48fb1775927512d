// Port entries and their ownership: finding a printer's entry, granting
// the port to one owner window at a time, releasing it, and the queries of
// the spooler-side components.
#include <cstring>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/debug.h"
#include "platform/devices/deviceio.h"
#include "platform/files/fileapi.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "portshare/debuglog.h"
#include "portshare/internal.h"
#include "portshare/portshare.h"
#include "portshare/regutil.h"
#include "portshare/state.h"

namespace portshare {
namespace {

constexpr DWORD IOCTL_PORTLOCK_GET = 0x222004;
constexpr DWORD IOCTL_PORTLOCK_PUT = 0x222008;

bool validHandle(DWORD handle) { return handle >= 1 && handle <= DWORD(kPortEntries); }

bool samePrinter(const char* field, const char* printer) { return std::strncmp(field, printer, 256) == 0; }

}  // namespace

bool printClaimShared(int index, const char* printer) {
    if (!isNT() || get(entry(index).wPortType) != PORTTYPE_USB || get(entry(index).wPrintStatus) == 0) return false;
    DWORD m = FindMonitor(printer, index);
    return isMonitorIndex(m) && get(record(int(m)).wPlay) == 1 && get(record(int(m)).wThreadState) == 1;
}

bool printerNameFits(const char* printer) { return printer && strnlen(printer, 256) < 256; }

void clearTransferState(PortEntry& e) {
    put(e.wReading, 0);
    put(e.wWriting, 0);
    put(e.wQueued, 0);
    put(e.wSent, 0);
    put(e.wReceived, 0);
    put(e.wLoopback, 0);
}

int FindPortIndex(const char* printer) {
    if (!printerNameFits(printer)) return -1;
    for (int i = 0; i < kPortEntries; ++i) {
        PortEntry& e = entry(i);
        if (get(e.wInUse) == 1 && samePrinter(e.szPrinter, printer)) return i;
    }
    return -1;
}

namespace {

// Adds the printer's entry at the lowest free index (the table lock held).
// The entry is filled and its port resolved before it is marked in use, so
// no other process ever finds it half made.
int addPort(const char* printer, const char* portName) {
    for (int i = 0; i < kPortEntries; ++i) {
        PortEntry& e = entry(i);
        if (get(e.wInUse) != 0) continue;
        forgetGrant(i);
        put(e.wFree, 1);
        put(e.hwndOwner, 0);
        clearTransferState(e);
        copyText(e.szPrinter, sizeof e.szPrinter, printer);
        copyText(e.szPortName, sizeof e.szPortName, portName);
        put(e.hRead, kClosedHandle);
        put(e.hWrite, kClosedHandle);
        put(e.wUsbPort, 0);
        put(e.wReleased, 0);
        put(e.wClientFlags, 0);
        put(e.wPrintStatus, 0);
        e.szDeviceID[0] = 0;
        GetDeviceIDSubString(printer, e.szDeviceID);
        ResolvePort(i, portName);
        put(e.wInUse, 1);
        return i;
    }
    return -1;
}

}  // namespace

int FindPort(const char* printer, const char* portName) {
    if (!printerNameFits(printer)) return -1;
    int found = FindPortIndex(printer);
    bool again = false;
    if (found >= 0) {
        DWORD type = get(entry(found).wPortType);
        again = (std::strstr(portName, "USB") && type == PORTTYPE_LPT) ||
                (std::strstr(portName, "LPT") && type == PORTTYPE_USB) || (type == PORTTYPE_UNRESOLVED && portName[0]);
        if (!again) return found;
    }
    // Adding or resolving again: one process at a time, so a concurrent
    // request waits for the answer instead of seeing a port half resolved.
    ipc::MachineLock::Hold hold(g_portshare.tableLock);
    found = FindPortIndex(printer);
    if (found < 0) return addPort(printer, portName);
    PortEntry& e = entry(found);
    if (std::strstr(portName, "USB") && get(e.wPortType) == PORTTYPE_LPT) put(e.wPortType, PORTTYPE_UNRESOLVED);
    if (std::strstr(portName, "LPT") && get(e.wPortType) == PORTTYPE_USB) put(e.wPortType, PORTTYPE_UNRESOLVED);
    if (get(e.wPortType) == PORTTYPE_UNRESOLVED && portName[0]) {
        copyText(e.szPortName, sizeof e.szPortName, portName);
        ResolvePort(found, portName);
    }
    return found;
}

DWORD FindMonitor(const char* printer, int index) {
    DWORD answer = PORT_NOMONITOR;
    for (int i = 0; i < kMonitorRecords; ++i) {
        MonitorRecord& r = record(i);
        if (get(r.wActive) != 1 || !samePrinter(r.szPrinter, printer)) continue;
        answer = get(r.wPort) == DWORD(index) ? DWORD(i) : PORT_MONITORED;
    }
    return answer;
}

void PlayMonitor(DWORD m, DWORD play) {
    if (!isMonitorIndex(m)) return;
    MonitorRecord& r = record(int(m));
    if (get(r.wActive) != 1) return;
    put(r.wPlay, play);
    DebugPrint("PlayMonitor %i\n", int(play));
}

DWORD PortLock(bool acquire) {
    for (int attempt = 0; attempt < (acquire ? 3 : 1); ++attempt) {
        if (attempt) Sleep(1000);
        HANDLE h = CreateFileA("\\\\.\\SpPortEx1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, 0);
        if (h == INVALID_HANDLE_VALUE) return 1;
        BYTE in = 1, out = 0;
        DWORD n = 0;
        BOOL ok = DeviceIoControl(h, acquire ? IOCTL_PORTLOCK_GET : IOCTL_PORTLOCK_PUT, &in, 1, &out, 1, &n, nullptr);
        CloseHandle(h);
        if (!acquire) return 1;
        if (ok && out == 1) return 1;
    }
    return 0;
}

void CreatePrinterKey(const char* printer) {
    HKEY key = 0, sub = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\Portshare", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    if (printerNameFits(printer) &&
        RegCreateKeyExA(key, printer, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr) == ERROR_SUCCESS)
        RegCloseKey(sub);
    RegCloseKey(key);
}

}  // namespace portshare

using namespace portshare;

DWORD RequestCommPriority(HWND owner, const char* printer, DWORD) {
    if (!sectionsMapped()) return PORT_NOHOST;
    DWORD state = PORT_FREE;
    PortshareHeader& h = header();
    DWORD named = owner;
    if (owner == 0) owner = get(h.hwndHost);
    // A host that died without ending counts as no host.
    if (!hostAlive()) return PORT_NOHOST;
    put(h.wClientSeen, 1);
    if (!printerNameFits(printer)) return PORT_NOSLOT;
    char portName[256];
    GetPortNameReg(printer, portName);
    int index = FindPort(printer, portName);
    if (index < 0) return PORT_NOSLOT;
    PortEntry& e = entry(index);
    // A holder whose process or window is gone is taken over by the grant below.
    if (portHeld(index) && holderLive(index)) state = PORT_BUSY;
    DWORD answer = state;
    DWORD type = get(e.wPortType);
    bool shared = state == PORT_BUSY && printClaimShared(index, printer);
    bool usbName = std::strstr(e.szPortName, "USB") != nullptr;
    // A USB port never found answers off-line as well, never a grant.
    if ((type == PORTTYPE_USB && GetPortStatus(index) == 0) || (type == PORTTYPE_UNRESOLVED && usbName)) {
        DebugPrint("Portshare : the Device is offline\n");
        answer = PORT_OFFLINE;
    } else if (shared) {
        // The claim holder keeps the port; this caller's transactions take
        // their turn with the holder's through the host's threads, and its
        // release leaves the claim as it is.
        DebugPrint("Portshare : the port's print claim is shared\n");
        answer = DWORD(index + 1);
    } else if (state == PORT_FREE) {
        DWORD m = FindMonitor(printer, index);
        if (m == PORT_MONITORED) {
            answer = PORT_MONITORED;
        } else if (!grantPort(index, named)) {
            answer = PORT_BUSY;
        } else {
            answer = DWORD(index + 1);
            put(e.hwndOwner, owner);
            put(e.wFree, 0);
            // A print claim of a holder that died ends with it.
            put(e.wPrintStatus, 0);
            put(e.wMonitor, m);
            if (get(h.wDirectRequest) == 1) {
                put(flags().wPrinterCommand, 1);
                put(flags().wCtrlComm, 1);
            }
            if (isNT() && type == PORTTYPE_USB) {
                auto kiv = readDword(kPortshareKey, "KivUsbOpen");
                if (m == PORT_NOMONITOR && kiv.value_or(0) != 0 && get(h.wDirectRequest) == 1) {
                    SendLoopback(index);
                    for (int i = 0; i < 200; ++i) {
                        Sleep(20);
                        if (readDword(kPortshareKey, "KivUsbOpen").value_or(0) == 0) break;
                    }
                }
            }
            if (isMonitorIndex(m) && (is9x() || type == PORTTYPE_LPT)) {
                PlayMonitor(m, 0);
                for (int i = 0; i < 10000 && get(e.wReading); ++i) Sleep(1);
                for (int i = 0; i < 10000 && get(e.wWriting); ++i) Sleep(1);
            }
        }
    }
    DebugPrint("Portshare : RequestCommPriority answers %x for %s on %s\n", unsigned(answer), printer, e.szPortName);
    return answer;
}

namespace {

// Frees a granted port (see releasePort for who may); answers 1 as the
// export does, also when nothing was released.
DWORD releaseGrant(DWORD handle, bool anyCaller) {
    if (!sectionsMapped()) return 0;
    if (get(header().hwndHost) == 0 || !validHandle(handle)) return 0;
    int index = int(handle) - 1;
    PortEntry& e = entry(index);
    if (!portHeld(index) || !releasePort(index, anyCaller)) return 1;
    DWORD m = FindMonitor(e.szPrinter, index);
    if (isMonitorIndex(m) && (is9x() || get(e.wPortType) == PORTTYPE_LPT)) PlayMonitor(m, 1);
    put(e.hwndOwner, 0);
    put(e.wFree, 1);
    put(flags().wPrinterCommand, 0);
    put(flags().wCtrlComm, 0);
    put(e.wReleased, 1);
    return 1;
}

}  // namespace

// Only the process holding the grant (or anyone, once the holder is dead)
// releases it: a late release of an earlier owner never frees the port
// under the next one.
DWORD ReleaseCommPriority(HWND, DWORD handle) {
    // A print claim of a live holder ends with its ReleasePrinter: a client
    // let into the claimed port (or the holder's own short transactions)
    // leaves it claimed.
    if (sectionsMapped() && validHandle(handle) && get(entry(int(handle) - 1).wPrintStatus) != 0 &&
        holderLive(int(handle) - 1))
        return get(header().hwndHost) != 0 ? 1 : 0;
    return releaseGrant(handle, false);
}

namespace {

// How long a print claim waits out another client's transaction, and how
// often it looks whether the port was released meanwhile.
constexpr DWORD kClaimWaitMs = 5000;
constexpr DWORD kClaimLookMs = 5;

// RequestCommPriority for a print claim: a grant that sets no transaction flags.
DWORD requestForClaim(HWND window, const char* printer, DWORD flagBits) {
    put(header().wDirectRequest, 0);
    DWORD h = RequestCommPriority(window, printer, flagBits);
    put(header().wDirectRequest, 1);
    return h;
}

// The port is held by a live holder's RequestCommPriority grant, not by a
// print claim (its wPrintStatus counts claims).
bool heldByTransaction(int index) {
    return index >= 0 && portHeld(index) && holderLive(index) && get(entry(index).wPrintStatus) == 0;
}

// Nests a claim in the print claim a live holder has on the entry: answers
// its handle, or 0 when no such claim is made (none, or its last release
// came first). The count moves in one step, so two claims nesting at once
// are both counted.
DWORD nestInClaim(int index) {
    if (index < 0 || !holderLive(index)) return 0;
    DWORD& count = entry(index).wPrintStatus;
    DWORD n = get(count);
    while (n != 0) {
        if (std::atomic_ref<DWORD>(count).compare_exchange_weak(n, n + 1)) {
            DebugPrint("Portshare : The wPrintStatus is %i\n", int(n + 1));
            return DWORD(index + 1);
        }
    }
    return 0;
}

// A claim that met the port held by another client's RequestCommPriority
// asks again once that client releases it, for at most kClaimWaitMs on the
// machine clock; answers what the last request answered. Refusing at once,
// as a request does, would turn a transaction of milliseconds (the control
// centre's commands, another program's busy question) into a claim refused
// for a whole run: the status window then tells its user that the device
// is in use by another application when it is not. A grant that turns into
// another print claim meanwhile (two claims asked at the same moment: the
// other's grant was still being made) is nested in, as a claim asked a
// moment later is. A port still held when the wait ends stays busy.
DWORD waitOutTransaction(HWND window, const char* printer, DWORD flagBits, bool* nestedIn) {
    int index = FindPortIndex(printer);
    auto nest = [&]() -> DWORD {
        DWORD h = nestInClaim(index);
        *nestedIn = h != 0;
        return h;
    };
    if (DWORD nested = nest()) return nested;
    DWORD h = PORT_BUSY;
    if (!heldByTransaction(index)) {
        // The holder that refused the claim may have released the port
        // since (a run of commands takes it one command at a time): asked
        // once more, and waited out only while a transaction holds it.
        h = requestForClaim(window, printer, flagBits);
        if (h != PORT_BUSY) return h;
        if (DWORD nested = nest()) return nested;
        if (!heldByTransaction(index)) return h;
    }
    DebugPrint("Portshare : RequestPrinter waits for the port's holder to release it\n");
    const DWORD start = GetTickCount();
    while (h == PORT_BUSY && GetTickCount() - start < kClaimWaitMs) {
        Sleep(kClaimLookMs);
        if (heldByTransaction(index)) continue;
        if (DWORD nested = nest()) return nested;
        h = requestForClaim(window, printer, flagBits);
    }
    if (h == PORT_BUSY) DebugPrint("Portshare : RequestPrinter: the port stayed held\n");
    return h;
}

}  // namespace

DWORD RequestPrinter(HWND window, const char* printer, DWORD flagBits) {
    if (!sectionsMapped()) return PORT_NOHOST;
    if (window == 0) window = get(header().hwndHost);
    CreatePrinterKey(printer);
    if (DWORD nested = nestInClaim(FindPortIndex(printer))) return nested;
    DWORD h = requestForClaim(window, printer, flagBits);
    bool nested = false;
    if (h == PORT_BUSY) h = waitOutTransaction(window, printer, flagBits, &nested);
    if (nested || h < 1 || h > 0xFFF) return h;
    int index = FindPortIndex(printer);
    if (index < 0) index = int(h) - 1;
    PortEntry& e = entry(index);
    if ((flagBits & 1) && QueryDeviceBusy(index) != 0) {
        releaseGrant(h, false);
        put(e.wPrintStatus, 0);
        return PORT_BUSY;
    }
    put(flags().wPrinterCommand, 0);
    put(flags().wCtrlComm, 0);
    // The claim counts only once it is made (the port lock too): a claim
    // asked meanwhile waits for it and then nests in it, never in one that
    // is refused after all.
    if (isNT() && PortLock(true) == 0) {
        releaseGrant(h, false);
        put(e.wPrintStatus, 0);
        return PORT_BUSY;
    }
    put(e.wPrintStatus, 1);
    put(flags().wAlertFlag, 0);
    // A claim can last as long as a window stays open. On a USB port the
    // claim holder's transactions go through the host's threads (their
    // reads are the monitor's reads), so the monitor goes on reading alerts
    // and watching the link for the claim's whole life. A parallel port's
    // holder uses the port directly: its monitor pauses.
    if (isNT() && get(e.wPortType) != PORTTYPE_USB && isMonitorIndex(get(e.wMonitor)))
        PlayMonitor(get(e.wMonitor), 0);
    DebugPrint("Portshare : RequestPrinter returns %i\n", int(h));
    return h;
}

DWORD ReleasePrinter(HWND, DWORD handle) {
    if (!sectionsMapped()) return 0;
    // Every export refuses handles outside 1 to 5; 0 would reach before the first entry.
    if (handle < 1 || handle > DWORD(kPortEntries)) {
        DebugPrint("Portshare : Fatal error. Port handle out of range. HANDLE = %i\n", int(handle));
        return 0;
    }
    PortEntry& e = entry(int(handle) - 1);
    DWORD m = get(e.wMonitor);
    if (get(e.wPrintStatus) > 1) {
        put(e.wPrintStatus, get(e.wPrintStatus) - 1);
        DebugPrint("Portshare : There must be a next job. Don't release CommPriority\n");
        return 1;
    }
    // A print claim is shared by the processes that nested in it: the last
    // release frees the port whoever made the first claim.
    DWORD r = releaseGrant(handle, get(e.wPrintStatus) != 0);
    if (r == 0) {
        put(e.wPrintStatus, 0);
        return 0;
    }
    put(flags().wPrinterCommand, 0);
    put(flags().wCtrlComm, 0);
    if (isNT()) PortLock(false);
    if (isMonitorIndex(m)) {
        if (isNT()) {
            PlayMonitor(get(e.wMonitor), 1);
            if (get(e.wPortType) == PORTTYPE_USB) SendLoopback(int(handle) - 1);
        }
        put(flags().wAlertFlag, 1);
    }
    put(e.wPrintStatus, 0);
    DebugPrint("Portshare : ReleasePrinter returns %i\n", int(r));
    return r;
}

DWORD GetPrinterCID(const char* printer, DWORD) {
    if (!sectionsMapped()) return PORT_NOHOST;
    if (!hostAlive()) {
        DebugPrint("Portshare : Portshare not loaded\n");
        return PORT_NOHOST;
    }
    if (!printerNameFits(printer)) return 0;
    char portName[256];
    GetPortNameReg(printer, portName);
    return DWORD(FindPort(printer, portName) + 1);
}

DWORD CheckCPortStatus(const char* printer) {
    if (!sectionsMapped()) return PORT_NOHOST;
    if (!hostAlive()) return PORT_NOHOST;
    if (!printerNameFits(printer)) return PORT_NOSLOT;
    char portName[256];
    GetPortNameReg(printer, portName);
    int index = FindPort(printer, portName);
    if (index < 0) return PORT_NOSLOT;
    PortEntry& e = entry(index);
    DWORD answer = portHeld(index) && holderLive(index) ? PORT_BUSY : PORT_FREE;
    if (get(e.wPrintStatus) != 0) answer = get(e.wPrintStatus);
    return answer;
}

DWORD CheckCommPriority() {
    if (!sectionsMapped()) return 0;
    if (isNT() && get(header().wClientSeen) == 1) {
        HKEY key = 0;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPortshareKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            DWORD value = 0, size = sizeof value, type = 0;
            if (RegQueryValueExA(key, "KivAlert", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                    ERROR_SUCCESS ||
                type != REG_DWORD)
                value = 0;
            RegCloseKey(key);
            if (value <= 2) return 1;
        }
    }
    return (get(flags().wPrinterCommand) || get(flags().wAlertFlag)) ? 1 : 0;
}

DWORD CheckCtrlComm() {
    if (!sectionsMapped()) return 0;
    char line[kDebugLine];
    DWORD v = get(flags().wCtrlComm);
    std::snprintf(line, sizeof line, "Portshare.DLL : CheckCtrlComm = %i\n", int(v));
    OutputDebugStringA(line);
    return v;
}

DWORD GetPrintStatus(DWORD) {
    if (!sectionsMapped()) return 0;
    DWORD answer = 0;
    for (int i = 0; i < kPortEntries; ++i) {
        PortEntry& e = entry(i);
        if (get(e.wInUse) != 1) continue;
        if (portHeld(i) || (get(e.wPortType) == PORTTYPE_LPT && isMonitorIndex(get(e.wMonitor)))) answer = 1;
    }
    DebugPrint("Portshare : GetPrintStatus %i\n", int(answer));
    return answer;
}

DWORD CheckDeviceStatus(DWORD, DWORD) { return 0; }

DWORD ControlProc(DWORD enable) {
    if (!sectionsMapped()) return 0;
    put(header().wIOEnabled, enable);
    return 0;
}
