// Opening, reading and writing a printer's port, and its on-line status.
// Each process keeps the handles it opened in its own table; the shared
// hRead/hWrite fields only say whether a handle is open, because a handle
// value means nothing in another process.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/devicepacket.h"
#include "platform/base/clock.h"
#include "platform/base/debug.h"
#include "platform/base/lasterror.h"
#include "platform/devices/deviceio.h"
#include "platform/files/fileapi.h"
#include "portshare/debuglog.h"
#include "portshare/internal.h"
#include "portshare/portshare.h"
#include "portshare/regutil.h"
#include "portshare/state.h"

namespace portshare {
namespace {

// The handles this process opened for the entry.
HANDLE& readHandle(int index) { return g_portshare.readHandles[index]; }
HANDLE& writeHandle(int index) { return g_portshare.writeHandles[index]; }

constexpr DWORD IOCTL_ECP_SETTING_0 = 0x182004;
constexpr DWORD IOCTL_ECP_SETTING_7 = 0x182014;
constexpr DWORD IOCTL_SET_TIMEOUTS = 0x1B001C;
constexpr DWORD IOCTL_MAKER_WRITE_TIMEOUT = 0x220018;
constexpr DWORD IOCTL_MAKER_READ_TIMEOUT = 0x22001C;

bool usable(int index) { return validIndex(index) && get(entry(index).wInUse) == 1; }
bool isEcp(const PortEntry& e) { return std::strstr(e.szDevice, "MeskEcp") != nullptr; }

void ecpSettings(HANDLE h) {
    BYTE in0 = 0, in7 = 7, out[4];
    DWORD n = 0;
    if (!DeviceIoControl(h, IOCTL_ECP_SETTING_0, &in0, 1, out, sizeof out, &n, nullptr))
        DebugPrint("Portshare : ECP setting 0x182004 failed - %ld\n", long(GetLastError()));
    if (!DeviceIoControl(h, IOCTL_ECP_SETTING_7, &in7, 1, out, sizeof out, &n, nullptr))
        DebugPrint("Portshare : ECP setting 0x182014 failed - %ld\n", long(GetLastError()));
}

void ecpTimeouts(HANDLE h) {
    DWORD values[5] = {1, 0, 50, 0, 1000};
    DWORD n = 0;
    if (!DeviceIoControl(h, IOCTL_SET_TIMEOUTS, values, sizeof values, nullptr, 0, &n, nullptr))
        OutputDebugStringA("WUPT : Failed ECP_SET_TIMEOUTS\n");
}

// The bytes in hex, " %02x" each, up to 64 to a debug line: the log file
// is opened once per line, not once per byte. Nothing is formatted while
// neither the log file nor a debugger takes the lines.
void dumpHex(const BYTE* data, DWORD size) {
    if (get(header().wDebugLog) == 0 && !IsDebuggerPresent()) return;
    constexpr DWORD kPerLine = 64;
    for (DWORD at = 0; at < size; at += kPerLine) {
        char line[kPerLine * 3 + 1];
        DWORD n = std::min(kPerLine, size - at);
        for (DWORD i = 0; i < n; ++i) std::snprintf(line + 3 * i, 4, " %02x", unsigned(data[at + i]));
        DebugPrint("%s", line);
    }
}

void mark(LONG& field, HANDLE h) { put(field, h == INVALID_HANDLE_VALUE ? kClosedHandle : LONG(h)); }

// Opens the shared parallel-port handle (both fields).
int openLpt(int index) {
    PortEntry& e = entry(index);
    if (readHandle(index) != INVALID_HANDLE_VALUE) return 0;
    HANDLE h = CreateFileA(e.szReadPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) {
        DebugPrint("Portshare : READ PORT OPEN FAILED - %ld for %s\n", long(GetLastError()), e.szReadPath);
        return is9x() ? 1 : 0;
    }
    readHandle(index) = writeHandle(index) = h;
    mark(e.hRead, h);
    mark(e.hWrite, h);
    if (!is9x() && isEcp(e)) ecpSettings(h);
    return 0;
}

void closeLpt(int index) {
    PortEntry& e = entry(index);
    if (readHandle(index) == INVALID_HANDLE_VALUE) {
        DebugPrint("Portshare : port handle already closed\n");
    } else if (!CloseHandle(readHandle(index))) {
        DebugPrint("Portshare : CloseHandle failed - %ld\n", long(GetLastError()));
    }
    readHandle(index) = writeHandle(index) = INVALID_HANDLE_VALUE;
    mark(e.hRead, INVALID_HANDLE_VALUE);
    mark(e.hWrite, INVALID_HANDLE_VALUE);
}

void setLptReadTimeouts(int index) {
    DebugPrint("Portshare : set Time out for LPT\n");
    COMMTIMEOUTS t{};
    GetCommTimeouts(readHandle(index), &t);
    t.ReadIntervalTimeout = 50;
    t.ReadTotalTimeoutMultiplier = 1;
    t.ReadTotalTimeoutConstant = 1;
    SetCommTimeouts(readHandle(index), &t);
    if (!is9x() && isEcp(entry(index))) ecpTimeouts(readHandle(index));
}

void makerTimeout(int index, DWORD code, DWORD ms) {
    PortEntry& e = entry(index);
    HANDLE h = CreateFileA(e.szDevice, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) return;
    char in[10] = {}, out[10] = {};
    std::snprintf(in, sizeof in, "%u", unsigned(ms));
    DWORD n = 0;
    if (!DeviceIoControl(h, code, in, sizeof in, out, sizeof out, &n, nullptr))
        DebugPrint("Portshare : USB time-out request failed - %ld\n", long(GetLastError()));
    CloseHandle(h);
}

DWORD usbLinked(int index, const char* classKey, bool win2000) {
    PortEntry& e = entry(index);
    size_t len = strnlen(e.szDevice, sizeof e.szDevice);
    if (len == 0 || len < 18) return 0;
    char name[260];
    copyText(name, sizeof name, e.szDevice);
    name[0] = name[1] = name[3] = '#';
    if (win2000) {
        name[4] = 'U';
        name[5] = 'S';
        name[6] = 'B';
        name[8] = 'V';
        name[17] = 'P';
    }
    std::string path = std::string(classKey) + "\\" + name + "\\#\\Control";
    return readDword(path.c_str(), "Linked").value_or(0);
}

}  // namespace

void forgetHandles() {
    for (int i = 0; i < kPortEntries; ++i) {
        if (readHandle(i) != INVALID_HANDLE_VALUE) CloseHandle(readHandle(i));
        if (writeHandle(i) != INVALID_HANDLE_VALUE && writeHandle(i) != readHandle(i)) CloseHandle(writeHandle(i));
        readHandle(i) = writeHandle(i) = INVALID_HANDLE_VALUE;
    }
}

bool ownsReadHandle(int index) { return validIndex(index) && readHandle(index) != INVALID_HANDLE_VALUE; }
bool ownsWriteHandle(int index) { return validIndex(index) && writeHandle(index) != INVALID_HANDLE_VALUE; }

int OpenReadHandle(int index) {
    if (!usable(index)) return 0;
    PortEntry& e = entry(index);
    DWORD type = get(e.wPortType);
    if (type == PORTTYPE_LPT) return openLpt(index);
    if (type != PORTTYPE_USB) return 0;
    if (readHandle(index) != INVALID_HANDLE_VALUE) return 0;
    HANDLE h = CreateFileA(e.szReadPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) {
        DebugPrint("Portshare : READ PORT OPEN FAILED - %ld for %s\n", long(GetLastError()), e.szReadPath);
        return 1;
    }
    readHandle(index) = h;
    mark(e.hRead, h);
    return 0;
}

int OpenWriteHandle(int index) {
    if (!usable(index)) return 0;
    PortEntry& e = entry(index);
    DWORD type = get(e.wPortType);
    if (type == PORTTYPE_LPT) {
        openLpt(index);
        return 0;
    }
    if (type != PORTTYPE_USB || writeHandle(index) != INVALID_HANDLE_VALUE) return 0;
    HANDLE h = CreateFileA(e.szWritePath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) {
        DebugPrint("Portshare : WRITE PORT OPEN FAILED - %ld for %s\n", long(GetLastError()), e.szWritePath);
        return 0;
    }
    writeHandle(index) = h;
    mark(e.hWrite, h);
    return 0;
}

void CloseReadHandle(int index) {
    if (!usable(index)) return;
    PortEntry& e = entry(index);
    if (get(e.wPortType) == PORTTYPE_LPT) return closeLpt(index);
    if (readHandle(index) == INVALID_HANDLE_VALUE) {
        DebugPrint("Portshare : read handle already closed\n");
        return;
    }
    if (!CloseHandle(readHandle(index))) DebugPrint("Portshare : CloseHandle failed - %ld\n", long(GetLastError()));
    readHandle(index) = INVALID_HANDLE_VALUE;
    mark(e.hRead, INVALID_HANDLE_VALUE);
}

void CloseWriteHandle(int index) {
    if (!usable(index)) return;
    PortEntry& e = entry(index);
    if (get(e.wPortType) == PORTTYPE_LPT) return closeLpt(index);
    if (writeHandle(index) == INVALID_HANDLE_VALUE) {
        DebugPrint("Portshare : write handle already closed\n");
        return;
    }
    if (!CloseHandle(writeHandle(index))) DebugPrint("Portshare : CloseHandle failed - %ld\n", long(GetLastError()));
    writeHandle(index) = INVALID_HANDLE_VALUE;
    mark(e.hWrite, INVALID_HANDLE_VALUE);
}

LONG SendDataPort(int index, LONG, const BYTE* data, LONG length) {
    if (!usable(index) || get(header().wIOEnabled) == 0) {
        DebugPrint("Portshare : SendDataPort - Invalid port\n");
        return 0;
    }
    if (writeHandle(index) == INVALID_HANDLE_VALUE || length <= 0) return 0;
    PortEntry& e = entry(index);
    HANDLE h = writeHandle(index);
    DWORD type = get(e.wPortType);
    if (type == PORTTYPE_LPT) {
        COMMTIMEOUTS t{};
        GetCommTimeouts(h, &t);
        t.WriteTotalTimeoutMultiplier = 1;
        t.WriteTotalTimeoutConstant = 1;
        SetCommTimeouts(h, &t);
        if (!is9x() && isEcp(e)) ecpTimeouts(h);
    } else if (type == PORTTYPE_USB && is9x()) {
        SetWriteTimeOut(index, 5000);
    }
    DWORD done = 0;
    if (!WriteFile(h, data, DWORD(length), &done, nullptr)) {
        DebugPrint("Portshare : SendDataPort - Write error - %ld\n", long(GetLastError()));
        return 0;
    }
    DebugPrint("Portshare : SendDataPort wrote %i bytes\n", int(done));
    dumpHex(data, done);
    return LONG(done);
}

LONG ReadDataPort(int index, LONG, BYTE* buffer, LONG length) {
    if (!usable(index) || get(header().wIOEnabled) == 0) {
        DebugPrint("Portshare : ReadDataPort - Invalid port\n");
        return 0;
    }
    if (readHandle(index) == INVALID_HANDLE_VALUE || length <= 0) return 0;
    PortEntry& e = entry(index);
    DWORD type = get(e.wPortType);
    if (type == PORTTYPE_LPT)
        setLptReadTimeouts(index);
    else if (type == PORTTYPE_USB && is9x())
        SetReadTimeOut(index, 300);
    DWORD want = DWORD(length) < kPortBuffer ? DWORD(length) : DWORD(kPortBuffer);
    DWORD done = 0;
    if (!ReadFile(readHandle(index), buffer, want, &done, nullptr)) done = 0;
    if (done > want) done = want;
    DebugPrint("Portshare : ReadDataPort read %i bytes\n", int(done));
    dumpHex(buffer, std::min<DWORD>(done, 10));
    return LONG(done);
}

LONG ReadDataPortExact(int index, LONG, BYTE* buffer, LONG wanted, ReadFilter* filter) {
    if (!validIndex(index) || readHandle(index) == INVALID_HANDLE_VALUE) {
        DebugPrint("Portshare : ReadDataPort - PortOpen error - %ld\n", long(GetLastError()));
        return 0;
    }
    if (wanted <= 0) return 0;
    PortEntry& e = entry(index);
    DWORD type = get(e.wPortType);
    if (type == PORTTYPE_LPT)
        setLptReadTimeouts(index);
    else if (type == PORTTYPE_USB && is9x())
        SetReadTimeOut(index, 300);
    // Every read asks for a whole buffer: a read returns one transfer, so
    // an answer longer than wanted is read whole and its tail dropped here
    // instead of being taken for the start of the next answer.
    std::vector<BYTE> scratch(kPortBuffer);
    DWORD monitor = FindMonitor(e.szPrinter, index);
    int alertRecord = isMonitorIndex(monitor) ? int(monitor) : -1;
    LONG total = 0;
    DWORD lastRead = 0;
    int failures = 0;
    // A read that succeeds without bytes counts with the failed reads, so a
    // port whose time-out answers "nothing" ends the loop as well. A read on
    // a USB port of Windows NT waits in the driver until data comes or the
    // driver's read limit passes, so each failed read there is a whole read
    // limit: three of them in a row end the answer of a device that does
    // not answer.
    // The other ports' reads end after their own short time-outs.
    const int maxFailures = type == PORTTYPE_USB && !is9x() ? 3 : 50;
    while (total < wanted && failures < maxFailures) {
        std::memset(scratch.data(), 0, scratch.size());
        DWORD done = 0;
        BOOL ok = ReadFile(readHandle(index), scratch.data(), DWORD(scratch.size()), &done, nullptr);
        if (done > scratch.size()) done = DWORD(scratch.size());
        if (!ok || done == 0) {
            ++failures;
            Sleep(5);
            DebugPrint("Portshare : ReadDataPortExact - error %ld\n", long(ok ? 0 : GetLastError()));
            continue;
        }
        // The device answers: the reads that fail count from here (a link
        // test's answer, maybe another program's, is no answer to this).
        if (!isLoopbackAnswer(scratch.data(), done)) failures = 0;
        lastRead = done;
        // An alert that came as a read of its own is no scanner data, nor is
        // what the filter takes.
        done = DWORD(takeAlerts(alertRecord, scratch.data(), done));
        if (filter) {
            done = DWORD(filter->take(scratch.data(), done, total));
            if (filter->ended()) break;
        }
        LONG take = std::min<LONG>(LONG(done), wanted - total);
        std::memcpy(buffer + total, scratch.data(), size_t(take));
        total += take;
    }
    // A transfer of a multiple of 64 bytes is followed by a zero-length one.
    if (total != 0 && lastRead % 64 == 0) {
        BYTE tail[10];
        DWORD done = 0;
        ReadFile(readHandle(index), tail, sizeof tail, &done, nullptr);
    }
    return total;
}

void SetReadTimeOut(int index, DWORD ms) {
    if (validIndex(index)) makerTimeout(index, IOCTL_MAKER_READ_TIMEOUT, ms);
}
void SetWriteTimeOut(int index, DWORD ms) {
    if (validIndex(index)) makerTimeout(index, IOCTL_MAKER_WRITE_TIMEOUT, ms);
}

DWORD GetUsbPortStatus9x(int index) {
    return usbLinked(index, "System\\CurrentControlSet\\Control\\DeviceClasses\\{76f4b720-f62f-11d1-9c52-000083612aa1}",
                     false);
}

DWORD GetUsbPortStatus2000(int index) {
    return usbLinked(index, "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
                     true);
}

DWORD GetLptPortStatus(int index) {
    PortEntry& e = entry(index);
    if (get(e.wClientFlags) & 1) return 1;
    DWORD remembered = get(e.wPortStatus);
    // The answer to this test, whoever reads the port (its reader wakes
    // this wait), within 2.5 seconds.
    if (waitLinkAnswer(index, SendLoopback(index), 2500)) return 1;
    return portHeld(index) ? remembered : 0;
}

DWORD GetPortStatus(int index) {
    if (!validIndex(index)) return 0;
    DWORD type = get(entry(index).wPortType);
    DWORD status = 0;
    if (type == PORTTYPE_USB)
        status = get(header().wOSClass) <= OS_NT4 ? GetUsbPortStatus9x(index) : GetUsbPortStatus2000(index);
    else if (type == PORTTYPE_LPT)
        status = GetLptPortStatus(index);
    DebugPrint("Portshare : GetPortStatus %i\n", int(status));
    return status ? 1 : 0;
}

}  // namespace portshare
