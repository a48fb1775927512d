// DrvPrinterEvent: what initialising, connecting and deleting a printer
// writes into the printer's data, the registry and the per-printer key;
// DrvUpgradePrinter; the connection installer.
#include "driverui/printer_events.h"

#include <cstring>
#include <vector>

#include "driverui/devmode_rules.h"
#include "driverui/exports.h"
#include "driverui/ini_update.h"
#include "driverui/library.h"
#include "driverui/printer_devmode.h"
#include "driverui/printer_info.h"
#include "driverui/printerkey/printerkey.h"
#include "driverui/resources.h"
#include "driverui/spooler_api.h"
#include "platform/base/debug.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/framework/msgbox.h"
#include "platform/registry/registry.h"

namespace {

// ORed into the printer's Attributes value.
constexpr DWORD kAttributeBidi = 0x800;
constexpr const char* kPrintersKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
constexpr const char* kDriversKey =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2";
constexpr const char* kCustomInstallKey = "SOFTWARE\\Quorvel\\CustomInstall";
constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Limits the search for a free per-printer key name.
constexpr size_t kKeyNameMax = 255;

// The user sees the message in a message box (and the debugger output keeps a line of it).
void debugSink(const std::string& text, const std::string& caption) {
    OutputDebugStringA(("PrtDrv : MessageBox \"" + caption + "\": " + text + "\n").c_str());
    MessageBoxA(0, text.c_str(), caption.c_str(), MB_OK);
}
// initialize reports the access failure through this; setMessageSink replaces it.
MessageSink g_sink = debugSink;

// The stored size includes the terminator.
void setAnsi(HANDLE printer, const char16_t* name, const std::string& value) {
    writePrinterDataA(printer, name, REG_SZ, value.c_str(), DWORD(value.size() + 1));
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// ORs the bidirectional-support bit into the printer's attributes, keeping the rest.
void addBidiAttribute(const std::string& printer) {
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kPrintersKey) + "\\" + printer).c_str(), 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    DWORD attributes = printerkey::readDword(key, "Attributes") | kAttributeBidi;
    RegSetValueExA(key, "Attributes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&attributes), sizeof attributes);
    RegCloseKey(key);
}

// With create, the key is created when it is missing, using class "RUN"; otherwise it must already
// exist. A failure writes nothing and is not reported.
void setStringValue(HKEY root, const char* path, const char* name, const std::string& value, bool create) {
    HKEY key = 0;
    LONG r;
    if (create) {
        char runClass[] = "RUN";
        DWORD disposition = 0;
        r = RegCreateKeyExA(root, path, 0, runClass, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                            &disposition);
    } else {
        r = RegOpenKeyExA(root, path, 0, KEY_SET_VALUE, &key);
    }
    if (r != ERROR_SUCCESS) return;
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(key);
}

std::string charSet() {
    if (isUSA()) return "341";
    switch (GetCountryCode()) {
        case 7:
            return "114";
        case 48:
            return "565";
        default:
            return "405";
    }
}

// Order of work: under the library lock, prime the settings record, apply the INI script and store
// the ALIAS data; then read the CustomInstall choice, test access, make the per-printer key, and
// write the printer data and registry values. Only the access failure returns early.
BOOL initialize(HANDLE printer, const std::u16string& eventName) {
    BOOL result = TRUE;
    // The event name may carry a suffix after a comma; for example, "\\S\P,X" gives name "\\S\P"
    // and short name "P".
    const std::u16string name = nameBeforeLastComma(eventName);
    const std::string ansiName = toUtf8(name);
    const std::string shortName = toUtf8(nameAfterLastBackslash(name));
    {
        std::lock_guard<std::recursive_mutex> hold(libraryLock());
        DriverDevmode d;
        // Bit 15 reports that the settings record failed; initialisation still goes on, but the
        // result becomes FALSE.
        if (MakeDeviceMode(printer, resourceLibrary(), &d, nullptr, nullptr, 0) & 0x8000) result = FALSE;
        std::u16string n = name;
        UpdateINIfiles(n.data());
        LoadINIfile(printer);
    }

    DWORD custom = 0;
    bool haveCustom = false;
    HKEY key = 0;
    // The CustomInstall value named after the short printer name counts only when it is exactly
    // four bytes.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCustomInstallKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD type = 0, size = sizeof custom;
        haveCustom = RegQueryValueExA(key, shortName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&custom),
                                      &size) == ERROR_SUCCESS &&
                     size == sizeof custom;
        RegCloseKey(key);
    }
    // Value 1 skips both the access test and the RunOnce entry; value 3 skips only the test; any
    // other value, or none, does both.
    const bool ownSetup = haveCustom && (custom == 1 || custom == 3);
    const bool wantRunOnce = !(haveCustom && custom == 1);

    if (!ownSetup) {
        HKEY test = 0;
        // Opening the Printers key with full access tests the caller's rights. On failure the user
        // is told, the printer is deleted, and nothing else is written.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_ALL_ACCESS, &test) != ERROR_SUCCESS) {
            char text[512], caption[256];
            LoadResourceStringA(1183, text, sizeof text);
            LoadResourceStringA(1184, caption, sizeof caption);
            g_sink(text, caption);
            deletePrinter(printer);
            return FALSE;
        }
        RegCloseKey(test);
    }

    // Tries kDefaultName, then kDefaultName + "1", "11" and so on, until a name does not open or
    // the name reaches 255 characters.
    std::string ofn = printerkey::kDefaultName;
    while (ofn.size() < kKeyNameMax) {
        HKEY probe = 0;
        if (printerkey::openPrinterKey(ofn, KEY_READ, &probe) != ERROR_SUCCESS) break;
        RegCloseKey(probe);
        ofn += "1";
    }
    HKEY perPrinter = 0;
    // perPrinter is checked before its one use below.
    printerkey::createPrinterKey(ofn, &perPrinter);

    std::u16string wide = toWide(ofn);
    // The size is in bytes and has no terminator.
    writePrinterData(printer, u"OriginalFriendlyName", REG_SZ, wide.data(), DWORD(wide.size() * 2));
    addBidiAttribute(ansiName);

    PrinterInfo info;
    // sizeof monitor includes the string's terminator.
    if (readPrinterInfo2(printer, &info) && !info.driverName.empty()) {
        HKEY driverKey = 0;
        std::string path = std::string(kDriversKey) + "\\" + toUtf8(info.driverName);
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &driverKey) == ERROR_SUCCESS) {
            const char monitor[] = "Torvane Network Port";
            RegSetValueExA(driverKey, "Monitor", 0, REG_SZ, reinterpret_cast<const BYTE*>(monitor), sizeof monitor);
            RegCloseKey(driverKey);
        }
    }

    std::string dir;
    // These values are bare file names; they are written only when the driver directory is known.
    if (driverDirectory(&dir)) {
        setAnsi(printer, u"CP PATH", "KT38SW32.EXE");
        setAnsi(printer, u"EDF PATH", "QEDF.DLL");
        char title[256];
        LoadResourceStringA(1092, title, sizeof title);
        setAnsi(printer, u"CP TITLE", title);
    }
    if (wantRunOnce) {
        std::string d2;
        if (driverDirectory(&d2))
            setStringValue(HKEY_LOCAL_MACHINE, kRunOnceKey, "QrvInstall",
                           inQuotes(d2 + "\\2\\qrvgo1.exe") + " SETUP " + inQuotes(shortName), true);
    }
    RunConnectionInstaller(name, printer);
    // Set again after RunConnectionInstaller has waited for the installer process to end.
    addBidiAttribute(ansiName);

    setAnsi(printer, u"CharSet", charSet());
    // Each cartridge value is a single byte.
    const BYTE left = 3, right = 1;
    writePrinterData(printer, u"CartridgeLeft", REG_BINARY, &left, 1);
    writePrinterData(printer, u"CartridgeRight", REG_BINARY, &right, 1);
    const DWORD commandSet = 2;
    writePrinterData(printer, u"CommandSet", REG_DWORD, &commandSet, sizeof commandSet);
    setAnsi(printer, u"RunCP", "KT38SW32.EXE CART /f");
    std::string again;
    if (driverDirectory(&again)) {
        setAnsi(printer, u"HowTo", "winhlp32.exe -n 518 " + inQuotes(again + "\\2\\KT38NTUI.HLP"));
        setAnsi(printer, u"RunWWW", again + "\\2\\TVNWWW.HTM");
        setStringValue(HKEY_LOCAL_MACHINE, kRunKey, "Bellwick", inQuotes(again + "\\2\\bellwick.exe"), true);
    }
    // The per-printer key is written to and closed here.
    if (perPrinter) {
        const char one[] = "1";
        RegSetValueExA(perPrinter, printerkey::kShowBellwick, 0, REG_SZ, reinterpret_cast<const BYTE*>(one),
                       sizeof one);
        RegCloseKey(perPrinter);
    }
    return result;
}

