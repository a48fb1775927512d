/*
 * Each object saves any earlier K3820_ROOT, makes a unique temporary folder and points the
 * variable there. Destruction restores or unsets the variable, then removes the folder.
 */
#include "tools/machineroot/machineroot.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

MachineRoot::MachineRoot() {
    if (const char* prev = std::getenv("K3820_ROOT")) {
        previous_ = prev;
        hadPrevious_ = true;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "k3820-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in tmpl's buffer, so path_ takes the final name.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a test machine root");
    path_ = tmpl;
    setenv("K3820_ROOT", path_.c_str(), 1);
}

MachineRoot::~MachineRoot() {
    if (hadPrevious_)
        setenv("K3820_ROOT", previous_.c_str(), 1);
    else
        unsetenv("K3820_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}
