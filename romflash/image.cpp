#include "romflash/image.h"

#include <cctype>

#include "formats/firmware_image.h"
#include "platform/base/handles.h"
#include "platform/files/fileapi.h"

namespace romflash {

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool deviceName(const std::string& path) {
    auto slash = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 4 && slash(path[0]) && slash(path[1]) && (path[2] == '.' || path[2] == '?') && slash(path[3]))
        return true;
    // "LPT1:" names the port too: a colon at the end is dropped.
    std::string name = path;
    while (!name.empty() && name.back() == ':') name.pop_back();
    const size_t cut = name.find_last_of("\\/:");
    std::string last = upper(name.substr(cut == std::string::npos ? 0 : cut + 1));
    last = last.substr(0, last.find('.'));
    while (!last.empty() && last.back() == ' ') last.pop_back();
    if (last == "CON" || last == "PRN" || last == "AUX" || last == "NUL") return true;
    return last.size() == 4 && (last.rfind("COM", 0) == 0 || last.rfind("LPT", 0) == 0) && last[3] >= '1' &&
           last[3] <= '9';
}

HANDLE openImage(const std::string& path, bool pathTooLong, DWORD* size) {
    *size = 0;
    // A path longer than its field is never opened cut short.
    if (pathTooLong || path.empty() || deviceName(path)) return INVALID_HANDLE_VALUE;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return file;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    if (low == 0 || low == INVALID_FILE_SIZE || high != 0) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    *size = low;
    return file;
}

int imageVersion(const std::string& path, bool pathTooLong) {
    DWORD size = 0;
    HANDLE file = openImage(path, pathTooLong, &size);
    if (file == INVALID_HANDLE_VALUE) return kImageUnreadable;
    uint8_t head[firmwareimage::kHeaderSize] = {};
    DWORD got = 0;
    const bool read = ReadFile(file, head, DWORD(sizeof head), &got, nullptr);
    CloseHandle(file);
    if (!read) return kImageUnreadable;
    return firmwareimage::hasHeader(head, got) ? int(firmwareimage::version(head)) : kNoImageVersion;
}

}  // namespace romflash
