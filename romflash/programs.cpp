/*
 * Finds the control centre's folder in the registry, builds its command line, and starts programs
 * hidden without waiting for them. The dialog uses these to stop the programs that share the
 * device before a download and to start them again afterwards.
 */
#include "romflash/programs.h"

#include <cstring>

#include "platform/base/handles.h"
#include "platform/ipc/process.h"
#include "platform/registry/registry.h"
#include "romflash/debugline.h"

namespace romflash {

bool installFolder(std::string* folder) {
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char buffer[256] = {};
    // One byte is held back from the buffer, so the zero-filled last byte stays a terminator even
    // when the value fills all 255 bytes given.
    DWORD type = 0, size = sizeof buffer - 1;
    LONG r = RegQueryValueExA(key, kInstallValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    // The key is closed before the result is checked, so no return path leaves it open.
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // Ended by the size read, never by a terminator that may be missing.
    *folder = std::string(buffer, strnlen(buffer, size));
    return true;
}

std::string controlCentreCommand(const std::string& folder, const std::string& arguments) {
    // The path is quoted, so a folder with blanks names no other program.
    std::string command = "\"" + folder + "\\tvnk3820.exe\"";
    if (!arguments.empty()) command += " " + arguments;
    return command;
}

bool startHidden(const std::string& commandLine) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into its command line, so it gets a writable copy rather than the
    // caller's string.
    std::string cmd = commandLine;
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        debugLine("Failed to start %s", commandLine.c_str());
        return false;
    }
    // Both handles are closed at once: nothing waits for the program or reads its exit code.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

}  // namespace romflash
