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
    // "File_Ver" as found (the profile's rules applied, cut to its field),
    // and the version it gives; -1 when it is no version.
    std::string fileVersionText = "100";
    int fileVersion = 100;
    int lpt = 1;
};

// Field size of "File_Ver" as read, terminator included: room for any
// version and for enough of anything else to show what it was.
constexpr size_t kFileVersionSize = 24;
// The highest version: the device tells its own in three digits.
constexpr int kHighestVersion = 999;

// The version times 100 that the text gives: decimal digits and nothing
// else (no sign, point or blank), from 1 to kHighestVersion (0 is the
// control centre's "no firmware"); -1 for anything else.
int parseVersion(const std::string& text);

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