// ALIAS becomes empty with zero length. The ink values are set to a DWORD zero, while the
// cartridge and alignment values get type REG_DWORD with zero length. CharSet becomes an empty
// string that keeps its terminator.
void clearOnDelete(HANDLE printer) {
    writePrinterData(printer, u"ALIAS", REG_BINARY, "", 0);
    const DWORD zero = 0;
    for (const char16_t* n : {u"BlackCur", u"CyanCur", u"MagentaCur", u"YellowCur", u"PhotoBlackCur", u"PhotoCyanCur",
                              u"PhotoMagentaCur"})
        writePrinterData(printer, n, REG_DWORD, &zero, sizeof zero);
    for (const char16_t* n :
         {u"CartridgeLeft", u"CartridgeRight", u"AlignVert", u"AlignHorz", u"AlignBidiBlack", u"AlignBidiColor"})
        writePrinterData(printer, n, REG_DWORD, &zero, 0);
    setAnsi(printer, u"CharSet", "");
}

}  // namespace

// A null sink restores the default message box.
void setMessageSink(MessageSink sink) { g_sink = sink ? sink : debugSink; }

// Without a comma, the whole name is returned; nameAfterLastBackslash likewise returns the whole
// name when there is no backslash.
std::u16string nameBeforeLastComma(const std::u16string& name) {
    size_t comma = name.rfind(u',');
    return comma == std::u16string::npos ? name : name.substr(0, comma);
}

