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
    return waitFor([&] {
        DWORD c = STILL_ACTIVE;
        if (!GetExitCodeProcess(pi.hProcess, &c) || c == STILL_ACTIVE) return false;
        if (code) *code = c;
        return true;
    });
}
