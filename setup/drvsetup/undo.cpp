/*
 * Records machine state before an installation changes it, and puts that state back on failure.
 * noteFolder, noteFile and noteKey are called before the change they guard. Folders record which
 * path parts did not exist yet, and files are copied aside into an Old-kind temporary, so the
 * sweep can still put them back if this process dies. Keys are read whole into a KeyImage keyed by
 * upper-case names. giveBack undoes changes in reverse order (keys first, inside a registry
 * transaction, then files, then folders), while keep drops the copies instead; either one sets
 * done_, so the destructor acts only when neither ran.
 */
#include "setup/drvsetup/undo.h"

#include <algorithm>
#include <cctype>

#include "platform/base/lasterror.h"
#include "platform/files/fileapi.h"
#include "platform/registry/registry.h"
#include "setup/drvsetup/remove.h"
#include "setup/drvsetup/report.h"
#include "setup/drvsetup/temporaries.h"

namespace drvsetup {

namespace {

// Upper-casing gives the case-blind comparison that registry and file names need.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// True for a file or a folder alike.
bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool keyExists(HKEY root, const std::string& path) {
    HKEY key = 0;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Whether the key has neither values nor subkeys.
bool keyEmpty(HKEY root, const std::string& path) {
    HKEY key = 0;
    // A key that cannot be opened counts as not empty, so giveBackKeys stops removing keys above
    // at that point.
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    const bool empty = keyIsEmpty(key);
    RegCloseKey(key);
    return empty;
}

std::vector<std::string> subkeysOf(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        // Enumeration runs until the first index that fails, which ends the list.
        char name[MAX_PATH + 1];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

std::vector<std::string> valueNamesOf(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        // 16384 holds the longest registry value name (16383 characters) plus its terminator.
        char name[16384];
        DWORD length = sizeof name;
        if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

}  // namespace

InstallUndo::~InstallUndo() {
    // done_ is set by giveBack and keep, so this runs at most once and never after keep.
    if (!done_) giveBack();
}

void InstallUndo::noteFolder(const std::string& path) {
    // The folders above first, so that the deepest is given back first.
    std::vector<std::string> made;
    std::string at = path;
    // Walks up while the path is missing. For "C:\A\B\C" with only "C:\A" present, `made` becomes
    // ["C:\A\B\C", "C:\A\B"], and the reversed push appends "C:\A\B" before "C:\A\B\C".
    while (!at.empty() && !exists(at)) {
        made.push_back(at);
        const size_t cut = at.find_last_of('\\');
        // A path with no backslash left ends the walk.
        if (cut == std::string::npos) break;
        at.resize(cut);
    }
    for (auto f = made.rbegin(); f != made.rend(); ++f) {
        const bool noted = std::any_of(folders_.begin(), folders_.end(),
                                       [&](const std::string& n) { return upper(n) == upper(*f); });
        if (!noted) folders_.push_back(*f);
    }
}

bool InstallUndo::noteFile(const std::string& path) {
    // A path noted twice keeps its first note, so the copy aside is of the state before any
    // change.
    for (const NotedFile& f : files_)
        if (f.path == path) return true;
    NotedFile f{path, {}};
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) {
        // The file is copied rather than moved, because it must stay in place for the
        // installation. An Old-kind temporary lets sweepTemporaries restore it if this process
        // dies before keep or giveBack.
        f.aside = temporaryBeside(path, Temporary::Old);
        if (f.aside.empty() || !CopyFileA(path.c_str(), f.aside.c_str(), FALSE)) {
            debugLine("Cannot keep a copy of %s - %ld", path.c_str(), static_cast<long>(GetLastError()));
            // temporaryBeside already created an empty file, so a failed copy removes it.
            if (!f.aside.empty()) DeleteFileA(f.aside.c_str());
            return false;
        }
    } else if (a != INVALID_FILE_ATTRIBUTES) {
        return true;  // a folder: nobody can place a file there
    }
    // A missing file is noted with an empty aside, so giveBack only deletes whatever was placed
    // there.
    files_.push_back(std::move(f));
    return true;
}

InstallUndo::KeyImage InstallUndo::read(HKEY key) {
    KeyImage image;
    for (const std::string& name : valueNamesOf(key)) {
        Value v;
        DWORD size = 0;
        // The first query asks for the size, the second reads the data, and the resize after it
        // trims to the size actually returned. A value that fails either query is left out of the
        // image.
        if (RegQueryValueExA(key, name.c_str(), nullptr, &v.type, nullptr, &size) != ERROR_SUCCESS) continue;
        v.data.resize(size);
        if (RegQueryValueExA(key, name.c_str(), nullptr, &v.type, v.data.data(), &size) != ERROR_SUCCESS) continue;
        v.data.resize(size);
        // Values and subkeys share `names`, which keeps each entry's spelling as stored so that
        // restore writes it back the same way.
        image.values[upper(name)] = std::move(v);
        image.names[upper(name)] = name;
    }
    for (const std::string& name : subkeysOf(key)) {
        HKEY sub = 0;
        if (RegOpenKeyExA(key, name.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        // Subkeys are read recursively, so the image holds the whole tree.
        image.subkeys[upper(name)] = read(sub);
        image.names[upper(name)] = name;
        RegCloseKey(sub);
    }
    return image;
}

void InstallUndo::noteKey(HKEY root, const std::string& path) {
    NotedKey k;
    k.root = root;
    k.path = path;
    HKEY key = 0;
    // An existing key is imaged whole. For a missing one, each missing key above it is recorded
    // deepest first, stopping at the first one that exists: for "Software\X\Y\Z" under an existing
    // "Software", that gives ["Software\X\Y", "Software\X"].
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        k.existed = true;
        k.image = read(key);
        RegCloseKey(key);
    } else {
        std::string above = path;
        for (size_t cut; (cut = above.find_last_of('\\')) != std::string::npos;) {
            above.resize(cut);
            if (keyExists(root, above)) break;
            k.madeAbove.push_back(above);
        }
    }
    keys_.push_back(std::move(k));
}

bool InstallUndo::restore(HKEY key, const KeyImage& image, const std::string& path) {
    bool ok = true;
    // restore works in four passes: it deletes values absent from the image, rewrites values that
    // differ, deletes absent subkeys whole, then recreates and restores each imaged subkey. A
    // failure marks ok false but the passes go on.
    for (const std::string& name : valueNamesOf(key))
        if (!image.values.count(upper(name)) && RegDeleteValueA(key, name.c_str()) != ERROR_SUCCESS) ok = false;
    for (const auto& [name, v] : image.values) {
        Value now;
        DWORD size = 0;
        const std::string& stored = image.names.at(name);
        if (RegQueryValueExA(key, stored.c_str(), nullptr, &now.type, nullptr, &size) == ERROR_SUCCESS) {
            now.data.resize(size);
            RegQueryValueExA(key, stored.c_str(), nullptr, &now.type, now.data.data(), &size);
            // A value already equal in type and data is not written again.
            if (now.type == v.type && now.data == v.data) continue;
        }
        if (RegSetValueExA(key, stored.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size())) !=
            ERROR_SUCCESS)
            ok = false;
    }
    for (const std::string& name : subkeysOf(key))
        if (!image.subkeys.count(upper(name)) && SHDeleteKeyA(key, name.c_str()) != ERROR_SUCCESS) ok = false;
    for (const auto& [name, sub] : image.subkeys) {
        const std::string& stored = image.names.at(name);
        HKEY child = 0;
        if (RegCreateKeyExA(key, stored.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr) !=
            ERROR_SUCCESS) {
            ok = false;
            continue;
        }
        // restore comes before `&& ok`, so it runs even after an earlier failure.
        ok = restore(child, sub, path + "\\" + stored) && ok;
        RegCloseKey(child);
    }
    if (!ok) debugLine("Cannot give back the key %s", path.c_str());
    return ok;
}

bool InstallUndo::giveBackKeys() {
    bool ok = true;
    auto body = [&]() -> LONG {
        // Latest note first: when one key was noted twice, the earlier image is restored last and
        // wins.
        for (auto k = keys_.rbegin(); k != keys_.rend(); ++k) {
            if (k->existed) {
                HKEY key = 0;
                if (RegCreateKeyExA(k->root, k->path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
                    ERROR_SUCCESS) {
                    debugLine("Cannot give back the key %s", k->path.c_str());
                    ok = false;
                    continue;
                }
                ok = restore(key, k->image, k->path) && ok;
                RegCloseKey(key);
                continue;
            }
            // A key that did not exist before is deleted whole with its subkeys.
            if (keyExists(k->root, k->path) && SHDeleteKeyA(k->root, k->path.c_str()) != ERROR_SUCCESS) {
                debugLine("Cannot remove the key %s", k->path.c_str());
                ok = false;
            }
            // The keys above that the installation made, while nothing else is in them.
            for (const std::string& above : k->madeAbove) {
                // Once an ancestor is not empty, every key above it holds it and is not empty
                // either, so the loop stops.
                if (!keyEmpty(k->root, above)) break;
                if (RegDeleteKeyA(k->root, above.c_str()) != ERROR_SUCCESS) {
                    debugLine("Cannot remove the key %s", above.c_str());
                    ok = false;
                    break;
                }
            }
        }
        // What could be given back is kept even when a part could not.
        return static_cast<LONG>(ERROR_SUCCESS);
    };
    // One transaction, so that no other program sees the keys half given
    // back; without one (the registry busy) key by key all the same.
    if (registry::transact(body) != ERROR_SUCCESS) {
        // If the transaction could not be used, the keys are given back one by one; ok is reset so
        // that only this second pass decides the result.
        ok = true;
        body();
    }
    return ok;
}

bool InstallUndo::giveBack() {
    // done_ is set first, so the destructor does not give back a second time.
    done_ = true;
    bool ok = giveBackKeys();
    for (auto f = files_.rbegin(); f != files_.rend(); ++f) {
        // A noted file may be absent by now; in that case only its copy aside is moved back.
        const bool there = exists(f->path);
        if (there && !DeleteFileA(f->path.c_str())) {
            debugLine("Cannot remove %s - %ld", f->path.c_str(), static_cast<long>(GetLastError()));
            ok = false;
            continue;
        }
        // A copy that cannot go back stays beside its place rather than being lost.
        if (!f->aside.empty() && !MoveFileA(f->aside.c_str(), f->path.c_str())) {
            debugLine("Cannot put back %s - %ld", f->path.c_str(), static_cast<long>(GetLastError()));
            ok = false;
        }
    }
    // The lists are cleared, so a later giveBack or the destructor finds nothing left to undo.
    files_.clear();
    for (auto f = folders_.rbegin(); f != folders_.rend(); ++f) {
        const DWORD a = GetFileAttributesA(f->c_str());
        // RemoveDirectoryA removes only an empty folder. A folder still holding files stays, with
        // a debug line, and does not make the result false.
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !RemoveDirectoryA(f->c_str()))
            debugLine("Cannot remove the folder %s - %ld", f->c_str(), static_cast<long>(GetLastError()));
    }
    folders_.clear();
    keys_.clear();
    return ok;
}

// Keeping deletes only the copies aside; the files, folders and keys the installation made stay as
// they are.
void InstallUndo::keep() {
    done_ = true;
    for (const NotedFile& f : files_)
        if (!f.aside.empty()) DeleteFileA(f.aside.c_str());
    files_.clear();
    folders_.clear();
    keys_.clear();
}

}  // namespace drvsetup
