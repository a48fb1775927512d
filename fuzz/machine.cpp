/*
 * Maps Windows paths of the simulated machine to host files: a function-local static MachineRoot
 * makes one root per process on the first machineRoot call, writeMachineFile calls it before
 * mapping a path so the root exists first, and filesIn counts regular files below a mapped folder.
 */
#include "fuzz/machine.h"

#include <fstream>

#include "platform/base/machine.h"
#include "tools/machineroot/machineroot.h"

namespace fuzz {

const std::filesystem::path& machineRoot() {
    static MachineRoot root;
    return root.path();
}

bool writeMachineFile(const std::string& windowsPath, const uint8_t* data, size_t size) {
    machineRoot();
    auto path = machine::hostPath(windowsPath);
    if (!path) return false;
    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    // True only when the file opened and took every byte; a failure to make the folders shows up
    // here as a failed open.
    return bool(out);
}

size_t filesIn(const std::string& windowsFolder) {
    auto path = machine::hostPath(windowsFolder);
    std::error_code ec;
    if (!path || !std::filesystem::is_directory(*path, ec)) return 0;
    size_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(*path, ec))
        if (e.is_regular_file()) ++n;
    return n;
}

}  // namespace fuzz
