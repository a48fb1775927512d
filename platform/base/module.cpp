/*
 * Loads host shared libraries for the platform's module calls and hands out 32-bit handles for
 * them. locate turns a name into a host file. LoadLibraryA opens that file with dlopen and records
 * it in g_modules under g_modLock. GetProcAddress and the name queries look handles up there, and
 * FreeLibrary closes a library when its count reaches zero. Loading the same host file again only
 * raises its count and returns the existing handle.
 */
#include "platform/base/module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/hostfile.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"

namespace fs = std::filesystem;

namespace {

// One entry per opened host file. refs counts loads not yet matched by FreeLibrary, name is the
// name of the first load, and hostPath is the file given to dlopen.
struct LoadedModule {
    void* dl = nullptr;
    int refs = 0;
    std::string name;
    std::string hostPath;
};

std::mutex g_modLock;
std::map<HMODULE, LoadedModule> g_modules;
// Module handles live in their own range so they never look like windows.
HMODULE g_nextModule = 0x40000004u;

// "libKT38DRIV.so" / "KT38DRIV.DLL" / "kt38driv" -> "kt38driv".
std::string moduleStem(const std::string& fileName) {
    std::string s = asciiLower(fileName);
    // Cuts at the first dot, so "a.b.dll" gives "a".
    auto dot = s.find('.');
    if (dot != std::string::npos) s = s.substr(0, dot);
    return s;
}

std::optional<fs::path> findIn(const fs::path& dir, const std::string& stem) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return std::nullopt;
    for (const fs::path& entry : hostfile::entries(dir)) {
        if (!fs::is_regular_file(entry, ec) && !fs::is_symlink(entry, ec)) continue;
        std::string file = entry.filename().string();
        std::string s = moduleStem(file);
        // A "lib" prefix is optional: stem "portshare" matches both "portshare.so" and
        // "libportshare.so".
        if (s == stem || (s.rfind("lib", 0) == 0 && s.substr(3) == stem)) return entry;
    }
    return std::nullopt;
}

std::optional<fs::path> locate(const std::string& name) {
    std::error_code ec;
    // A separator or a drive colon marks a machine path, which is taken as given with no folder
    // search.
    bool hasFolder = name.find('\\') != std::string::npos || name.find('/') != std::string::npos ||
                     (name.size() > 1 && name[1] == ':');
    if (hasFolder) {
        auto host = machine::hostPath(name);
        if (host && fs::exists(*host, ec)) return host;
        return std::nullopt;
    }
    std::string stem = moduleStem(name);
    // The machine folders are tried in this order, each through hostPath, before the host list.
    for (const auto& dir : {machine::systemDirectory(), machine::driverDirectory(), machine::driverDirectory() + "\\2"}) {
        if (auto host = machine::hostPath(dir))
            if (auto found = findIn(*host, stem)) return found;
    }
    if (const char* env = std::getenv("K3820_MODULE_PATH")) {
        std::string paths(env);
        size_t start = 0;
        // Empty pieces from "::" or from a leading or trailing ":" are skipped.
        while (start <= paths.size()) {
            size_t end = paths.find(':', start);
            if (end == std::string::npos) end = paths.size();
            std::string dir = paths.substr(start, end - start);
            if (!dir.empty())
                if (auto found = findIn(dir, stem)) return found;
            start = end + 1;
        }
    }
    return std::nullopt;
}

}  // namespace

HMODULE LoadLibraryA(const char* name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto path = locate(name);
    if (!path) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(*path, ec);
    // The canonical form lets two names for one file, such as a symlink and its target, share an
    // entry; if canonicalising fails, the located path is used.
    std::string host = (ec ? *path : canonical).string();
    {
        std::lock_guard<std::mutex> hold(g_modLock);
        for (auto& [handle, mod] : g_modules) {
            if (mod.hostPath == host) {
                ++mod.refs;
                return handle;
            }
        }
    }
    void* dl = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::lock_guard<std::mutex> hold(g_modLock);
    // Each new load takes the next handle, counting up by 4 from the start value.
    HMODULE handle = g_nextModule;
    g_nextModule += 4;
    g_modules[handle] = LoadedModule{dl, 1, name, host};
    return handle;
}

HMODULE LoadLibraryW(const WCHAR* name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return LoadLibraryA(toUtf8(name).c_str());
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    void* dl = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_modLock);
        auto it = g_modules.find(module);
        if (it == g_modules.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        dl = it->second.dl;
    }
    // A null name gives ERROR_PROC_NOT_FOUND without calling dlsym.
    void* sym = name ? dlsym(dl, name) : nullptr;
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

BOOL FreeLibrary(HMODULE module) {
    void* dl = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_modLock);
        auto it = g_modules.find(module);
        if (it == g_modules.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Only the last FreeLibrary closes the library; earlier calls just lower the count.
        if (--it->second.refs > 0) return TRUE;
        dl = it->second.dl;
        g_modules.erase(it);
    }
    // The entry is already erased and the lock released, so other calls treat the handle as
    // unknown while dlclose runs.
    dlclose(dl);
    return TRUE;
}

std::string moduleHostPath(HMODULE module) {
    std::lock_guard<std::mutex> hold(g_modLock);
    auto it = g_modules.find(module);
    return it == g_modules.end() ? std::string() : it->second.hostPath;
}

std::string moduleName(HMODULE module) {
    std::lock_guard<std::mutex> hold(g_modLock);
    auto it = g_modules.find(module);
    return it == g_modules.end() ? std::string() : it->second.name;
}
