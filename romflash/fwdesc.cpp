/*
 * Reads the firmware description profile. The Download section's Model value names the section
 * that supplies FW_File, File_Ver and LPT. Every string goes through profileString, which reports
 * when a value was cut to its field. An over-long path is flagged and then read again at up to
 * kLongestValue characters. A cut or malformed version becomes -1.
 */
#include "romflash/fwdesc.h"

#include <algorithm>
#include <vector>

#include "platform/files/profile.h"

namespace romflash {

namespace {
// The longest value read at all: a longer one is cut there.
constexpr size_t kLongestValue = 65536;
}  // namespace

std::string profileString(const std::string& windowsPath, const std::string& section, const std::string& key,
                          const std::string& defaultValue, size_t size, bool* cut) {
    if (cut) *cut = false;
    // With size 0 there is no room even for the terminator, so the result is empty and cut stays
    // false.
    if (size == 0) return "";
    // Read with one character more than asked for, so that a value of
    // exactly size - 1 characters is told from a longer one that was cut.
    const size_t room = std::min(size, kLongestValue) + 1;
    std::vector<char> buffer(room);
    DWORD got = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
                                         DWORD(room), windowsPath.c_str());
    // got counts the characters copied without the terminator, and the min keeps it inside the
    // buffer.
    std::string value(buffer.data(), std::min<size_t>(got, room - 1));
    // Example: size 64 and a 70-character value gives room 65, so 64 characters are read and 64 >
    // 63 cuts to 63 with cut set. A value of exactly 63 characters is kept as is.
    if (value.size() > size - 1) {
        value.resize(size - 1);
        if (cut) *cut = true;
    }
    return value;
}

int profileInt(const std::string& windowsPath, const std::string& section, const std::string& key, int defaultValue) {
    return int(GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, windowsPath.c_str()));
}

int parseVersion(const std::string& text) {
    // At most 9 digits, so v * 10 can never overflow int. "105" gives 105, while "0", "1000" and
    // "+5" give -1.
    if (text.empty() || text.size() > 9) return -1;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v >= 1 && v <= kHighestVersion ? v : -1;
}

FirmwareDescription readFirmwareDescription(const std::string& windowsPath) {
    FirmwareDescription d;
    d.model = profileString(windowsPath, "Download", "Model", "Unknown", kModelSize);
    d.imagePath = profileString(windowsPath, d.model, "FW_File", "Unknown", kImagePathSize, &d.imagePathTooLong);
    if (d.imagePathTooLong)
        d.imagePath = profileString(windowsPath, d.model, "FW_File", "Unknown", size_t(-1) / 2);
    bool cut = false;
    d.fileVersionText = profileString(windowsPath, d.model, "File_Ver", "100", kFileVersionSize, &cut);
    // A cut text is rejected outright rather than parsed from its leading digits.
    d.fileVersion = cut ? -1 : parseVersion(d.fileVersionText);
    d.lpt = profileInt(windowsPath, d.model, "LPT", 1);
    return d;
}

}  // namespace romflash
