// The firmware description file "FWDESC.INI" of the current directory:
// section "Download", key "Model" names the model section, which holds
// "FW_File" (the image's path), "File_Ver" (its version times 100) and
// "LPT" (read, not used).
#pragma once

#include <string>

namespace romflash {

constexpr const char* kDescriptionFile = ".\\FWDESC.INI";
// Field sizes of the values, terminator included.
constexpr size_t kModelSize = 128;
constexpr size_t kImagePathSize = 64;

struct FirmwareDescription {
    std::string model = "Unknown";
    std::string imagePath = "Unknown";
    // A path longer than its field: never opened cut short.
    bool imagePathTooLong = false;
    int fileVersion = 100;
    int lpt = 1;
};

FirmwareDescription readFirmwareDescription(const std::string& windowsPath = kDescriptionFile);

// The profile reads the description uses, with the platform's rules:
// section and key names without regard to case, blanks around the value
// and one pair of surrounding quotes removed, the value cut to size - 1.
// A missing file, section or key gives the default.
std::string profileString(const std::string& windowsPath, const std::string& section, const std::string& key,
                          const std::string& defaultValue, size_t size, bool* cut = nullptr);
// Leading blanks, an optional sign and digits; 0 when there are none.
int profileInt(const std::string& windowsPath, const std::string& section, const std::string& key, int defaultValue);

}  // namespace romflash
