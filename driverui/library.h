// Library-wide state of the driver interface: its own module handle and
// file name, the resource library, and the one critical section that
// serialises settings priming and INI updates.
#pragma once

#include <mutex>
#include <string>

#include "platform/base/wintypes.h"

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// Starts the library once (loads the resource library); every export
// calls it first, because the module loader runs no entry point.
void ensureLibraryStarted();
// The resource library's handle (0 when it could not be loaded).
HMODULE resourceLibrary();
// The Windows path of this library's own file: where it lies in the
// machine, or the driver directory's "2" folder, where the spooler keeps
// the driver's files, when it was loaded from outside the machine.
std::string ownModuleFileName();
std::recursive_mutex& libraryLock();
