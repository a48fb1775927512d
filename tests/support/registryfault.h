// A machine's registry file damaged as a user's machine may have it: junk
// in place of the database, or the file made read-only.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/registry.h"

// Closes this process's connection, then damages "registry.db" under the
// machine root: junk replaces the database and its journal files, or the
// file loses its write permissions. A program that starts on the root
// afterwards finds the damage.
inline void damageRegistry(const std::filesystem::path& root, bool junk) {
    namespace fs = std::filesystem;
    const fs::path file = root / "registry.db";
    registry::closeConnection();
    if (junk) {
        fs::remove(root / "registry.db-wal");
        fs::remove(root / "registry.db-shm");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(8192, 'j');
    } else {
        fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
}
