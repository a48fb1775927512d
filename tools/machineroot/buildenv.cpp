// Gives every test and fuzz program the build's folders before main runs: where the
// loadable modules and the programs are, and the source tree (for fixture
// files). Values already in the environment win.
#include <cstdlib>

namespace {
__attribute__((constructor)) void setTestEnvironment() {
    setenv("K3820_MODULE_PATH", K3820_TEST_MODULE_DIR, 0);
    setenv("K3820_BIN_PATH", K3820_TEST_BIN_DIR, 0);
    setenv("K3820_SOURCE_DIR", K3820_TEST_SOURCE_DIR, 0);
    // Modal loops answer from the test script and never wait for a person.
    setenv("K3820_UI_SCRIPTED", "1", 0);
}
}  // namespace
