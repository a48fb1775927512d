#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/base/clock.h"

PROCESS_INFORMATION startProgram(const std::string& commandLine) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string cmd = commandLine;
    EXPECT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << commandLine;
    return pi;
}

bool waitExit(const PROCESS_INFORMATION& pi, DWORD* code) {
    // Counted in real time: Sleep follows the machine clock, which a test
    // may have replaced.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
        DWORD c = STILL_ACTIVE;
        if (GetExitCodeProcess(pi.hProcess, &c) && c != STILL_ACTIVE) {
            if (code) *code = c;
            return true;
        }
        if (std::chrono::steady_clock::now() > end) return false;
        Sleep(10);
    }
}
