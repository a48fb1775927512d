/*
 * Writes the registry defaults that an installation leaves behind: the user's default-printer
 * "Device" value, a machine Run entry for the port host, the removal of the "QrvInstall" RunOnce
 * value, and a per-printer settings key seeded with starting values. writeInstallDefaults runs
 * these steps in that order. Every step runs even after an earlier one fails, and the function
 * answers true only when all of them succeeded. perPrinterKeyName supplies the key name from the
 * printer's "OriginalFriendlyName" data, falling back to "OFN1" and storing it. Small helpers wrap
 * RegSetValueExA for each value type and turn the result into a bool.
 */
#include "setup/drvsetup/defaults.h"

#include <cstring>

#include "platform/base/wstr.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "setup/drvsetup/names.h"
#include "setup/drvsetup/report.h"

namespace drvsetup {

namespace {

// Bounds the bytes read for "OriginalFriendlyName"; the buffer gets one more byte, so a terminator
// fits even when all 300 bytes are filled.
constexpr DWORD kNameMax = 300;

bool setString(HKEY key, const char* name, const std::string& value) {
    // The size counts the terminating zero, as REG_SZ expects: "0" is written as 2 bytes.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}
bool setByte(HKEY key, const char* name, BYTE value) {
    return RegSetValueExA(key, name, 0, REG_BINARY, &value, 1) == ERROR_SUCCESS;
}
bool setDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

// Opens the key when it exists and creates it otherwise; answers 0 on failure, so callers can test
// the handle, and the caller closes it.
HKEY createKey(HKEY root, const std::string& path) {
    HKEY key = 0;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 0;
    return key;
}

bool seedPerPrinterKey(const std::string& name) {
    // The key sits under the package's Software key, then kStatusProgramKey, then the given name,
    // for example "...\\kt38SW32.EXE\\OFN1".
    HKEY key = createKey(HKEY_LOCAL_MACHINE, std::string("Software\\Quorvel\\") + kStatusProgramKey + "\\" + name);
    if (!key) {
        debugLine("Cannot create the per-printer key %s", name.c_str());
        return false;
    }
    bool ok = setString(key, "ShowBellwick", "0");
    const struct {
        const char* name;
        BYTE value;
    } bytes[] = {{"AlignA", 15},      {"AlignB", 8},       {"AlignC", 15},      {"AlignD", 15},
                 {"AlignE", 15},      {"AlignF", 15},      {"PhotoAlignA", 15}, {"PhotoAlignB", 8},
                 {"PhotoAlignC", 15}, {"PhotoAlignD", 15}, {"CartLeft", 0x50},  {"CartRight", 0x30}};
    // The write comes before "&& ok", so every value is still attempted after a failure; "ok &&
    // setByte" would skip the rest once one write failed.
    for (const auto& b : bytes) ok = setByte(key, b.name, b.value) && ok;
    // These eleven DWORD values each start at 0; the same write-then-and order keeps every one
    // attempted.
    for (const char* v : {"BlackCur", "CyanCur", "MagentaCur", "YellowCur", "PhotoBlackCur", "PhotoCyanCur",
                          "PhotoMagentaCur", "LevelC", "LevelM", "LevelY", "LevelK"})
        ok = setDword(key, v, 0) && ok;
    RegCloseKey(key);
    return ok;
}

}  // namespace

std::string perPrinterKeyName() {
    std::string name = "OFN1";
    HANDLE printer = 0;
    PRINTER_DEFAULTSA access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // When the printer cannot be opened, "OFN1" is returned and nothing is stored.
    if (!OpenPrinterA(const_cast<char*>(kPrinterName), &printer, &access)) return name;
    char stored[kNameMax + 1] = {};
    DWORD type = 0, needed = 0;
    // Passing kNameMax rather than the buffer size leaves stored[300] zero whatever the call
    // copies.
    DWORD rc = GetPrinterDataA(printer, "OriginalFriendlyName", &type, reinterpret_cast<BYTE*>(stored), kNameMax,
                               &needed);
    if (rc == ERROR_SUCCESS && type == REG_SZ && needed > 0) {
        // needed counts the copied bytes including the value's terminator; clamping it keeps the
        // index inside the buffer, so 400 becomes 300.
        stored[needed < kNameMax ? needed : kNameMax] = '\0';
        // An empty stored name keeps "OFN1".
        if (stored[0]) name = stored;
    } else {
        // A missing value, a value of another type or an empty read all lead here; the fallback is
        // stored as wide text, so the next call reads it back.
        std::u16string wide = toWide(name);
        SetPrinterDataW(printer, u"OriginalFriendlyName", REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                        static_cast<DWORD>(wide.size() * sizeof(char16_t)));
    }
    ClosePrinter(printer);
    return name;
}

bool writeInstallDefaults(const std::string& port) {
    // The user's default printer, in the platform's "printer,spooler,port" form.
    // On Windows NT the [windows] section of the profile is this key, so the
    // profile's "Device" is written with it.
    bool ok = false;
    if (HKEY key = createKey(HKEY_CURRENT_USER, kUserWindowsKey)) {
        // With port "USB001" this writes "<printer name>,winspool,USB001".
        ok = setString(key, "Device", std::string(kPrinterName) + ",winspool," + port);
        RegCloseKey(key);
    }
    bool run = false;
    if (HKEY key = createKey(HKEY_LOCAL_MACHINE, kRunKey)) {
        run = setString(key, "Portshare", "Portshare.exe");
        RegCloseKey(key);
    }
    // A value that is not there is as good as deleted.
    bool runOnce = false;
    if (HKEY key = createKey(HKEY_LOCAL_MACHINE, kRunOnceKey)) {
        const LONG rc = RegDeleteValueA(key, "QrvInstall");
        runOnce = rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
        RegCloseKey(key);
    }
    // Seeding comes last because perPrinterKeyName may itself write printer data.
    const bool seeded = seedPerPrinterKey(perPrinterKeyName());
    // Each flag was set by a step that has already run, so this combination skips nothing.
    return ok && run && runOnce && seeded;
}

}  // namespace drvsetup
