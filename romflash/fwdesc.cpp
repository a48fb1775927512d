#include "romflash/fwdesc.h"

#include <fstream>
#include <optional>

#include "platform/base/machine.h"

namespace romflash {

namespace {

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool sameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The value of a key of a section, as written (trimmed, quotes removed).
std::optional<std::string> lookup(const std::string& windowsPath, const std::string& section, const std::string& key) {
    auto host = machine::hostPath(windowsPath);
    if (!host) return std::nullopt;
    std::ifstream in(*host, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            size_t close = t.find(']');
            inSection = close != std::string::npos && sameNoCase(trim(t.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos || !sameNoCase(trim(t.substr(0, eq)), key)) continue;
        std::string value = trim(t.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::string profileString(const std::string& windowsPath, const std::string& section, const std::string& key,
                          const std::string& defaultValue, size_t size, bool* cut) {
    std::string value = lookup(windowsPath, section, key).value_or(defaultValue);
    if (cut) *cut = false;
    if (size == 0) return "";
    if (value.size() > size - 1) {
        value.resize(size - 1);
        if (cut) *cut = true;
    }
    return value;
}

int profileInt(const std::string& windowsPath, const std::string& section, const std::string& key, int defaultValue) {
    auto value = lookup(windowsPath, section, key);
    if (!value) return defaultValue;
    const std::string& s = *value;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    }
    return int(negative ? -v : v);
}

FirmwareDescription readFirmwareDescription(const std::string& windowsPath) {
    FirmwareDescription d;
    d.model = profileString(windowsPath, "Download", "Model", "Unknown", kModelSize);
    d.imagePath = profileString(windowsPath, d.model, "FW_File", "Unknown", kImagePathSize, &d.imagePathTooLong);
    if (d.imagePathTooLong)
        d.imagePath = profileString(windowsPath, d.model, "FW_File", "Unknown", size_t(-1) / 2);
    d.fileVersion = profileInt(windowsPath, d.model, "File_Ver", 100);
    d.lpt = profileInt(windowsPath, d.model, "LPT", 1);
    return d;
}

}  // namespace romflash
