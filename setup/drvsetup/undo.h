// What an installation changes outside the package's own files, noted
// before it is changed, so that a failed installation can give the machine
// back as it found it: folders it makes, files others place for it (the
// spooler's copies of the driver files), and registry keys whole with
// their values and subkeys.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/registry/regtypes.h"

namespace drvsetup {

class InstallUndo {
public:
    InstallUndo() = default;
    InstallUndo(const InstallUndo&) = delete;
    InstallUndo& operator=(const InstallUndo&) = delete;
    // Gives everything noted back unless keep() was called.
    ~InstallUndo();

    // Notes the folder and each folder above it that does not exist yet;
    // given back, each of them that is empty then is removed.
    void noteFolder(const std::string& path);
    // Notes a file: one that exists is copied aside (false when it could
    // not be, so the installation must not go on), one that does not is
    // removed when given back.
    bool noteFile(const std::string& path);
    // Notes the key with its values and subkeys, and each key above it that
    // does not exist yet; given back, the key is as it was (or gone), and
    // the keys above it that it made are removed when empty.
    void noteKey(HKEY root, const std::string& path);

    // The installation is whole: nothing is given back, the copies aside go.
    void keep();
    // Gives everything back now (latest first); false when something could
    // not be (each such thing has its debug line).
    bool giveBack();

private:
    struct Value {
        DWORD type = 0;
        std::vector<BYTE> data;
    };
    struct KeyImage {
        std::map<std::string, Value> values;      // by upper-case name
        std::map<std::string, std::string> names;  // upper-case name -> name as stored
        std::map<std::string, KeyImage> subkeys;   // by upper-case name
    };
    struct NotedKey {
        HKEY root = 0;
        std::string path;
        bool existed = false;
        KeyImage image;
        std::vector<std::string> madeAbove;  // keys above it that did not exist, deepest first
    };
    struct NotedFile {
        std::string path, aside;  // aside: the copy of the old file, empty when none was there
    };

    static KeyImage read(HKEY key);
    static bool restore(HKEY key, const KeyImage& image, const std::string& path);
    bool giveBackKeys();

    std::vector<std::string> folders_;  // made by the installation, deepest last
    std::vector<NotedFile> files_;
    std::vector<NotedKey> keys_;
    bool done_ = false;
};

}  // namespace drvsetup
