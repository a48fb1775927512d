/*
 * Keeps the status window's settings in the registry: options and frame position under the main
 * key in HKEY_LOCAL_MACHINE, and per-printer options, cartridge codes, ink levels and alignment
 * under a key reached through the printer's friendly name. Each routine holds a Key for its own
 * scope, so early returns still close it, and a key that cannot be opened leaves the caller's
 * state as it was. The per-printer key depends on opening the printer named in g().printer through
 * the spooler. applyOptions decodes the option byte into g().options and optionByte encodes it
 * back.
 */
#include "statuswindow/settings.h"

#include <cstring>

#include "driverui/printerkey/printerkey.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "statuswindow/state.h"

namespace sw {

using namespace printerkey;

namespace {

// Port type on which the stored two-way-off bit is never taken when options are read.
constexpr WORD kNetworkPort = 12;

// Owns one registry handle; the destructor closes it only when it was set, so every return path of
// the routines below releases it.
class Key {
public:
    ~Key() {
        if (h) RegCloseKey(h);
    }
    HKEY h = 0;
};

// Opens with use access only; the caller must call ClosePrinter.
bool openPrinter(HANDLE* printer) {
    PRINTER_DEFAULTSA defaults{};
    defaults.DesiredAccess = PRINTER_ACCESS_USE;
    return OpenPrinterA(g().printer.c_str(), printer, &defaults) != FALSE;
}

// Fails both when the printer cannot be opened and when its key cannot be opened.
bool openKey(DWORD access, Key* key) {
    auto name = friendlyName();
    return name && openPrinterKey(*name, access, &key->h) == ERROR_SUCCESS;
}

bool createKey(Key* key) {
    auto name = friendlyName();
    return name && createPrinterKey(*name, &key->h) == ERROR_SUCCESS;
}

// Every option flag is overwritten from the byte, so options absent from `b` are switched off
// rather than kept.
void applyOptions(BYTE b, bool takeTwoWay) {
    Options& o = g().options;
    o.runMinimized = b & OPT_RUN_MINIMIZED;
    o.sounds = b & OPT_SOUNDS;
    o.alwaysOnTop = b & OPT_ALWAYS_ON_TOP;
    o.closeAtEnd = b & OPT_CLOSE_AT_END;
    o.autoHelp = b & OPT_AUTO_HELP;
    o.dontAsk = b & OPT_DONT_ASK;
    // The option can switch two-way communication off, never back on over a
    // claim that was refused or a port that is off-line.
    if (takeTwoWay && (b & OPT_TWO_WAY_OFF)) g().twoWayOff = true;
}

void setByte(HKEY k, const char* name, BYTE v) { RegSetValueExA(k, name, 0, REG_BINARY, &v, 1); }
void setDword(HKEY k, const char* name, DWORD v) {
    RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

}  // namespace

// The buffer is one byte longer than the size given to the spooler and zero-filled, so it stays
// terminated even when the value fills kFriendlyNameMax. An empty or unreadable value yields
// kDefaultName.
std::optional<std::string> friendlyName() {
    HANDLE printer = 0;
    if (!openPrinter(&printer)) return std::nullopt;
    char name[kFriendlyNameMax + 1] = {};
    DWORD type = 0, needed = 0;
    DWORD r = GetPrinterDataA(printer, kFriendlyNameData, &type, reinterpret_cast<BYTE*>(name), kFriendlyNameMax,
                              &needed);
    ClosePrinter(printer);
    if (r != ERROR_SUCCESS || name[0] == 0) return std::string(kDefaultName);
    return std::string(name, strnlen(name, kFriendlyNameMax));
}

// The two-way bit comes from the caller and not from state, so SaveOptions can choose when it is
// written.
BYTE optionByte(bool twoWayOffBit) {
    const Options& o = g().options;
    BYTE b = 0;
    if (o.runMinimized) b |= OPT_RUN_MINIMIZED;
    if (o.sounds) b |= OPT_SOUNDS;
    if (o.alwaysOnTop) b |= OPT_ALWAYS_ON_TOP;
    if (o.closeAtEnd) b |= OPT_CLOSE_AT_END;
    if (twoWayOffBit) b |= OPT_TWO_WAY_OFF;
    if (o.autoHelp) b |= OPT_AUTO_HELP;
    if (o.dontAsk) b |= OPT_DONT_ASK;
    return b;
}

void ReadOptions() {
    Key k;
    BYTE b = kDefaultOptions;
    // Creates the main key when it is missing; without it, or without the value, kDefaultOptions
    // applies.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, mainKeyPath().c_str(), 0, const_cast<char*>(kKeyClass), 0, KEY_READ,
                        nullptr, &k.h, nullptr) == ERROR_SUCCESS)
        readByte(k.h, kOptions, &b);
    applyOptions(b, g().portType != kNetworkPort);
}

