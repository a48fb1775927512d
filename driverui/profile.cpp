#include "driverui/profile.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"

namespace kt38profile {

namespace {

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
    return s.substr(a, b - a);
}

bool readLines(const std::string& file, std::vector<std::string>* lines) {
    auto host = machine::hostPath(resolve(file.c_str()));
    if (!host) return false;
    std::ifstream in(*host, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(line);
    }
    return true;
}

bool writeLines(const std::string& file, const std::vector<std::string>& lines) {
    auto host = machine::hostPath(resolve(file.c_str()));
    if (!host) return false;
    std::ofstream out(*host, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const auto& l : lines) out << l << "\r\n";
    return bool(out);
}

// "[name]" -> name; empty when the line is no section header.
bool sectionName(const std::string& line, std::string* name) {
    std::string t = trim(line);
    if (t.size() < 2 || t[0] != '[') return false;
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    *name = trim(t.substr(1, close - 1));
    return true;
}

bool entryOf(const std::string& line, std::string* key, std::string* value) {
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) {
        *key = t;
        value->clear();
        return true;
    }
    *key = trim(t.substr(0, eq));
    std::string v = trim(t.substr(eq + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    *value = v;
    return true;
}

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
};

std::vector<Section> parse(const std::vector<std::string>& lines) {
    std::vector<Section> out;
    for (const auto& l : lines) {
        std::string name, key, value;
        if (sectionName(l, &name)) {
            out.push_back({name, {}});
        } else if (!out.empty() && entryOf(l, &key, &value)) {
            out.back().entries.push_back({key, value});
        }
    }
    return out;
}

const Section* findSection(const std::vector<Section>& all, const char* name) {
    for (const auto& s : all)
        if (strEqualNoCase(s.name, name)) return &s;
    return nullptr;
}

DWORD copyValue(const std::string& v, char* buffer, DWORD size) {
    DWORD n = DWORD(v.size()) < size - 1 ? DWORD(v.size()) : size - 1;
    std::memcpy(buffer, v.data(), n);
    buffer[n] = 0;
    return n;
}

// A double-terminated list of names, cut to size-2 characters when it does not fit.
DWORD copyList(const std::vector<std::string>& names, char* buffer, DWORD size) {
    std::string all;
    for (const auto& n : names) {
        all += n;
        all.push_back('\0');
    }
    if (size < 2) {
        if (size == 1) buffer[0] = 0;
        return 0;
    }
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = 0;
        if (all.empty()) buffer[1 < size ? 1 : 0] = 0;
        return DWORD(all.size());
    }
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

}  // namespace

std::string resolve(const char* file) {
    std::string f = file ? file : "";
    if (f.find('\\') == std::string::npos && f.find('/') == std::string::npos && f.find(':') == std::string::npos)
        return machine::windowsDirectory() + "\\" + f;
    return f;
}

DWORD getString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                const char* file) {
    if (!buffer || size == 0) return 0;
    std::string def = defaultValue ? defaultValue : "";
    std::vector<std::string> lines;
    std::vector<Section> all;
    if (file && *file && readLines(file, &lines)) all = parse(lines);
    if (!section) {
        std::vector<std::string> names;
        for (const auto& s : all) names.push_back(s.name);
        return copyList(names, buffer, size);
    }
    const Section* s = findSection(all, section);
    if (!key) {
        if (!s || s->entries.empty()) return copyValue(def, buffer, size);
        std::vector<std::string> names;
        for (const auto& e : s->entries) names.push_back(e.first);
        return copyList(names, buffer, size);
    }
    if (s)
        for (const auto& e : s->entries)
            if (strEqualNoCase(e.first, key)) return copyValue(e.second, buffer, size);
    return copyValue(def, buffer, size);
}

UINT getInt(const char* section, const char* key, int defaultValue, const char* file) {
    char buf[64];
    DWORD n = getString(section, key, "", buf, sizeof buf, file);
    if (n == 0) return UINT(defaultValue);
    return UINT(std::strtol(buf, nullptr, 10));
}

BOOL writeString(const char* section, const char* key, const char* value, const char* file) {
    if (!section || !file || !*file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> lines;
    readLines(file, &lines);
    // Find the section's header and the end of its lines.
    size_t head = lines.size(), end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (!sectionName(lines[i], &name)) continue;
        if (head == lines.size()) {
            if (strEqualNoCase(name, section)) head = i;
        } else {
            end = i;
            break;
        }
    }
    if (!key) {
        if (head != lines.size()) lines.erase(lines.begin() + long(head), lines.begin() + long(end));
        return writeLines(file, lines) ? TRUE : FALSE;
    }
    if (head == lines.size()) {
        if (!value) return TRUE;
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(std::string(key) + "=" + value);
        return writeLines(file, lines) ? TRUE : FALSE;
    }
    size_t lastEntry = head;
    for (size_t i = head + 1; i < end; ++i) {
        std::string k, v;
        if (!entryOf(lines[i], &k, &v)) continue;
        lastEntry = i;
        if (strEqualNoCase(k, key)) {
            if (value)
                lines[i] = std::string(key) + "=" + value;
            else
                lines.erase(lines.begin() + long(i));
            return writeLines(file, lines) ? TRUE : FALSE;
        }
    }
    if (value) lines.insert(lines.begin() + long(lastEntry + 1), std::string(key) + "=" + value);
    return writeLines(file, lines) ? TRUE : FALSE;
}

}  // namespace kt38profile
