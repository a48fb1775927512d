/*
 * Fixture paths are taken under the source-dir environment variable, else the working directory.
 */
#include "tests/support/testroot.h"

#include <cstdlib>

std::filesystem::path sourcePath(const std::string& relative) {
    const char* src = std::getenv("K3820_SOURCE_DIR");
    return std::filesystem::path(src ? src : ".") / relative;
}