void ReadPrinterOptions() {
    Key k;
    if (!openKey(KEY_ALL_ACCESS, &k)) return;
    BYTE b = kDefaultOptions;
    readByte(k.h, kOptions, &b);
    // File ports, like network ports, never take the two-way bit from the printer's options.
    applyOptions(b, !g().filePort && g().portType != kNetworkPort);
    char text[16] = {};
    // One byte is held back so the text stays terminated; showTray changes only when the value is
    // read.
    DWORD size = sizeof text - 1, type = 0;
    if (RegQueryValueExA(k.h, kShowBellwick, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS)
        g().showTray = text[0] == '1';
}

void SaveOptions() {
    // The two-way bit is written only for ports that are not file ports, and then if either flag
    // has switched it off.
    bool bit4 = !g().filePort && (g().twoWayOff || g().filePortTwoWayOff);
    Key k;
    if (!openKey(KEY_WRITE, &k)) return;
    setByte(k.h, kOptions, optionByte(bit4));
}

void SaveDontAsk() {
    Key k;
    if (!openKey(KEY_ALL_ACCESS, &k)) return;
    BYTE b = 0;
    // Without a stored option byte nothing is written; otherwise the other bits are kept and only
    // the don't-ask bit is added.
    if (!readByte(k.h, kOptions, &b)) return;
    setByte(k.h, kOptions, BYTE(b | OPT_DONT_ASK));
}

// Both coordinates stay 0 unless read; the values are decimal text, so "-120" gives -120 and
// non-numeric text gives 0.
void ReadWindowPos(LONG* x, LONG* y) {
    *x = *y = 0;
    Key k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, mainKeyPath().c_str(), 0, KEY_READ, &k.h) != ERROR_SUCCESS) return;
    for (int i = 0; i < 2; ++i) {
        char text[16] = {};
        DWORD size = sizeof text - 1, type = 0;
        if (RegQueryValueExA(k.h, i ? kPositionY : kPositionX, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
            ERROR_SUCCESS)
            *(i ? y : x) = LONG(std::strtol(text, nullptr, 10));
    }
}

void SaveWindowPos(LONG x, LONG y) {
    Key k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, mainKeyPath().c_str(), 0, KEY_WRITE, &k.h) != ERROR_SUCCESS) return;
    std::string sx = std::to_string(x), sy = std::to_string(y);
    RegSetValueExA(k.h, kPositionX, 0, REG_SZ, reinterpret_cast<const BYTE*>(sx.c_str()), DWORD(sx.size() + 1));
    RegSetValueExA(k.h, kPositionY, 0, REG_SZ, reinterpret_cast<const BYTE*>(sy.c_str()), DWORD(sy.size() + 1));
}

