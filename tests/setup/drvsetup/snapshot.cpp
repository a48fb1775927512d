/*
 * Captures a machine's state as a sorted map and compares two such captures. snapshot walks every
 * key and value of HKLM and HKCU recursively, then every file (and, if asked, folder) under
 * root/c, keying each entry by its kind and path. differences then reports each entry that
 * appears, changes or disappears between two maps, so a caller takes one snapshot before and one
 * after an action.
 */
#include "tests/setup/drvsetup/snapshot.h"

#include <functional>

#include "platform/registry/registry.h"
#include "tests/setup/drvsetup/package.h"

namespace fs = std::filesystem;

namespace setuptest {

std::map<std::string, std::string> snapshot(const fs::path& root, bool folders) {
    std::map<std::string, std::string> out;
    // A std::function, so the lambda can call itself for each subkey.
    std::function<void(HKEY, const std::string&)> walk = [&](HKEY key, const std::string& path) {
        out["key " + path] = "";
        for (DWORD i = 0;; ++i) {
            char name[512];
            DWORD nameLength = sizeof name, type = 0, size = 0;
            // The first call passes no buffer and only learns the data size; any failure, normally
            // the end of the values, ends the loop.
            if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
            // One spare byte keeps the buffer non-empty for a zero-length value.
            std::vector<BYTE> data(size + 1);
            // Reset, because the first call replaced it with the name's length.
            nameLength = sizeof name;
            RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data.data(), &size);
            // For example, a REG_DWORD value becomes "4 " followed by its four raw bytes.
            out["value " + path + " : " + std::string(name, nameLength)] =
                std::to_string(type) + " " + std::string(data.begin(), data.begin() + size);
        }
        for (DWORD i = 0;; ++i) {
            char name[512];
            DWORD nameLength = sizeof name;
            if (RegEnumKeyExA(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            HKEY sub = 0;
            // A subkey that cannot be opened is skipped together with its whole subtree.
            if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
            walk(sub, path + "\\" + std::string(name, nameLength));
            RegCloseKey(sub);
        }
    };
    walk(HKEY_LOCAL_MACHINE, "HKLM");
    walk(HKEY_CURRENT_USER, "HKCU");
    const fs::path drive = root / "c";
    // Without a c folder, only the registry is captured.
    if (fs::exists(drive))
        for (const auto& e : fs::recursive_directory_iterator(drive)) {
            if (e.is_regular_file()) {
                auto bytes = readHostFile(e.path());
                // Copied whole at once: a byte at a time costs seconds in a
                // sanitized build for the package's modules.
                out["file " + fs::relative(e.path(), drive).string()] =
                    std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            } else if (folders && e.is_directory()) {
                // Folders count only with `folders`, so an empty folder left behind shows up only
                // then.
                out["folder " + fs::relative(e.path(), drive).string()] = "";
            }
        }
    return out;
}

// Added and changed entries come first, in the key order of `after`, then removed ones in the key
// order of `before`; an entry with the same key and contents is not reported.
std::vector<std::string> differences(const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after) {
    std::vector<std::string> out;
    for (const auto& [what, contents] : after) {
        auto was = before.find(what);
        if (was == before.end())
            out.push_back("added " + what);
        else if (was->second != contents)
            out.push_back("changed " + what);
    }
    for (const auto& [what, contents] : before)
        if (!after.count(what)) out.push_back("removed " + what);
    return out;
}

}  // namespace setuptest
