#include "platform/base/ini.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/hostfile.h"
#include "platform/base/wstr.h"

namespace fs = std::filesystem;

namespace ini {

namespace {

// One process's writes run one at a time, so a write's read-modify-write
// of a file is never interleaved with another.
std::mutex g_writeLock;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && isBlank(s[a])) ++a;
    while (b > a && isBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// A line of an INI file at most this long is read whole; the rest of a
// longer line is skipped by the reads, so a hostile file's one huge line
// costs no more memory than this.
constexpr size_t kLongestLine = size_t(1) << 20;

// The lines of an open file, one at a time, without LF and the CR before
// it. With a limit, a line's text is cut to that many bytes.
class LineReader {
public:
    LineReader(std::istream& in, size_t limit) : in_(in), limit_(limit) {}
    bool next(std::string* line) {
        line->clear();
        bool any = false;
        for (;;) {
            if (at_ == got_) {
                in_.read(chunk_, sizeof chunk_);
                got_ = size_t(in_.gcount());
                at_ = 0;
                if (got_ == 0) break;
            }
            any = true;
            const char* start = chunk_ + at_;
            const void* lf = std::memchr(start, '\n', got_ - at_);
            const size_t n = lf ? size_t(static_cast<const char*>(lf) - start) : got_ - at_;
            if (line->size() < limit_) line->append(start, std::min(n, limit_ - line->size()));
            at_ += n;
            if (lf) {
                ++at_;
                break;
            }
        }
        if (!line->empty() && line->back() == '\r') line->pop_back();
        return any;
    }

private:
    std::istream& in_;
    size_t limit_;
    char chunk_[65536];
    size_t at_ = 0, got_ = 0;
};

// The file's lines as they are (a write keeps every byte of them); none
// when the file cannot be opened.
std::vector<std::string> readLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    if (!in) return lines;
    auto reader = std::make_unique<LineReader>(in, std::string().max_size());
    std::string line;
    while (reader->next(&line)) lines.push_back(line);
    return lines;
}

// Writes the lines to a new file beside the old one and renames it over it,
// so a reader sees the old file or the new one, never half of one. The new
// file's name is the process's and the call's own, so two threads writing at
// once do not share one. False, with the old file kept, when any step fails.
bool writeLines(const fs::path& file, const std::vector<std::string>& lines) {
    const fs::path fresh = hostfile::freshName(file);
    std::error_code ignore;
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (const auto& l : lines) out << l << "\r\n";
        out.close();
        if (!out) {
            fs::remove(fresh, ignore);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(fresh, file, ec);
    if (ec) {
        fs::remove(fresh, ignore);
        return false;
    }
    return true;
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

}  // namespace

bool scan(const fs::path& file, const Visit& visit) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    auto reader = std::make_unique<LineReader>(in, kLongestLine);
    std::string line, section, key, value;
    bool inSection = false;
    while (reader->next(&line)) {
        if (sectionName(line, &section)) {
            inSection = true;
            if (!visit(section, nullptr, nullptr)) break;
        } else if (inSection && entryOf(line, &key, &value)) {
            if (!visit(section, &key, &value)) break;
        }
    }
    return true;
}

bool sectionEntries(const fs::path& file, const std::string& section, const Entry& entry) {
    bool found = false, done = false;
    scan(file, [&](const std::string& name, const std::string* key, const std::string* value) {
        if (!key) {
            if (found) done = true;
            else found = strEqualNoCase(name, section);
            return !done;
        }
        return !found || entry(*key, *value);
    });
    return found;
}

std::optional<std::string> value(const fs::path& file, const std::string& section, const std::string& key) {
    std::optional<std::string> found;
    sectionEntries(file, section, [&](const std::string& k, const std::string& v) {
        if (strEqualNoCase(k, key)) found = unquoted(v);
        return !found;
    });
    return found;
}

bool write(const fs::path& file, const char* section, const char* key, const char* value) {
    std::lock_guard<std::mutex> hold(g_writeLock);
    std::vector<std::string> lines = readLines(file);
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
    if (!key) {
        if (head == lines.size()) return true;
        lines.erase(lines.begin() + long(head), lines.begin() + long(end));
        return writeLines(file, lines);
    }
    if (head == lines.size()) {
        if (!value) return true;
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(std::string(key) + "=" + value);
        return writeLines(file, lines);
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
            return writeLines(file, lines);
        }
    }
    if (!value) return true;
    lines.insert(lines.begin() + long(lastEntry + 1), std::string(key) + "=" + value);
    return writeLines(file, lines);
}

}  // namespace ini