// Only the presence of the value is tested; its type and contents are ignored.
bool IsSetupPending() {
    Key k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, KEY_READ,
                      &k.h) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    return RegQueryValueExA(k.h, "QrvInstall", nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

// A type of 0 writes no code for that side. The ten alignment values are the six of align followed
// by the four of photoAlign.
void SaveCartridgeState(const CartridgeState& s) {
    Key k;
    if (!createKey(&k)) return;
    if (g().leftType != 0) setByte(k.h, kCartLeft, kCartridgeTypes[g().leftType].code);
    if (g().rightType != 0) setByte(k.h, kCartRight, kCartridgeTypes[g().rightType].code);
    for (int i = 0; i < 7; ++i) setDword(k.h, kLevelValues[i], s.ink[i]);
    // Current ink values follow the level values only while two-way communication is on.
    if (!g().twoWayOff)
        for (int i = 0; i < 7; ++i) setDword(k.h, kCurValues[i], s.ink[i]);
    for (int i = 0; i < 6; ++i) setByte(k.h, kAlignValues[i], BYTE(s.align[i]));
    for (int i = 0; i < 4; ++i) setByte(k.h, kAlignValues[6 + i], BYTE(s.photoAlign[i]));
}

// Returns 0 only when the printer cannot be opened; a missing key still returns 1 and leaves `s`
// untouched. Alignment values that are not stored take kAlignDefaults.
int LoadCartridgeState(CartridgeState* s) {
    if (!friendlyName()) return 0;
    Key k;
    if (!openKey(KEY_READ, &k)) return 1;
    BYTE b = 0;
    if (readByte(k.h, kCartLeft, &b)) s->leftStored = s->leftDetected = b;
    if (readByte(k.h, kCartRight, &b)) s->rightStored = s->rightDetected = b;
    for (int i = 0; i < 7; ++i) s->ink[i] = readDword(k.h, kCurValues[i]);
    for (int i = 0; i < 10; ++i) {
        BYTE v = kAlignDefaults[i];
        readByte(k.h, kAlignValues[i], &v);
        if (i < 6) s->align[i] = v;
        else s->photoAlign[i - 6] = v;
    }
    return 1;
}

// Updates only the stored codes, leaving the detected ones as they are.
void LoadCartridgeCodes(CartridgeState* s) {
    Key k;
    if (!openKey(KEY_READ, &k)) return;
    BYTE b = 0;
    if (readByte(k.h, kCartLeft, &b)) s->leftStored = b;
    if (readByte(k.h, kCartRight, &b)) s->rightStored = b;
}

// Zeroes ink values of a side marked new before writing its code: indices 1 to 3 for the left, 4
// to 6 for a right photo cartridge, else index 0.
void SaveCartridgeChoice(bool leftNew, bool rightNew) {
    Key k;
    if (!createKey(&k)) return;
    if (g().leftType != 0) {
        if (leftNew)
            for (int i = 1; i <= 3; ++i) {
                setDword(k.h, kLevelValues[i], 0);
                setDword(k.h, kCurValues[i], 0);
            }
        setByte(k.h, kCartLeft, kCartridgeTypes[g().leftType].code);
    }
    if (g().rightType != 0) {
        if (rightNew) {
            if (g().rightType == CART_PHOTO) {
                for (int i = 4; i <= 6; ++i) {
                    setDword(k.h, kLevelValues[i], 0);
                    setDword(k.h, kCurValues[i], 0);
                }
            } else {
                setDword(k.h, kLevelValues[0], 0);
                setDword(k.h, kCurValues[0], 0);
            }
        }
        setByte(k.h, kCartRight, kCartridgeTypes[g().rightType].code);
    }
}

void SaveAlignment() {
    Key k;
    if (!createKey(&k)) return;
    for (int i = 0; i < 10; ++i) setByte(k.h, kAlignValues[i], g().alignment[i]);
}

void SaveRunOnce() {
    Key k;
    if (createKey(&k)) setByte(k.h, kRunOnce, 1);
}

void SaveShowBellwick(bool shown) {
    Key k;
    if (!openKey(KEY_WRITE, &k)) return;
    const char* v = shown ? "1" : "0";
    // Two bytes: the digit and its terminator, which ReadPrinterOptions reads back by its first
    // character.
    RegSetValueExA(k.h, kShowBellwick, 0, REG_SZ, reinterpret_cast<const BYTE*>(v), 2);
}

}  // namespace sw
