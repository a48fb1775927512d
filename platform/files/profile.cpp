#include "platform/files/profile.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"

namespace {

// One process's profile calls run one at a time, so a write's
// read-modify-write of a file is never interleaved with another.
std::mutex g_profileLock;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && isBlank(s[a])) ++a;
    while (b > a && isBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// A file name without a folder, drive or separator is in the Windows directory.
std::string resolve(const char* file) {
    std::string f = file;
    if (f.find_first_of("\\/:") == std::string::npos) return machine::windowsDirectory() + "\\" + f;
    return f;
}

// The file's lines as they are (without LF and the CR before it); false
// when the file cannot be opened.
bool readLines(const char* file, std::vector<std::string>* lines) {
    auto host = machine::hostPath(resolve(file));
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

bool writeLines(const char* file, const std::vector<std::string>& lines) {
    auto host = machine::hostPath(resolve(file));
    if (!host) return false;
    std::ofstream out(*host, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const auto& l : lines) out << l << "\r\n";
    out.flush();
    return bool(out);
}

// A line's text: what comes before a NUL byte, without surrounding blanks.
std::string textOf(const std::string& line) { return trim(line.substr(0, line.find('\0'))); }

// "[name]" -> name; false when the line is no section header.
bool sectionName(const std::string& line, std::string* name) {
    std::string t = textOf(line);
    if (t.size() < 2 || t[0] != '[') return false;
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    *name = trim(t.substr(1, close - 1));
    return true;
}

// "key=value" or "key"; false for blank lines, comments and section lines.
bool entryOf(const std::string& line, std::string* key, std::string* value) {
    std::string t = textOf(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) {
        *key = t;
        value->clear();
        return true;
    }
    *key = trim(t.substr(0, eq));
    *value = trim(t.substr(eq + 1));
    return true;
}

std::string unquoted(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
};

std::vector<Section> parse(const std::vector<std::string>& lines) {
    std::vector<Section> out;
    for (const auto& l : lines) {
        std::string name, key, value;
        if (sectionName(l, &name))
            out.push_back({name, {}});
        else if (!out.empty() && entryOf(l, &key, &value))
            out.back().entries.push_back({key, value});
    }
    return out;
}

const Section* findSection(const std::vector<Section>& all, const char* name) {
    for (const auto& s : all)
        if (strEqualNoCase(s.name, name)) return &s;
    return nullptr;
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

// A double-terminated list of names; cut to size-2 characters and two
// zeros when it does not fit. size >= 1.
DWORD copyList(const std::vector<std::string>& names, char* buffer, DWORD size) {
    std::string all;
    for (const auto& n : names) {
        all += n;
        all.push_back('\0');
    }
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

DWORD readString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                 const char* file) {
    if (!buffer || size == 0) return 0;
    const std::string def = defaultOf(defaultValue);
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
        if (!s || s->entries.empty()) return copyDefaultList(def, buffer, size);
        std::vector<std::string> names;
        for (const auto& e : s->entries) names.push_back(e.first);
        return copyList(names, buffer, size);
    }
    if (s)
        for (const auto& e : s->entries)
            if (strEqualNoCase(e.first, key)) return copyValue(unquoted(e.second), buffer, size);
    return copyValue(def, buffer, size);
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* file) {
    std::lock_guard<std::mutex> hold(g_profileLock);
    return readString(section, key, defaultValue, buffer, size, file);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, INT defaultValue, const char* file) {
    if (!section || !key) return UINT(defaultValue);
    char buf[64];
    DWORD n;
    {
        std::lock_guard<std::mutex> hold(g_profileLock);
        n = readString(section, key, "", buf, sizeof buf, file);
    }
    if (n == 0) return UINT(defaultValue);
    return UINT(std::strtol(buf, nullptr, 10));
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    if (!section || !file || !*file || makesLines(section) || makesLines(key) || makesLines(value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(g_profileLock);
    std::vector<std::string> lines;
    readLines(file, &lines);
    // The section's header and the end of its lines (the next header).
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
    // Deleting what is not there changes nothing and writes nothing.
    if (!key) {
        if (head == lines.size()) return TRUE;
        lines.erase(lines.begin() + long(head), lines.begin() + long(end));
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
    if (!value) return TRUE;
    lines.insert(lines.begin() + long(lastEntry + 1), std::string(key) + "=" + value);
    return writeLines(file, lines) ? TRUE : FALSE;
}
