// Programs started from a test by their original names ("Portshare.exe -i"),
// found by the process stand-in's name map, and waited for; and what the
// tests across processes look at while they wait.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/wintypes.h"
#include "platform/ipc/process.h"
#include "platform/registry/registry.h"

// Starts the command line; a failed start fails the test.
PROCESS_INFORMATION startProgram(const std::string& commandLine);

// Waits for the process to end, at most two minutes of real time, which
// only a hang reaches; true when it ended, with its exit code in `code`.
bool waitExit(const PROCESS_INFORMATION& pi, DWORD* code = nullptr);

// Closes the process's handles and clears the record.
void closeProcess(PROCESS_INFORMATION& pi);

// Waits for a process the test asked to end, then closes it. One that does
// not end (a hang) fails the test and is ended by force, so that no
// program outlives its test (and holds the test runner's output open).
void endProcess(PROCESS_INFORMATION& pi);

// Stops a program the test started by running its stop command line
// ("Portshare.exe -u"), waits for both to end (a hang fails the test) and
// closes both; nothing when the record holds no process.
void stopProgram(PROCESS_INFORMATION& pi, const std::string& stopLine);

// Waits until done() holds, polling; false only when `seconds` of real
// time pass first (a hang). Counted in real time: Sleep follows the
// machine clock, which a test may have replaced.
template <class Done>
bool waitFor(Done done, int seconds = 120) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Sleep(10);
    }
    return true;
}

// The port host's window the library published, or 0.
inline HWND publishedHost() {
    HKEY k = 0;
    DWORD v = 0, size = sizeof v;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Portshare", 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
    if (RegQueryValueExA(k, "hWndPortshare", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS)
        v = 0;
    RegCloseKey(k);
    return v;
}

// The files in a folder (none when it does not exist).
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder);

// Writes the page a test lays on the simulated scanner's glass: a 60 by 80
// grey PGM picture, dark in its upper half and light below.
void writeGlassPicture(const std::filesystem::path& file);

// Gives the printer that spooler port (its key is made when missing).
inline void setPrinterPort(const std::string& printer, const std::string& port) {
    HKEY k = 0;
    const std::string key = "System\\CurrentControlSet\\Control\\Print\\Printers\\" + printer;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS)
        << key;
    RegSetValueExA(k, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()), DWORD(port.size() + 1));
    RegCloseKey(k);
}
