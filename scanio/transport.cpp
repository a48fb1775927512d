/*
 * Sends a scanner command and reads back its answer. On Windows 2000 this goes through the
 * port-sharing library's scanner call; otherwise it goes over a write pipe and a read pipe named
 * after a control port that a second library reports. One process-wide Transport record holds the
 * loaded library, the reservation handle, the pipe names and the flags that show a message only
 * once. WriteReadData reserves the port first. Before each pipe transfer, SetUsbTimeout sets a
 * timeout through the control port, and on failure it forgets the names so that GetUsbPortName
 * looks them up again.
 */
#include "scanio/transport.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/debug.h"
#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/files/fileapi.h"
#include "platform/registry/registry.h"
#include "scanio/messages.h"

namespace scanio {

namespace {

using RequestFn = DWORD (*)(HWND, const char*, DWORD);
using ReleaseFn = DWORD (*)(HWND, DWORD);
using ScannerFn = LONG (*)(DWORD, LONG, const BYTE*, LONG, BYTE*, LONG);
using PortNameFn = BOOL (*)(char*, DWORD);

// The name passed when asking the port-sharing library for priority.
constexpr const char* kPrinter = "Torvane K3820";
// Control codes sent to the control port with the timeout as decimal text.
constexpr DWORD kWriteTimeoutIoctl = 0x220018;
constexpr DWORD kReadTimeoutIoctl = 0x22001C;
// The largest single pipe read, and the size of the scratch buffers.
constexpr size_t kPiece = 4096;

// reserved is true only between a granted request and its release; handle holds the granted value,
// 1 to 99.
struct Transport {
    HMODULE portshare = 0;
    ReleaseFn release = nullptr;
    DWORD handle = 0;
    bool reserved = false;
    HWND owner = 0;
    bool namesKnown = false;
    std::string control, writePipe, readPipe;
    bool noNameShown = false;
    bool pipeShown = false;
};

Transport& t() {
    static Transport s;
    return s;
}

bool windows2000() { return machine::platform() == machine::Platform::Windows2000; }

// A missing key, a missing value or a value that is not a DWORD all give 0.
DWORD kivUsbOpen() {
    HKEY k = 0;
    DWORD v = 0, size = sizeof v, type = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Portshare", 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
    if (RegQueryValueExA(k, "KivUsbOpen", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        v = 0;
    RegCloseKey(k);
    return v;
}

void forgetNames() {
    t().namesKnown = false;
    t().control.clear();
    t().writePipe.clear();
    t().readPipe.clear();
}

// How long a read waits for what an earlier answer left in the read pipe.
constexpr DWORD kStaleReadMs = 1;
// At most 16 reads of up to 4096 bytes are dropped per command; the first empty or failed read
// stops early.
constexpr int kStaleReads = 16;

// Drops what an earlier answer left in the read pipe (the tail of an answer
// longer than asked, junk that came before one), so the next command's
// answer is read from its first byte.
void dropStaleInput() {
    HANDLE r = CreateFileA(t().readPipe.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, 0);
    if (r == INVALID_HANDLE_VALUE) return;
    // The short read timeout lets an empty pipe answer at once.
    SetUsbTimeout(false, kStaleReadMs);
    std::vector<BYTE> scratch(kPiece);
    for (int i = 0; i < kStaleReads; ++i) {
        DWORD got = 0;
        if (!ReadFile(r, scratch.data(), DWORD(scratch.size()), &got, nullptr) || got == 0) break;
        twainDebug("%u stale bytes dropped", unsigned(got));
    }
    CloseHandle(r);
}

// The older systems' road: the command on the write pipe, the answer from the read pipe.
LONG pipeTransaction(const BYTE* command, LONG length, BYTE* answer, LONG answerLength) {
    // Without port names, message 17 is shown once per module lifetime and the transfer fails with
    // 0.
    if (!GetUsbPortName()) {
        if (!t().noNameShown) ShowScanMessage(17);
        t().noNameShown = true;
        return 0;
    }
    dropStaleInput();
    HANDLE w = CreateFileA(t().writePipe.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, 0);
    if (w == INVALID_HANDLE_VALUE) {
        ShowScanMessage(16);
        return 0;
    }
    SetUsbTimeout(true, 5000);
    DWORD written = 0;
    BOOL ok = WriteFile(w, command, DWORD(length), &written, nullptr);
    CloseHandle(w);
    if (!ok || written != DWORD(length)) {
        ShowScanMessage(18);
        return 0;
    }
    HANDLE r = CreateFileA(t().readPipe.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, 0);
    if (r == INVALID_HANDLE_VALUE) {
        ShowScanMessage(16);
        return 0;
    }
    // The first read asks for at most 4096 bytes, with a 20 s timeout for pieces of 100 bytes or
    // more and 10 s below that.
    size_t piece = std::min<size_t>(size_t(answerLength), kPiece);
    SetUsbTimeout(false, piece >= 100 ? 20000 : 10000);
    LONG total = 0;
    std::vector<BYTE> buffer(kPiece);
    bool failed = false;
    while (total < answerLength) {
        std::fill(buffer.begin(), buffer.end(), 0);
        DWORD got = 0;
        if (!ReadFile(r, buffer.data(), DWORD(piece), &got, nullptr)) {
            failed = true;
            break;
        }
        size_t take = std::min<size_t>(got, size_t(answerLength - total));
        std::memcpy(answer + total, buffer.data(), take);
        total += LONG(take);
        // A short read ends the loop; the total check below then decides failure.
        if (got < piece) {
            twainDebug("ReadFile(%u/%u) : LastError=%u", unsigned(got), unsigned(piece), unsigned(GetLastError()));
            break;
        }
        // The last piece asks only for the remainder, e.g. 10000 bytes are read as 4096, 4096 and
        // 1808.
        if (size_t(answerLength - total) < kPiece) piece = size_t(answerLength - total);
    }
    CloseHandle(r);
    // An answer length of 0 also returns 0, the same value a failure gives.
    if (failed || total != answerLength) {
        ShowScanMessage(18);
        return 0;
    }
    return total;
}

}  // namespace

// Text longer than 255 characters is truncated before the prefix and newline are added for the
// debugger.
void twainDebug(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line = std::string("TWAIN : ") + text + "\n";
    OutputDebugStringA(line.c_str());
}

void setPortOwner(HWND owner) { t().owner = owner; }
HWND portOwner() { return t().owner; }
bool portReserved() { return t().reserved; }

// Returns 1 on success; a second call while reserved also returns 1 with no count, so one release
// undoes it. Without the library, the call fails only on Windows 2000; elsewhere it succeeds
// without a reservation and the load is tried again on the next call.
int ReservePort() {
    Transport& s = t();
    if (s.reserved) {
        twainDebug("Port already reserved");
        return 1;
    }
    s.portshare = LoadLibraryA("Portshare.dll");
    if (!s.portshare) {
        if (windows2000()) {
            twainDebug("PortContention DLL(Portshare.DLL) LoadLibrary failed");
            return 0;
        }
        twainDebug("PortContention DLL(Portshare.DLL) LoadLibrary failed but ignored");
        return 1;
    }
    auto request = procAs<RequestFn>(s.portshare, "RequestCommPriority");
    s.release = procAs<ReleaseFn>(s.portshare, "ReleaseCommPriority");
    DWORD h = request && s.release ? request(s.owner, kPrinter, 0) : 0;
    // Only a value from 1 to 99 counts as granted; anything else frees the library and fails.
    if (h >= 1 && h <= 99) {
        s.handle = h;
        s.reserved = true;
        if (windows2000() && kivUsbOpen()) {
            twainDebug("KIV going into ReadFile");
            Sleep(500);
        }
        twainDebug("PortRequested");
        return 1;
    }
    FreeLibrary(s.portshare);
    s.portshare = 0;
    s.release = nullptr;
    twainDebug("Port is Busy or an error");
    return 0;
}

// The reservation is cleared even when the library's release call fails.
void ReleasePort() {
    Transport& s = t();
    if (!s.reserved) {
        twainDebug("Port already released");
        return;
    }
    DWORD r = s.release ? s.release(s.owner, s.handle) : 0;
    twainDebug(r ? "PortReleased" : "PortRelease failed");
    s.reserved = false;
    s.handle = 0;
    s.release = nullptr;
    if (s.portshare) FreeLibrary(s.portshare);
    s.portshare = 0;
}

// Returns the answer length, or 0 on failure. On the pipe road the port is released only when a
// transfer fails; on Windows 2000 it stays reserved either way.
LONG WriteReadData(const BYTE* command, LONG length, BYTE* answer, LONG answerLength) {
    if (!ReservePort()) {
        ShowScanMessage(8);
        return 0;
    }
    Transport& s = t();
    if (windows2000()) {
        auto send = s.portshare ? procAs<ScannerFn>(s.portshare, "SendCommandScanner") : nullptr;
        LONG n = send ? send(s.handle, 0, command, length, answer, answerLength) : 0;
        if (n != answerLength) {
            twainDebug("ReadFile Failed(%d/%d)", int(n), int(answerLength));
            return 0;
        }
        return n;
    }
    LONG n = pipeTransaction(command, length, answer, answerLength);
    if (n == 0) ReleasePort();
    return n;
}

// Once found, the names stay cached until forgetNames or resetTransport; until then the library is
// loaded and freed on each call.
int GetUsbPortName() {
    Transport& s = t();
    if (s.namesKnown) {
        twainDebug("GetUsbPortName : Port has already got");
        return 1;
    }
    HMODULE lib = LoadLibraryA("qvusbopn.dll");
    if (!lib) {
        twainDebug("Get USB PortNameLoadLibrary fail...");
        return 0;
    }
    auto get = procAs<PortNameFn>(lib, "GetControlPortName");
    char name[256] = {};
    if (get && get(name, 255)) {
        // The last byte is forced to 0 so the copied name always ends within the buffer.
        name[255] = 0;
        s.control = name;
        s.writePipe = s.control + "\\PIPE00";
        s.readPipe = s.control + "\\PIPE01";
        s.namesKnown = true;
    }
    FreeLibrary(lib);
    return s.namesKnown ? 1 : 0;
}

// Does nothing on Windows 2000 or before the names are known. The control port is tried up to 5
// times; failing that, message 16 is shown once and the names are forgotten.
void SetUsbTimeout(bool write, DWORD ms) {
    Transport& s = t();
    if (windows2000() || !s.namesKnown) return;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 5 && h == INVALID_HANDLE_VALUE; ++i)
        h = CreateFileA(s.control.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, 0);
    if (h == INVALID_HANDLE_VALUE) {
        if (!s.pipeShown) ShowScanMessage(16);
        s.pipeShown = true;
        forgetNames();
        return;
    }
    char in[8] = {}, out[8] = {};
    // The timeout travels as decimal text in 8 bytes, e.g. 20000 as "20000", so up to 7 digits
    // fit.
    std::snprintf(in, sizeof in, "%u", unsigned(ms));
    DWORD done = 0;
    if (!DeviceIoControl(h, write ? kWriteTimeoutIoctl : kReadTimeoutIoctl, in, sizeof in, out, sizeof out, &done,
                         nullptr))
        forgetNames();
    CloseHandle(h);
}

// Frees the library without calling its release function and clears every field, including the
// once-only message flags.
void resetTransport() {
    Transport& s = t();
    if (s.portshare) FreeLibrary(s.portshare);
    s = Transport{};
}

}  // namespace scanio
