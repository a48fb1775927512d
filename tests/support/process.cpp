/*
 * Starts, waits for and closes the programs a test runs, and gives tests a folder listing and a
 * glass picture. A record from startProgram is meant to end in endProcess or stopProgram, which
 * wait through waitExit (polling waitFor) and then release the handles with closeProcess.
 */
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/base/clock.h"
#include "platform/base/handles.h"

PROCESS_INFORMATION startProgram(const std::string& commandLine) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into its command-line buffer, so it gets a writable copy of the
    // const string.
    std::string cmd = commandLine;
    EXPECT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << commandLine;
    return pi;
}

bool waitExit(const PROCESS_INFORMATION& pi, DWORD* code) {
    return waitFor([&] {
        DWORD c = STILL_ACTIVE;
        // A failed GetExitCodeProcess counts as still running, so the poll goes on until waitFor's
        // time is up.
        if (!GetExitCodeProcess(pi.hProcess, &c) || c == STILL_ACTIVE) return false;
        if (code) *code = c;
        return true;
    });
}

void endProcess(PROCESS_INFORMATION& pi) {
    // An empty record, as a failed start or closeProcess leaves it, is passed over.
    if (!pi.hProcess) return;
    if (!waitExit(pi)) {
        ADD_FAILURE() << "a program the test started did not end: it is ended by force";
        TerminateProcess(pi.hProcess, 9);
        waitExit(pi);
    }
    closeProcess(pi);
}

void closeProcess(PROCESS_INFORMATION& pi) {
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // Clearing the record makes a later endProcess or stopProgram on it return at once.
    pi = PROCESS_INFORMATION{};
}

void stopProgram(PROCESS_INFORMATION& pi, const std::string& stopLine) {
    if (!pi.hProcess) return;
    PROCESS_INFORMATION s = startProgram(stopLine);
    SCOPED_TRACE(stopLine);
    // The stop command is waited for first, then the program it stops.
    endProcess(s);
    endProcess(pi);
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path());
    return out;
}

void writeGlassPicture(const std::filesystem::path& file) {
    std::ofstream f(file, std::ios::binary);
    f << "P5\n60 80\n255\n";
    // One byte per pixel: rows 0 to 39 hold 30 and rows 40 to 79 hold 220, 4800 bytes after the
    // header.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 60; ++x) f << char(y < 40 ? 30 : 220);
}
