// Programs started from a test by their original names ("Portshare.exe -i"),
// found by the process stand-in's name map, and waited for.
#pragma once

#include <string>

#include "platform/ipc/process.h"

// Starts the command line; a failed start fails the test.
PROCESS_INFORMATION startProgram(const std::string& commandLine);

// Waits for the process to end, at most two minutes of real time, which
// only a hang reaches; true when it ended, with its exit code in `code`.
bool waitExit(const PROCESS_INFORMATION& pi, DWORD* code = nullptr);
