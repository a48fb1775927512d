// Starting the package's programs.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace drvsetup {

// Starts a command line with a show command. With a wait (milliseconds,
// 0 for none) it waits for the program to end and sets *exitCode; answers
// whether it started (and, when waited for, ended in time).
bool startProgram(const std::string& commandLine, INT show, DWORD waitMs = 0, DWORD* exitCode = nullptr);

// "<system directory>\<name>" quoted for a command line, then the arguments.
std::string systemCommand(const char* name, const char* arguments);

// Stops the package's background programs ("-u") and waits until they have
// ended before the files they hold are replaced.
void stopPackagePrograms();

// Stops the port host ("-u") and waits until it has ended.
void stopPortHost();

// Whether "hWndPortshare" names a live window.
bool portHostRunning();

// Starts the port host unless it runs already.
void startPortHost();

}  // namespace drvsetup
