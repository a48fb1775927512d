#include "controlcentre/services/profile.h"

#include <cstdlib>
#include <fstream>

#include "platform/base/machine.h"

namespace tvn {

namespace {

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

UINT profileInt(const std::string& section, const std::string& key, int defaultValue, const std::string& file) {
    auto host = machine::hostPath(file);
    if (!host) return UINT(defaultValue);
    std::ifstream in(*host);
    if (!in) return UINT(defaultValue);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            size_t end = t.find(']');
            inSection = end != std::string::npos && sameText(trim(t.substr(1, end - 1)), section);
            continue;
        }
        if (!inSection) continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos || !sameText(trim(t.substr(0, eq)), key)) continue;
        std::string v = trim(t.substr(eq + 1));
        return UINT(std::strtol(v.c_str(), nullptr, 10));
    }
    return UINT(defaultValue);
}

}  // namespace tvn
