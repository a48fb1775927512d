// Copying the package's files from the source directory, expanding the
// compressed ones.
#pragma once

#include <string>

namespace drvsetup {

// dir + "\" + name; a name that holds ":" is used unchanged.
std::string joinPath(const std::string& dir, const std::string& name);

// Copies one file. A missing source is looked for with its last character
// replaced by "_" (the compressed form). Failures are shown in an error
// box; answers whether the target holds the file.
bool copyPackageFile(const std::string& source, const std::string& target);

// Copies each name from the source directory to the target directory;
// stops at the first file that cannot be copied.
template <typename List>
bool copyFileList(const List& names, const std::string& sourceDir, const std::string& targetDir) {
    for (const char* name : names)
        if (!copyPackageFile(joinPath(sourceDir, name), joinPath(targetDir, name))) return false;
    return true;
}

}  // namespace drvsetup
