/*
 * Gives each driver interface test a machine that holds the resource library. builtModule finds a
 * built file under K3820_MODULE_PATH, or under the current directory when that is unset.
 * installModule copies the file into a Windows folder. SetUp installs the library and sets Country
 * to 1.
 */
#include "tests/driverui/fixture.h"

#include <cstdlib>
#include <filesystem>

#include "platform/base/machine.h"

namespace fs = std::filesystem;

std::string builtModule(const std::string& fileName) {
    const char* env = std::getenv("K3820_MODULE_PATH");
    return (fs::path(env ? env : ".") / fileName).string();
}

void installModule(const std::string& builtName, const std::string& windowsDir, const std::string& name) {
    auto dir = machine::hostPath(windowsDir);
    ASSERT_TRUE(dir);
    fs::create_directories(*dir);
    fs::copy_file(builtModule(builtName), *dir / name, fs::copy_options::overwrite_existing);
}

void DriverUiTest::SetUp() {
    installModule("KT38STRN.so", machine::driverDirectory() + "\\2", "KT38STRN.DLL");
    setCountry("1");
}

void DriverUiTest::setCountry(const std::string& code) { machine::setSetting("Country", code); }
