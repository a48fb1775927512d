// Library start-up: the resource library is loaded from the directory of
// this library's own file, the critical section lives for the process.
#include "driverui/library.h"

#include <dlfcn.h>

#include <filesystem>

#include "driverui/exports.h"
#include "platform/base/debug.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/base/wstr.h"

namespace fs = std::filesystem;

namespace {

// Guards g_started, g_module and g_resources.
std::mutex g_startLock;
bool g_started = false;
HMODULE g_module = 0;
HMODULE g_resources = 0;

constexpr size_t kMaxModulePath = 128;

// Windows path of a host file under the machine root ("<root>/c/x" -> "C:\x").
std::string windowsPathOf(const fs::path& host) {
    std::error_code ec;
    fs::path root = fs::weakly_canonical(machine::root(), ec);
    fs::path file = fs::weakly_canonical(host, ec);
    auto rel = file.lexically_relative(root);
    // A relative path that starts with ".." means the file lies outside the machine root.
    if (rel.empty() || rel.begin() == rel.end() || rel.begin()->string() == "..") return "";
    auto it = rel.begin();
    std::string drive = it->string();
    if (drive.size() != 1) return "";
    std::string out(1, char(std::toupper(static_cast<unsigned char>(drive[0]))));
    out += ":";
    for (++it; it != rel.end(); ++it) {
        out += '\\';
        out += it->string();
    }
    return out;
}

// Stores the handle, then loads KT38STRN.DLL from this library's own directory. Returns FALSE for
// an empty or over-long path or when the load fails.
BOOL attach(HMODULE module) {
    g_module = module;
    std::string name = ownModuleFileName();
    if (name.empty() || name.size() > kMaxModulePath) return FALSE;
    auto cut = name.find_last_of(":\\");
    std::string dir = cut == std::string::npos ? "" : name.substr(0, cut + 1);
    std::string path = dir + "KT38STRN.DLL";
    if (path.size() > kMaxModulePath) return FALSE;
    g_resources = LoadLibraryA(path.c_str());
    return g_resources ? TRUE : FALSE;
}

}  // namespace

// dladdr finds the shared object that holds this function; the fallback is used when that file
// lies outside the machine root.
std::string ownModuleFileName() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownModuleFileName), &info) && info.dli_fname) {
        std::string win = windowsPathOf(info.dli_fname);
        if (!win.empty()) return win;
    }
    return machine::driverDirectory() + "\\2\\KT38UI.DLL";
}

void ensureLibraryStarted() {
    std::lock_guard<std::mutex> hold(g_startLock);
    // Retried while the resource library is missing (it may be installed later).
    if (g_started && g_resources) return;
    g_started = true;
    // attach gets whatever handle was recorded, which is 0 if DllInitialize has not run.
    attach(g_module);
}

HMODULE resourceLibrary() {
    ensureLibraryStarted();
    return g_resources;
}

// A function-local static is built once, on first use; it is recursive so that a thread holding it
// can take it again in nested calls.
std::recursive_mutex& libraryLock() {
    static std::recursive_mutex lock;
    return lock;
}

extern "C" BOOL DllInitialize(HMODULE module, DWORD reason, void*) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: {
            std::lock_guard<std::mutex> hold(g_startLock);
            // Once the library has started and its resources are loaded, only the module handle is
            // updated.
            if (g_started && g_resources) {
                if (module) g_module = module;
                return TRUE;
            }
            g_started = true;
            return attach(module);
        }
        case DLL_PROCESS_DETACH: {
            std::lock_guard<std::mutex> hold(g_startLock);
            // Resetting both fields lets a later attach or ensureLibraryStarted load the resources
            // again.
            if (g_resources) FreeLibrary(g_resources);
            g_resources = 0;
            g_started = false;
            return TRUE;
        }
        default:
            return TRUE;
    }
}
