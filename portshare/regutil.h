// Small registry helpers for HKEY_LOCAL_MACHINE values.
#pragma once
#include <optional>
#include <string>
#include "platform/base/wintypes.h"

namespace portshare {
constexpr const char* kPortshareKey = "Software\\Portshare";
// A DWORD value; nullopt when the key or value is missing (the key is
// created first when create is set).
std::optional<DWORD> readDword(const char* keyPath, const char* value, bool create = false);
bool writeDword(const char* keyPath, const char* value, DWORD data);
// A string value read with at most maxBytes bytes; nullopt when missing.
std::optional<std::string> readString(const char* keyPath, const char* value, DWORD maxBytes);
}  // namespace portshare
