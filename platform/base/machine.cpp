/*
 * Maps the simulated machine's Windows paths onto host directories under the root, and keeps the
 * process's current directory and the [Machine] settings. root reads K3820_ROOT on every call and
 * creates the folder. hostPath builds on root: it completes a relative or drive-relative path from
 * the current directory, resolves "." and "..", and matches each existing component without case.
 * setCurrentDirectory passes a path through hostPath and stores the Windows form rebuilt from the
 * result. Settings are read and written in machine.ini under the root through the INI reader and
 * writer.
 */
#include "platform/base/machine.h"

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/base/hostfile.h"
#include "platform/base/ini.h"
#include "platform/base/lasterror.h"
#include "platform/base/wstr.h"

namespace fs = std::filesystem;

namespace machine {

namespace {

// Guards g_currentDirectory for every thread that reads or sets it; readers get a copy taken under
// the lock, so they never see a half-written string.
std::mutex g_cwdLock;
std::string g_currentDirectory = "C:\\";

// Splits a Windows path into its components, accepting both separators.
std::vector<std::string> splitComponents(std::string_view path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Finds an existing entry of dir whose name matches name without case.
std::string matchExisting(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    // An exact-spelling hit needs no directory scan, and a parent that is not a directory keeps
    // the name as given, so new components keep their spelling.
    if (fs::exists(dir / name, ec)) return name;
    if (!fs::is_directory(dir, ec)) return name;
    for (const fs::path& entry : hostfile::entries(dir)) {
        std::string candidate = entry.filename().string();
        // Returns the spelling on disk, so "WINNT" finds an existing folder named "winnt".
        if (strEqualNoCase(candidate, name)) return candidate;
    }
    return name;
}

bool hasDrive(std::string_view p) {
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
}

fs::path iniPath() { return root() / "machine.ini"; }

}  // namespace

fs::path root() {
    const char* env = std::getenv("K3820_ROOT");
    std::error_code ec;
    fs::path p = (env && *env) ? fs::path(env) : fs::current_path(ec) / "k3820-root";
    fs::create_directories(p, ec);
    return fs::absolute(p, ec);
}

fs::path rootFolder(std::string_view name) {
    fs::path p = root() / std::string(name);
    std::error_code ec;
    fs::create_directories(p, ec);
    return p;
}

std::optional<fs::path> hostPath(std::string_view windowsPath) {
    std::string full;
    if (hasDrive(windowsPath)) {
        full = std::string(windowsPath);
    } else if (!windowsPath.empty() && (windowsPath[0] == '\\' || windowsPath[0] == '/')) {
        // "\\?\" and "\\.\" device forms are not files.
        if (windowsPath.size() >= 2 && (windowsPath[1] == '\\' || windowsPath[1] == '/')) {
            SetLastError(ERROR_BAD_PATHNAME);
            return std::nullopt;
        }
        // A path starting with one separator takes the drive of the current directory: "\TEMP"
        // with current "D:\x" gives "D:\TEMP".
        full = currentDirectory().substr(0, 2) + std::string(windowsPath);
    } else {
        std::string cwd = currentDirectory();
        if (!cwd.empty() && cwd.back() != '\\') cwd += '\\';
        full = cwd + std::string(windowsPath);
    }
    if (!hasDrive(full)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    // Drive folders are lower case, so "C:" and "c:" both map to <root>/c.
    std::string drive(1, char(std::tolower(static_cast<unsigned char>(full[0]))));
    std::vector<std::string> resolved;
    for (const auto& part : splitComponents(std::string_view(full).substr(2))) {
        if (part == ".") continue;
        if (part == "..") {
            // A ".." with nothing left to pop would leave the drive folder, so "C:\..\x" fails
            // with ERROR_ACCESS_DENIED.
            if (resolved.empty()) {
                SetLastError(ERROR_ACCESS_DENIED);
                return std::nullopt;
            }
            resolved.pop_back();
            continue;
        }
        resolved.push_back(part);
    }
    fs::path p = root() / drive;
    std::error_code ec;
    fs::create_directories(p, ec);
    // Each component is matched against the path built so far, so case-insensitive matching
    // carries down the tree.
    for (const auto& part : resolved) p /= matchExisting(p, part);
    return p;
}

std::optional<fs::path> hostPath(std::u16string_view windowsPath) { return hostPath(toUtf8(windowsPath)); }

std::string currentDirectory() {
    std::lock_guard<std::mutex> hold(g_cwdLock);
    return g_currentDirectory;
}

bool setCurrentDirectory(std::string_view windowsPath) {
    auto host = hostPath(windowsPath);
    std::error_code ec;
    if (!host || !fs::is_directory(*host, ec)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // Rebuild the Windows form from the host path so case and ".." are resolved.
    fs::path rel = fs::relative(*host, root(), ec);
    std::string result;
    bool first = true;
    for (const auto& part : rel) {
        if (first) {
            // The first component of rel is the lower-case drive folder, so "c" becomes "C:".
            result = std::string(1, char(std::toupper(static_cast<unsigned char>(part.string()[0])))) + ":";
            first = false;
        } else {
            result += '\\';
            result += part.string();
        }
    }
    // A bare drive gets its backslash, giving "C:\" like the default.
    if (result.size() == 2) result += "\\";
    std::lock_guard<std::mutex> hold(g_cwdLock);
    g_currentDirectory = result;
    return true;
}

namespace {
// Creates the host folder when the path maps, ignores any error, and returns the Windows path
// unchanged either way.
std::string ensureDir(const std::string& windowsPath) {
    if (auto host = hostPath(windowsPath)) {
        std::error_code ec;
        fs::create_directories(*host, ec);
    }
    return windowsPath;
}
}  // namespace

std::string windowsDirectory() { return ensureDir("C:\\WINNT"); }
std::string systemDirectory() { return ensureDir("C:\\WINNT\\system32"); }
std::string driverDirectory() { return ensureDir("C:\\WINNT\\system32\\spool\\drivers\\w32x86"); }
std::string tempDirectory() { return ensureDir("C:\\TEMP"); }

// The settings are the [Machine] section of machine.ini, read and written
// as every INI file is.
constexpr const char* kSection = "Machine";

std::string setting(std::string_view key, std::string_view defaultValue) {
    // A missing file, section or key yields defaultValue.
    return ini::value(iniPath(), kSection, std::string(key)).value_or(std::string(defaultValue));
}

void setSetting(std::string_view key, std::string_view value) {
    // The result of ini::write is dropped; the caller learns nothing of a failed write.
    ini::write(iniPath(), kSection, std::string(key).c_str(), std::string(value).c_str());
}

Platform platform() {
    // Matching ignores ASCII case, so "NT4" gives WindowsNT4; any unlisted value, empty included,
    // gives Windows2000.
    std::string v = asciiLower(setting("Platform", "2000"));
    if (v == "nt4" || v == "4.0" || v == "nt 4") return Platform::WindowsNT4;
    if (v == "9x" || v == "98" || v == "95") return Platform::Windows9x;
    return Platform::Windows2000;
}

}  // namespace machine
