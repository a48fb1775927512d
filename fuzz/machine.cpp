#include "fuzz/machine.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>

#include "platform/base/machine.h"
#include "tests/support/testroot.h"

namespace fuzz {

namespace {

// The fuzzer keeps the coverage counters of every module it has seen: a
// module the code under test frees and loads again must stay mapped. So
// every module of the build is opened once for good before the first input
// (the replay does the same, so both run the code alike).
void keepModulesLoaded() {
    const char* dir = std::getenv("K3820_MODULE_PATH");
    std::error_code ec;
    if (!dir || !std::filesystem::is_directory(dir, ec)) return;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".so") dlopen(e.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

}  // namespace

const std::filesystem::path& machineRoot() {
    static TestRoot root;
    static bool kept = (keepModulesLoaded(), true);
    (void)kept;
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
