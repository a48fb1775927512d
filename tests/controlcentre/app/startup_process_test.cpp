// The program as its own process on a fresh machine root: one instance
// runs, a second one hands over its switch and ends, "/shutdown" ends the
// running one, and "/shutdown" alone touches nothing.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/clock.h"
#include "platform/base/handles.h"
#include "platform/ipc/process.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "tests/support/testroot.h"

namespace {

constexpr const char* kTitle = "Torvane K3820 Settings";

PROCESS_INFORMATION start(const std::string& commandLine) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string cmd = commandLine;
    EXPECT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << commandLine;
    return pi;
}

// Waits (at most 30 s of real time) for the process to end; its exit code.
bool waitExit(const PROCESS_INFORMATION& pi, DWORD* code = nullptr) {
    for (int i = 0; i < 3000; ++i) {
        DWORD c = STILL_ACTIVE;
        GetExitCodeProcess(pi.hProcess, &c);
        if (c != STILL_ACTIVE) {
            if (code) *code = c;
            return true;
        }
        Sleep(10);
    }
    return false;
}

HWND waitWindow(const char* title) {
    for (int i = 0; i < 3000; ++i) {
        HWND w = FindWindowA(nullptr, title);
        if (w && IsWindow(w)) return w;
        Sleep(10);
    }
    return 0;
}

bool settingsKeyExists() {
    HKEY k = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Torvane\\K3820 All-In-One", 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

TEST(StartupProcess, ShutdownWithoutAnInstanceTouchesNothing) {
    TestRoot root;
    PROCESS_INFORMATION pi = start("tvnk3820.exe /SHUTDOWN");
    ASSERT_TRUE(waitExit(pi));
    EXPECT_FALSE(FindWindowA(nullptr, kTitle));
    EXPECT_FALSE(FindWindowA(nullptr, "MFPAlert"));
    EXPECT_FALSE(settingsKeyExists());
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

TEST(StartupProcess, SecondInstanceEndsAndShutdownStopsTheRunningOne) {
    TestRoot root;
    PROCESS_INFORMATION first = start("tvnk3820.exe");
    HWND main = waitWindow(kTitle);
    ASSERT_TRUE(main);
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    EXPECT_EQ(pid, first.dwProcessId);
    EXPECT_TRUE(settingsKeyExists());  // the first run's defaults

    // A plain second start and "/register /setup" end at once; the first keeps running.
    for (const char* line : {"tvnk3820.exe", "tvnk3820.exe /register /setup"}) {
        PROCESS_INFORMATION second = start(line);
        EXPECT_TRUE(waitExit(second)) << line;
        CloseHandle(second.hProcess);
        CloseHandle(second.hThread);
    }
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(FindWindowA(nullptr, kTitle), main);

    PROCESS_INFORMATION stop = start("tvnk3820.exe /shutdown");
    EXPECT_TRUE(waitExit(stop));
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(waitExit(first, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(IsWindow(main));
    for (HANDLE h : {first.hProcess, first.hThread, stop.hProcess, stop.hThread}) CloseHandle(h);
}

}  // namespace
