// The status window's settings keys, shared by the driver interface (which
// creates each printer's key and adds the ink counts of every document),
// the status window (which reads and writes all of it) and the installer
// (which seeds the first key and deletes them all).
//
//   HKEY_LOCAL_MACHINE "Software\Quorvel\KT38SW32.EXE"           main key
//   HKEY_LOCAL_MACHINE "Software\Quorvel\KT38SW32.EXE\<OFN>"     per printer
//
// <OFN> is the printer data "OriginalFriendlyName" of the printer: "OFN1",
// "OFN11", "OFN111"... one per printer; "OFN1" when the value is missing.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace printerkey {

constexpr const char* kSoftwareKey = "Software\\Quorvel\\";
constexpr const char* kProgram = "KT38SW32.EXE";
constexpr const char* kKeyClass = "SW?";
constexpr const char* kDefaultName = "OFN1";
constexpr const char* kFriendlyNameData = "OriginalFriendlyName";
// Longest "OriginalFriendlyName" read as ANSI text, in bytes.
constexpr DWORD kFriendlyNameMax = 300;

// Values of the main key and of a per-printer key.
constexpr const char* kOptions = "options";          // REG_BINARY, 1 byte
constexpr const char* kPositionX = "positionx";      // REG_SZ decimal
constexpr const char* kPositionY = "positiony";
constexpr const char* kShowBellwick = "ShowBellwick";  // REG_SZ "0"/"1"
constexpr const char* kCartLeft = "CartLeft";        // REG_BINARY, 1 byte
constexpr const char* kCartRight = "CartRight";
constexpr const char* kRunOnce = "RunOnce";          // REG_BINARY, 1 byte
// Ink used as last reported by the printer (REG_DWORD), in ink order
// black, cyan, magenta, yellow, photo black, photo cyan, photo magenta.
inline const char* const kLevelValues[7] = {"LevelK", "LevelC", "LevelM", "LevelY",
                                            "LevelPhotoK", "LevelPhotoC", "LevelPhotoM"};
// Ink used (REG_DWORD), same order; the driver interface adds to these.
inline const char* const kCurValues[7] = {"BlackCur", "CyanCur", "MagentaCur", "YellowCur",
                                          "PhotoBlackCur", "PhotoCyanCur", "PhotoMagentaCur"};
// The driver interface's lifetime counters, same order, and the page total.
inline const char* const kLifeValues[7] = {"Life_BlackCur", "Life_CyanCur", "Life_MagentaCur", "Life_YellowCur",
                                           "Life_PhotoBlackCur", "Life_PhotoCyanCur", "Life_PhotoMagentaCur"};
constexpr const char* kLifePages = "LIFE_PAGES";
// Alignment values (REG_BINARY, 1 byte) and their defaults.
inline const char* const kAlignValues[10] = {"AlignA", "AlignB", "AlignC", "AlignD", "AlignE",
                                             "AlignF", "PhotoAlignA", "PhotoAlignB", "PhotoAlignC", "PhotoAlignD"};
inline const BYTE kAlignDefaults[10] = {15, 8, 15, 15, 15, 15, 15, 8, 15, 15};

// Cartridge type characters.
constexpr BYTE kCartColor = 0x50;       // 'P'
constexpr BYTE kCartColorAlt = 0x60;
constexpr BYTE kCartBlack = 0x30;       // '0'
constexpr BYTE kCartBlackAlt = 0x40;
constexpr BYTE kCartPhoto = 0x70;       // 'p'

// The option byte (same layout in both keys) and its defaults.
constexpr BYTE OPT_RUN_MINIMIZED = 0x01;
constexpr BYTE OPT_SOUNDS = 0x02;
constexpr BYTE OPT_ALWAYS_ON_TOP = 0x04;
constexpr BYTE OPT_CLOSE_AT_END = 0x08;
constexpr BYTE OPT_TWO_WAY_OFF = 0x10;
constexpr BYTE OPT_AUTO_HELP = 0x20;
constexpr BYTE OPT_DONT_ASK = 0x40;
constexpr BYTE kDefaultOptions = OPT_SOUNDS | OPT_CLOSE_AT_END | OPT_AUTO_HELP;

// "Software\Quorvel\KT38SW32.EXE" and that followed by "\" and the name.
std::string mainKeyPath();
std::string printerKeyPath(const std::string& friendlyName);

// Opens a per-printer key (0 and the registry's error when it cannot be opened).
LONG openPrinterKey(const std::string& friendlyName, DWORD access, HKEY* key);
// Creates (or opens) a per-printer key with the class "SW?", non-volatile.
LONG createPrinterKey(const std::string& friendlyName, HKEY* key);

// One-byte REG_BINARY value: true with the first byte when present.
bool readByte(HKEY key, const char* name, BYTE* value);
// REG_DWORD value, 0 when missing.
DWORD readDword(HKEY key, const char* name);

struct InkAddition {
    const char* name;
    DWORD amount;
};
// Adds each amount to its REG_DWORD value of the per-printer key (missing
// values count as 0) in one registry transaction, so that documents ending
// at once in several processes, and the status window, lose no update.
// ERROR_SUCCESS, or the error that kept the key from being written.
LONG addToValues(const std::string& friendlyName, const std::vector<InkAddition>& additions);

}  // namespace printerkey