std::u16string nameAfterLastBackslash(const std::u16string& name) {
    size_t slash = name.rfind(u'\\');
    return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

// A null name, or a printer that cannot be opened, sets ERROR_INVALID_PARAMETER. Unknown events
// return FALSE, and an opened printer is always closed.
extern "C" BOOL DrvPrinterEvent(LPWSTR printerName, INT event, DWORD, LPARAM) {
    ensureLibraryStarted();
    OutputDebugStringA("DrvPrinterEvent\n");
    HANDLE printer = printerName ? openPrinter(printerName, kPrinterAllAccess) : 0;
    if (!printer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name = printerName;
    BOOL answer = FALSE;
    switch (event) {
        case PRINTER_EVENT_ADD_CONNECTION:
            // Only the installer runs for a new connection, using the name without its comma
            // suffix.
            RunConnectionInstaller(nameBeforeLastComma(name), printer);
            answer = TRUE;
            break;
        case PRINTER_EVENT_INITIALIZE:
            answer = initialize(printer, name);
            break;
        case PRINTER_EVENT_DELETE:
            clearOnDelete(printer);
            answer = TRUE;
            break;
        default:
            answer = FALSE;
    }
    closePrinter(printer);
    return answer;
}

extern "C" BOOL DrvUpgradePrinter(DWORD level, BYTE* data) {
    ensureLibraryStarted();
    OutputDebugStringA("DrvUpgradePrinter\n");
    const auto* info = reinterpret_cast<const DriverUpgradeInfo1*>(data);
    // Only level 1 data that carries a printer name is accepted.
    HANDLE printer = (level == 1 && info && info->pPrinterName) ? openPrinter(info->pPrinterName, kPrinterAllAccess) : 0;
    if (!printer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BOOL ok;
    {
        std::lock_guard<std::recursive_mutex> hold(libraryLock());
        DriverDevmode d;
        // Does the same priming as initialize, under the same lock.
        ok = (MakeDeviceMode(printer, resourceLibrary(), &d, nullptr, nullptr, 0) & 0x8000) ? FALSE : TRUE;
        UpdateINIfiles(info->pPrinterName);
        LoadINIfile(printer);
    }
    closePrinter(printer);
    return ok;
}

// When buildAliasData returns false, the printer data keeps its earlier ALIAS value.
int LoadINIfile(HANDLE printer) {
    std::string alias;
    if (buildAliasData(&alias)) writePrinterData(printer, u"ALIAS", REG_BINARY, alias.data(), DWORD(alias.size()));
    return 1;
}
