// Modules: LoadLibrary/GetProcAddress/FreeLibrary over dlopen. A module is
// found by its original file name ("KT38DRIV.DLL"), compared without case
// and without extension, first as a path in the machine (when the name has
// a folder), then in the machine's system and driver folders, then in the
// folders of K3820_MODULE_PATH where the build puts its libraries
// (a file "libportshare.so" or "Portshare.so" answers "Portshare.dll").
#pragma once

#include <string>

#include "platform/base/wintypes.h"

using FARPROC = void (*)();

HMODULE LoadLibraryA(const char* name);
HMODULE LoadLibraryW(const WCHAR* name);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// Host path of a loaded module's file (empty when the handle is unknown).
std::string moduleHostPath(HMODULE module);
// Original (Windows) file name the module was loaded by.
std::string moduleName(HMODULE module);

template <typename Fn>
Fn procAs(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(GetProcAddress(module, name));
}
