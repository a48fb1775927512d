#include "platform/files/profile.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/faults.h"
#include "platform/base/hostfile.h"
#include "platform/base/ini.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"

namespace {

// A file name without a folder, drive or separator is in the Windows directory.
std::string resolve(const char* file) {
    std::string f = file;
    if (f.find_first_of("\\/:") == std::string::npos) return machine::windowsDirectory() + "\\" + f;
    return f;
}

// The host file behind the profile file's Windows path; nullopt when there is none.
std::optional<std::filesystem::path> hostFile(const char* file) {
    if (!file || !*file) return std::nullopt;
    return machine::hostPath(resolve(file));
}

// size >= 1.
DWORD copyValue(const std::string& v, char* buffer, DWORD size) {
    const size_t n = v.size() < size_t(size) - 1 ? v.size() : size_t(size) - 1;
    std::memcpy(buffer, v.data(), n);
    buffer[n] = 0;
    return DWORD(n);
}

// The default of a list read: the text, and a second zero when there is room.
DWORD copyDefaultList(const std::string& v, char* buffer, DWORD size) {
    DWORD n = copyValue(v, buffer, size);
    if (size_t(n) + 1 < size_t(size)) buffer[n + 1] = 0;
    return n;
}

// A double-terminated list of names (`all`: each name and its zero); cut
// to size-2 characters and two zeros when it does not fit. size >= 1.
DWORD copyList(const std::string& all, char* buffer, DWORD size) {
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    if (all.empty()) {
        buffer[0] = 0;
        buffer[1] = 0;
        return 0;
    }
    if (all.size() < size_t(size)) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = 0;
        return DWORD(all.size());
    }
    std::memcpy(buffer, all.data(), size_t(size) - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

std::string defaultOf(const char* defaultValue) {
    std::string d = defaultValue ? defaultValue : "";
    while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
    return d;
}

bool makesLines(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

// Gathers names into a double-terminated list, until no more of them
// could fit in a buffer of `size` characters.
struct NameList {
    explicit NameList(DWORD size) : room(size) {}
    bool add(const std::string& name) {
        all += name;
        all.push_back('\0');
        return all.size() < room;
    }
    std::string all;
    size_t room;
};

DWORD readString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                 const char* file) {
    if (!buffer || size == 0) return 0;
    const std::string def = defaultOf(defaultValue);
    const auto host = hostFile(file);
    NameList names(size);
    if (!section) {
        if (host)
            ini::scan(*host, [&](const std::string& name, const std::string* entryKey, const std::string*) {
                return entryKey || names.add(name);
            });
        return copyList(names.all, buffer, size);
    }
    if (!key) {
        if (host)
            ini::sectionEntries(*host, section, [&](const std::string& k, const std::string&) { return names.add(k); });
        if (names.all.empty()) return copyDefaultList(def, buffer, size);
        return copyList(names.all, buffer, size);
    }
    std::optional<std::string> found;
    if (host) found = ini::value(*host, section, key);
    return copyValue(found ? *found : def, buffer, size);
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* file) {
    return readString(section, key, defaultValue, buffer, size, file);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, INT defaultValue, const char* file) {
    if (!section || !key) return UINT(defaultValue);
    char buf[64];
    DWORD n = readString(section, key, "", buf, sizeof buf, file);
    if (n == 0) return UINT(defaultValue);
    return UINT(std::strtol(buf, nullptr, 10));
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    if (!section || !file || !*file || makesLines(section) || makesLines(key) || makesLines(value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto host = hostFile(file);
    // A file that has no host path holds nothing to delete.
    if (!host) return key && value ? FALSE : TRUE;
    // The whole file is written again: one write of the road.
    if (faults::hit(faults::Write, "WritePrivateProfileString")) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    if (hostfile::readOnly(*host)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (ini::write(*host, section, key, value)) return TRUE;
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
}
