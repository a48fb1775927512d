/*
 * Starts and stops the package's helper programs by running each from the system directory with a
 * switch: "-u" stops a program and "-i" starts the port host. startProgram wraps CreateProcessA
 * and can wait for the child to end. The stop calls each wait up to kStopWaitMs. Whether the port
 * host runs is judged from the window handle stored as "hWndPortshare" under kPortshareKey, so
 * startPortHost launches the host only when that value names no live window.
 */
#include "setup/drvsetup/programs.h"

#include "platform/base/clock.h"
#include "platform/base/handles.h"
#include "platform/base/machine.h"
#include "platform/ipc/cmdline.h"
#include "platform/ipc/process.h"
#include "platform/ipc/sync.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "setup/drvsetup/names.h"
#include "setup/drvsetup/report.h"

namespace drvsetup {

namespace {
constexpr DWORD kStopWaitMs = 10000;
}

bool startProgram(const std::string& commandLine, INT show, DWORD waitMs, DWORD* exitCode) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into its command-line buffer, so it gets a modifiable copy.
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si,
                        &pi))
        return false;
    bool ok = true;
    // With waitMs 0 nothing waits and *exitCode is left untouched; on a timeout ok is false and
    // the code stays STILL_ACTIVE.
    if (waitMs) {
        ok = WaitForSingleObject(pi.hProcess, waitMs) == WAIT_OBJECT_0;
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(pi.hProcess, &code);
        if (exitCode) *exitCode = code;
    }
    // Both handles are closed whether or not the wait ended; the child keeps running.
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return ok;
}

std::string systemCommand(const char* name, const char* arguments) {
    std::string path = machine::systemDirectory() + "\\" + name;
    std::string line = ipc::quoteArgument(path);
    // A null or empty argument string gives the quoted path alone.
    if (arguments && *arguments) line += std::string(" ") + arguments;
    return line;
}

void stopPackagePrograms() {
    // Each "-u" run ends once its program has gone; then the pause gives
    // the stopped programs time to let go of their files.
    startProgram(systemCommand("qrvbces.exe", "-u"), SW_HIDE, kStopWaitMs);
    // The port host is stopped after the "-u" run of qrvbces.exe, and the pause follows both
    // stops.
    stopPortHost();
    Sleep(2000);
}

void stopPortHost() { startProgram(systemCommand("Portshare.exe", "-u"), SW_HIDE, kStopWaitMs); }

bool portHostRunning() {
    HKEY key = 0;
    DWORD hwnd = 0, size = sizeof hwnd, type = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortshareKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        // A missing value or one that is not REG_DWORD counts as no window.
        if (RegQueryValueExA(key, "hWndPortshare", nullptr, &type, reinterpret_cast<BYTE*>(&hwnd), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD)
            hwnd = 0;
        RegCloseKey(key);
    }
    // A stored handle that no longer names a window, for example after the host ended without
    // clearing it, counts as not running.
    return hwnd && IsWindow(hwnd);
}

void startPortHost() {
    // This check keeps a second instance from being started.
    if (portHostRunning()) return;
    debugLine("RUN Portshare.EXE");
    // Started without a wait, so the installer does not block on the host.
    startProgram(systemCommand("Portshare", "-i"), SW_SHOWNORMAL);
}

}  // namespace drvsetup
