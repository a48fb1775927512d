// A machine's registry file damaged as a user's machine may have it: junk
// in place of the database, or the file made read-only. The tests start
// programs on it; the gallery draws the boxes the programs show for it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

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

// The registry damaged (damageRegistry) while the object lives, and put
// back as it was when it goes: the file is kept aside first.
class DamagedRegistry {
public:
    DamagedRegistry(const std::filesystem::path& root, bool junk)
        : file_(root / "registry.db"), kept_(root / "registry.db.kept") {
        registry::closeConnection();  // its journal goes into the file
        std::error_code ec;
        std::filesystem::copy_file(file_, kept_, std::filesystem::copy_options::overwrite_existing, ec);
        damageRegistry(root, junk);
    }
    ~DamagedRegistry() {
        namespace fs = std::filesystem;
        registry::closeConnection();
        std::error_code ec;
        fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
        // Journal files the damaged run left belong to the damaged file.
        fs::remove(fs::path(file_.string() + "-wal"), ec);
        fs::remove(fs::path(file_.string() + "-shm"), ec);
        fs::rename(kept_, file_, ec);
        registry::closeConnection();  // the next call finds the file as it was
    }
    DamagedRegistry(const DamagedRegistry&) = delete;
    DamagedRegistry& operator=(const DamagedRegistry&) = delete;

private:
    std::filesystem::path file_, kept_;
};
