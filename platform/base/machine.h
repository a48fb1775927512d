// The machine root: one directory shared by every process of a simulated
// machine, named by K3820_ROOT (default "k3820-root" under the current
// directory). It holds registry.db, drive folders (c/ for C:), spool/,
// run/, shm/ and machine.ini.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace machine {

// The root directory (created when missing).
std::filesystem::path root();
// A folder under the root (created when missing): "spool", "run", "shm"...
std::filesystem::path rootFolder(std::string_view name);

// Translates a Windows path into a host path under the root:
// "c:\Portshare.log" -> <root>/c/Portshare.log. Drive letters map to
// lower-case folders, both separators are accepted, each existing
// component is matched case-insensitively (new components keep their
// spelling), "." and ".." are resolved, and relative paths are taken from
// the process's current directory. A path that would leave the root, or
// one with no drive folder to map to, gives nullopt (last error 5 or 3).
std::optional<std::filesystem::path> hostPath(std::string_view windowsPath);
std::optional<std::filesystem::path> hostPath(std::u16string_view windowsPath);

// The process's current directory as a Windows path (default "C:\").
std::string currentDirectory();
bool setCurrentDirectory(std::string_view windowsPath);

// Platform directories as Windows paths; the folders exist on return.
std::string windowsDirectory();  // "C:\WINNT"
std::string systemDirectory();   // "C:\WINNT\system32"
std::string driverDirectory();   // "C:\WINNT\system32\spool\drivers\w32x86"
std::string tempDirectory();     // "C:\TEMP"

// Machine settings from machine.ini ([Machine] section, "key=value" lines).
std::string setting(std::string_view key, std::string_view defaultValue);
void setSetting(std::string_view key, std::string_view value);

enum class Platform { WindowsNT4, Windows2000, Windows9x };
// "Platform" setting: "NT4", "2000" (default) or "9x".
Platform platform();

}  // namespace machine
