/*
 * Finds the running program's path: one set through setProgramPath wins, else the command line's
 * first word if it is a full drive path, else a fixed default.
 */
#include "controlcentre/services/programpath.h"

#include <mutex>

#include "platform/ipc/process.h"

namespace tvn {

namespace {
// Guards g_path; an empty g_path means no path was set.
std::mutex g_mutex;
std::string g_path;

bool isMachinePath(const std::string& s) {
    // Needs more than three characters, so "C:\" alone is rejected but "C:\a" passes.
    return s.size() > 3 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':' &&
           s[2] == '\\';
}

std::string firstWord(const char* line) {
    if (!line) return std::string();
    std::string s(line);
    if (!s.empty() && s[0] == '"') {
        size_t end = s.find('"', 1);
        return s.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return s.substr(0, s.find(' '));
}
}  // namespace

std::string programPath() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_path.empty()) return g_path;
    }
    std::string first = firstWord(GetCommandLineA());
    if (isMachinePath(first)) return first;
    return "C:\\Program Files\\Torvane\\K3820\\tvnk3820.exe";
}

void setProgramPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_path = path;
}

std::string driveAndFolder(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    // Without any slash, "C:file" gives "C:" and "file" gives an empty string.
    if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
    return path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path) {
    // Splits at ':' too, so "C:file.ext" gives "file.ext".
    size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tvn
