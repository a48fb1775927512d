#include "scanio/messages.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/framework/msgbox.h"
#include "platform/window/window.h"

namespace scanio {

namespace {

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

bool sameName(const std::string& a, const char* b) {
    std::string bb(b);
    return a.size() == bb.size() &&
           std::equal(a.begin(), a.end(), bb.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::string profileString(const char* file, const char* section, const char* key, const char* defaultValue,
                          size_t maxChars) {
    std::string value = defaultValue;
    auto path = machine::hostPath(machine::windowsDirectory() + file);
    if (path) {
        std::ifstream in(*path);
        std::string line;
        bool inSection = false;
        while (std::getline(in, line)) {
            std::string l = trim(line);
            if (l.empty() || l[0] == ';') continue;
            if (l[0] == '[') {
                size_t end = l.find(']');
                inSection = end != std::string::npos && sameName(trim(l.substr(1, end - 1)), section);
                continue;
            }
            size_t eq = l.find('=');
            if (inSection && eq != std::string::npos && sameName(trim(l.substr(0, eq)), key)) {
                value = trim(l.substr(eq + 1));
                break;
            }
        }
    }
    if (value.size() > maxChars) value.resize(maxChars);
    return value;
}

void ShowScanMessage(int n) {
    std::string key = "MSG" + std::to_string(n);
    std::string text = profileString("\\WexdMSG.loc", "PIMSEL MSG", key.c_str(), "UNKNOWN", 255);
    std::string caption = profileString("\\WexdMSG.loc", "PIMSEL MSG", "MSGTitle", "UNKNOWN", 63);
    MessageBoxA(GetFocus(), text.c_str(), caption.c_str(), MB_SYSTEMMODAL | MB_ICONWARNING);
}

}  // namespace scanio
