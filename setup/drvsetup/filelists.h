// The package's files: those copied to the system directory and those
// copied to the printer-driver directory, in the order they are copied.
#pragma once

#include <array>
#include <string>

namespace drvsetup {

extern const std::array<const char*, 11> kSystemFiles;
extern const std::array<const char*, 40> kDriverFiles;

// The driver-directory names, each taken once (compared without regard to
// case), zero-separated and ending with an extra zero.
std::string dependentFileList();

}  // namespace drvsetup
