// The package's files: those copied to the system directory and those
// copied to the printer-driver directory, in the order they are copied.
#pragma once

#include <array>
#include <string>

namespace drvsetup {

// The folders below the system directory the installation copies into:
// the driver directory, its version folder (the spooler's copies) and the
// print processors' folder.
constexpr const char* kDriversFolder = "spool\\drivers\\w32x86";
constexpr const char* kVersionFolder = "spool\\drivers\\w32x86\\2";
constexpr const char* kProcessorsFolder = "Spool\\Prtprocs\\w32x86";
// The status library's settings file, also copied to the Windows directory.
constexpr const char* kStatusSettingsFile = "qrvstat.ini";

extern const std::array<const char*, 11> kSystemFiles;
extern const std::array<const char*, 40> kDriverFiles;

// The driver-directory names, each taken once (compared without regard to
// case), zero-separated and ending with an extra zero.
std::string dependentFileList();

}  // namespace drvsetup
