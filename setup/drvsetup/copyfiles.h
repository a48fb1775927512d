// Copying the package's files from the source directory, expanding the
// compressed ones.
#pragma once

#include <string>
#include <vector>

namespace drvsetup {

// dir + "\" + name; a name that holds ":" is used unchanged.
std::string joinPath(const std::string& dir, const std::string& name);

// Copies one file. A missing source is looked for with its last character
// replaced by "_" (the compressed form). Failures are shown in an error
// box; answers whether the target holds the file.
bool copyPackageFile(const std::string& source, const std::string& target);

// The package's files copied all together or not at all: each is expanded
// beside its target under a temporary name first, and only when every one
// is whole do they take their targets' places; a failure on the way puts
// back every file already replaced and removes every one added, so the
// machine never runs new files beside old ones. The files replaced stay
// aside until keep(): an installation that fails after its files are in
// place takes them back too. The destructor takes back whatever was not
// kept.
class PackageCopy {
public:
    PackageCopy() = default;
    PackageCopy(const PackageCopy&) = delete;
    PackageCopy& operator=(const PackageCopy&) = delete;
    ~PackageCopy();

    // Expands one file beside its target (the lookup and error boxes of
    // copyPackageFile); false when it could not.
    bool stage(const std::string& source, const std::string& target);
    // Stages each name from the source directory for the target directory;
    // stops at the first file that cannot be staged.
    template <typename List>
    bool stageList(const List& names, const std::string& sourceDir, const std::string& targetDir) {
        for (const char* name : names)
            if (!stage(joinPath(sourceDir, name), joinPath(targetDir, name))) return false;
        return true;
    }
    // Puts every staged file in place; false (after its error box) when
    // one could not be, with the old files back.
    bool commit();
    // The files placed stay: the old ones put aside go.
    void keep();
    // Takes back every file placed (the old ones back in their places) and
    // every one staged.
    void rollBack();

private:
    struct Staged {
        std::string source, target, temporary, backup;
        bool placed = false;
    };
    std::vector<Staged> files_;
};

}  // namespace drvsetup
