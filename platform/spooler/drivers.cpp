// Drivers, print processors and monitors, and their directories.
#include <cerrno>
#include <filesystem>

#include "platform/base/hostfile.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/spooler/internal.h"

namespace fs = std::filesystem;
using namespace spooler::detail;

namespace {

// Returned wherever an environment other than "Windows NT x86" is given; comparisons with that
// name ignore case.
constexpr DWORD ERROR_INVALID_ENVIRONMENT = 1805;

// Copies a driver file into the "2" folder: a bare name comes from the
// driver directory, a path from where it names.
DWORD copyDriverFile(const std::u16string& file, std::u16string* bare) {
    // Both kinds of slash end the directory part; *bare gets the last component, and callers store
    // it in place of the name they gave.
    size_t slash = file.find_last_of(u"\\/");
    *bare = slash == std::u16string::npos ? file : file.substr(slash + 1);
    // A bare name is looked up in driverDirectoryW(); a name with any slash is used as given.
    std::u16string source = slash == std::u16string::npos ? driverDirectoryW() + u"\\" + file : file;
    auto from = machine::hostPath(source);
    std::error_code ec;
    // The source must map to a host path and be a regular file; a directory of that name counts as
    // missing.
    if (!from || !fs::is_regular_file(*from, ec)) return ERROR_FILE_NOT_FOUND;
    auto to = machine::hostPath(versionFile(*bare));
    // A destination that cannot be mapped to the host is reported as a missing path, not a missing
    // file.
    if (!to) return ERROR_PATH_NOT_FOUND;
    // A file standing where the folder must be is no folder to copy into.
    fs::create_directories(to->parent_path(), ec);
    if (!fs::is_directory(to->parent_path(), ec)) return ERROR_PATH_NOT_FOUND;
    // When source and destination are already the same file the copy is counted as done and 0 is
    // returned.
    if (fs::exists(*to, ec) && fs::equivalent(*from, *to, ec)) return 0;
    // A driver file in use stays as it is for the programs that loaded it:
    // the new version is written beside it and then takes its name.
    return hostfile::replaceWith(*to, [&](const fs::path& fresh) {
        // The lambda returns false on a failed copy and leaves that copy's error code in errno;
        // the result of replaceWith is what this function returns.
        std::error_code copied;
        fs::copy_file(*from, fresh, fs::copy_options::overwrite_existing, copied);
        errno = copied.value();
        return !copied;
    });
}

bool monitorKnown(const std::u16string& name) {
    // An empty name counts as known, so a driver without a monitor passes; any other name must
    // open as a key, and the handle is only tested as a yes or no after closing.
    if (name.empty()) return true;
    HKEY key = openKey(spooler::monitorKeyPath(name), false);
    closeKey(key);
    return key != 0;
}

template <typename Ch>
BOOL addDriver(const Ch* server, DWORD level, BYTE* info) {
    // Only the local server, a null or empty name, is served.
    if (server && *server) return fail(ERROR_INVALID_PARAMETER);
    if (level != 2 && level != 3) return fail(ERROR_INVALID_LEVEL);
    if (!info) return fail(ERROR_INVALID_PARAMETER);
    // The administrator check comes after the argument checks, so a bad argument is reported as
    // such even for a caller who is no administrator.
    if (!callerIsAdministrator()) return fail(ERROR_ACCESS_DENIED);
    DriverRecord d;
    std::u16string env;
    // Levels 2 and 3 share their first six fields; level 3 adds the help file, dependent files,
    // monitor and default datatype, which stay empty at level 2.
    if (level == 2) {
        const auto* i2 = reinterpret_cast<const DriverInfo2T<Ch>*>(info);
        d.version = i2->cVersion;
        d.name = str(i2->pName);
        env = str(i2->pEnvironment);
        d.driverPath = str(i2->pDriverPath);
        d.dataFile = str(i2->pDataFile);
        d.configFile = str(i2->pConfigFile);
    } else {
        const auto* i3 = reinterpret_cast<const DriverInfo3T<Ch>*>(info);
        d.version = i3->cVersion;
        d.name = str(i3->pName);
        env = str(i3->pEnvironment);
        d.driverPath = str(i3->pDriverPath);
        d.dataFile = str(i3->pDataFile);
        d.configFile = str(i3->pConfigFile);
        d.helpFile = str(i3->pHelpFile);
        d.dependentFiles = strList(i3->pDependentFiles);
        d.monitor = str(i3->pMonitorName);
        d.datatype = str(i3->pDefaultDataType);
    }
    // An empty environment is taken as the one supported; any other name fails.
    if (!env.empty() && !wcsEqualNoCase(env, u"Windows NT x86")) return fail(ERROR_INVALID_ENVIRONMENT);
    // The name and the driver, data and configuration files are required; the help file, monitor
    // and datatype may be empty.
    if (d.name.empty() || d.driverPath.empty() || d.dataFile.empty() || d.configFile.empty())
        return fail(ERROR_INVALID_PARAMETER);
    if (!monitorKnown(d.monitor)) return fail(ERROR_UNKNOWN_PRINT_MONITOR);
    // Every file first, so a missing one changes nothing in the registry.
    for (std::u16string* f : {&d.driverPath, &d.dataFile, &d.configFile, &d.helpFile}) {
        // An empty optional path, such as the help file at level 2, is skipped; the first file
        // that fails stops the call with that file's error, and files already copied stay in the
        // folder.
        if (f->empty()) continue;
        if (DWORD e = copyDriverFile(*f, f)) return fail(e);
    }
    for (std::u16string& f : d.dependentFiles)
        if (DWORD e = copyDriverFile(f, &f)) return fail(e);
    DriverRecord old;
    // A driver already stored under this name makes this an upgrade, and its stored spelling of
    // the name is kept so the same key is rewritten.
    bool upgrade = findDriver(d.name, &old);
    if (upgrade) d.name = old.name;
    // The driver's record is written whole or not at all.
    LONG written = registry::transact([&]() -> LONG {
        // The key is created when absent; values are written in a fixed order and the first
        // failure skips the rest, its code becoming the result of transact.
        HKEY key = openKey(spooler::driverKeyPath(d.name), true);
        if (!key) return static_cast<LONG>(ERROR_CANTWRITE);
        LONG rc = ERROR_SUCCESS;
        for (auto [name, value] : {std::pair{u"Driver", &d.driverPath}, {u"Data File", &d.dataFile},
                                   {u"Configuration File", &d.configFile}, {u"Help File", &d.helpFile},
                                   {u"Monitor", &d.monitor}, {u"Datatype", &d.datatype}})
            if (rc == ERROR_SUCCESS) rc = writeString(key, name, *value);
        if (rc == ERROR_SUCCESS) rc = writeMultiString(key, u"Dependent Files", d.dependentFiles);
        if (rc == ERROR_SUCCESS) rc = writeDword(key, u"Version", d.version);
        closeKey(key);
        return rc;
    });
    // A failed transaction's code becomes the last error, so a write failure is told apart from a
    // file failure.
    if (written != ERROR_SUCCESS) return fail(DWORD(written));
    // After an upgrade, the printers using this driver are pointed at the versioned "2" folder
    // under the driver directory.
    if (upgrade) upgradePrinters(d.name, driverDirectoryW() + u"\\2");
    return TRUE;
}

template <typename Ch>
void fillDriver(Packer& p, DriverInfo3T<Ch>& o, const DriverRecord& d) {
    // Records hold bare file names; each one is reported as its versioned path, and every string
    // is packed by p as Ch text into the caller's buffer.
    auto path = [&](const std::u16string& f) { return p.put(versionFile(f), static_cast<Ch*>(nullptr)); };
    o.cVersion = d.version;
    o.pName = p.put(d.name, static_cast<Ch*>(nullptr));
    // The environment is always reported as the one name accepted.
    o.pEnvironment = p.put(u"Windows NT x86", static_cast<Ch*>(nullptr));
    o.pDriverPath = path(d.driverPath);
    o.pDataFile = path(d.dataFile);
    o.pConfigFile = path(d.configFile);
    o.pHelpFile = path(d.helpFile);
    std::vector<std::u16string> deps;
    for (const auto& f : d.dependentFiles) deps.push_back(versionFile(f));
    o.pDependentFiles = p.template putList<Ch>(deps);
    o.pMonitorName = p.put(d.monitor, static_cast<Ch*>(nullptr));
    o.pDefaultDataType = p.put(d.datatype, static_cast<Ch*>(nullptr));
}

template <typename Ch>
BOOL getDriver(HANDLE h, const Ch* env, DWORD level, BYTE* buf, DWORD cb, DWORD* needed) {
    // The size pointer is required before anything else, since every answer reports its size
    // through it.
    if (!needed) return fail(ERROR_INVALID_PARAMETER);
    if (env && *env && !wcsEqualNoCase(str(env), u"Windows NT x86")) return fail(ERROR_INVALID_ENVIRONMENT);
    auto ph = findHandle(h);
    // Server handles have no printer, so only printer handles can name a driver.
    if (!ph || ph->kind == Kind::Server) return fail(ERROR_INVALID_HANDLE);
    PrinterRecord r;
    DriverRecord d;
    if (!findPrinter(ph->printer, &r)) return fail(ERROR_INVALID_PRINTER_NAME);
    // The driver named in the printer's record must still exist.
    if (!findDriver(r.driver, &d)) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    switch (level) {
    case 1:
        return answerRecords<DriverInfo1T<Ch>>(buf, cb, needed, 1, [&](Packer& p, auto& o, size_t) {
            o.pName = p.put(d.name, static_cast<Ch*>(nullptr));
        });
    case 2:
        // Level 2 fills a full level-3 record and copies its first six fields, so the strings only
        // level 3 shows are packed as well and counted in the needed size.
        return answerRecords<DriverInfo2T<Ch>>(buf, cb, needed, 1, [&](Packer& p, auto& o, size_t) {
            DriverInfo3T<Ch> full{};
            fillDriver<Ch>(p, full, d);
            o.cVersion = full.cVersion;
            o.pName = full.pName;
            o.pEnvironment = full.pEnvironment;
            o.pDriverPath = full.pDriverPath;
            o.pDataFile = full.pDataFile;
            o.pConfigFile = full.pConfigFile;
        });
    case 3:
        return answerRecords<DriverInfo3T<Ch>>(buf, cb, needed, 1,
                                               [&](Packer& p, auto& o, size_t) { fillDriver<Ch>(p, o, d); });
    default:
        // An unknown level is refused only after the handle, printer and driver checks, so those
        // errors come first.
        return fail(ERROR_INVALID_LEVEL);
    }
}

template <typename Ch>
BOOL deleteDriver(const Ch* server, const Ch* env, const Ch* name) {
    if (server && *server) return fail(ERROR_INVALID_PARAMETER);
    if (env && *env && !wcsEqualNoCase(str(env), u"Windows NT x86")) return fail(ERROR_INVALID_ENVIRONMENT);
    if (!callerIsAdministrator()) return fail(ERROR_ACCESS_DENIED);
    DriverRecord d;
    // The name found keeps its stored spelling, which is the one the key path uses.
    if (!findDriver(str(name), &d)) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    // Any printer whose driver matches the name, ignoring case, blocks deletion; otherwise only
    // the registry tree is removed and the copied files stay.
    for (const std::u16string& p : printerNames()) {
        PrinterRecord r;
        if (findPrinter(p, &r) && wcsEqualNoCase(r.driver, d.name)) return fail(ERROR_PRINTER_DRIVER_IN_USE);
    }
    deleteTree(spooler::driverKeyPath(d.name));
    return TRUE;
}

BOOL answerDirectory(const std::u16string& dir, DWORD level, BYTE* buf, DWORD cb, DWORD* needed, bool ansi) {
    // The level is checked before the size pointer, so a bad level wins even with no size pointer.
    if (level != 1) return fail(ERROR_INVALID_LEVEL);
    if (!needed) return fail(ERROR_INVALID_PARAMETER);
    std::string a = toUtf8(dir);
    // ANSI counts UTF-8 bytes plus one, wide counts characters plus one times two; "C:\d" needs 5
    // bytes as ANSI and 10 as wide.
    DWORD need = ansi ? static_cast<DWORD>(a.size() + 1) : static_cast<DWORD>((dir.size() + 1) * sizeof(WCHAR));
    *needed = need;
    // *needed is set before this check, so ERROR_INSUFFICIENT_BUFFER always carries the size to
    // retry with.
    if (!buf || cb < need) return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buf, ansi ? static_cast<const void*>(a.c_str()) : static_cast<const void*>(dir.c_str()), need);
    return TRUE;
}

template <typename Ch>
BOOL addProcessor(const Ch* server, const Ch* env, const Ch* path, const Ch* name) {
    if (server && *server) return fail(ERROR_INVALID_PARAMETER);
    if (env && *env && !wcsEqualNoCase(str(env), u"Windows NT x86")) return fail(ERROR_INVALID_ENVIRONMENT);
    if (!callerIsAdministrator()) return fail(ERROR_ACCESS_DENIED);
    std::u16string file = str(path), proc = str(name);
    if (file.empty() || proc.empty()) return fail(ERROR_INVALID_PARAMETER);
    // Only a backslash marks a path here; a bare name is looked up in printProcessorDirectoryW().
    std::u16string full = file.find(u'\\') == std::u16string::npos ? printProcessorDirectoryW() + u"\\" + file : file;
    auto host = machine::hostPath(full);
    std::error_code ec;
    if (!host || !fs::is_regular_file(*host, ec)) return fail(ERROR_FILE_NOT_FOUND);
    HKEY existing = openKey(spooler::printProcessorKeyPath(proc), false);
    // WinPrint is built in, answered by printProcessorDatatypes without a key, so it can never be
    // added; an existing key refuses too.
    if (existing || wcsEqualNoCase(proc, u"WinPrint")) {
        closeKey(existing);
        return fail(ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED);
    }
    HKEY key = openKey(spooler::printProcessorKeyPath(proc), true);
    if (!key) return fail(ERROR_CANTWRITE);
    // The registry keeps the file as given, bare or full, not the resolved path.
    writeString(key, u"Driver", file);
    closeKey(key);
    // The processor says which datatypes it plays, when it can be asked.
    HMODULE m = LoadLibraryW(full.c_str());
    // The key is already written, so a library that fails to load or lacks the export leaves the
    // processor with no Datatypes value.
    if (m) {
        using Fn = BOOL (*)(WCHAR*, WCHAR*, DWORD, BYTE*, DWORD, DWORD*, DWORD*);
        if (Fn fn = procAs<Fn>(m, "EnumPrintProcessorDatatypesW")) {
            std::u16string n = proc;
            DWORD need = 0, count = 0;
            // The first call has no buffer and only fills need; the second gets need bytes.
            fn(nullptr, n.data(), 1, nullptr, 0, &need, &count);
            std::vector<BYTE> buf(need + 8);
            if (need && fn(nullptr, n.data(), 1, buf.data(), need, &need, &count)) {
                std::vector<std::u16string> types;
                const WCHAR* const* names = reinterpret_cast<const WCHAR* const*>(buf.data());
                // The buffer starts with count string pointers; the loop stops at count or when
                // another pointer would not fit in need bytes, e.g. need 16 with 8-byte pointers
                // reads at most two.
                for (DWORD i = 0; i < count && (i + 1) * sizeof(WCHAR*) <= need; ++i) types.push_back(str(names[i]));
                // This opens the key written above and stores the list under Datatypes.
                spooler::setPrintProcessorDatatypes(proc, types);
            }
        }
        FreeLibrary(m);
    }
    return TRUE;
}

template <typename Ch>
BOOL deleteProcessor(const Ch* server, const Ch* env, const Ch* name) {
    if (server && *server) return fail(ERROR_INVALID_PARAMETER);
    if (env && *env && !wcsEqualNoCase(str(env), u"Windows NT x86")) return fail(ERROR_INVALID_ENVIRONMENT);
    if (!callerIsAdministrator()) return fail(ERROR_ACCESS_DENIED);
    HKEY key = openKey(spooler::printProcessorKeyPath(str(name)), false);
    // A processor with no key is reported unknown before anything is deleted.
    if (!key) return fail(ERROR_UNKNOWN_PRINTPROCESSOR);
    closeKey(key);
    deleteTree(spooler::printProcessorKeyPath(str(name)));
    return TRUE;
}

template <typename Ch>
BOOL addMonitor(const Ch* server, DWORD level, BYTE* info) {
    if (server && *server) return fail(ERROR_INVALID_PARAMETER);
    // Only level 2 is accepted.
    if (level != 2) return fail(ERROR_INVALID_LEVEL);
    if (!info) return fail(ERROR_INVALID_PARAMETER);
    if (!callerIsAdministrator()) return fail(ERROR_ACCESS_DENIED);
    const auto* m = reinterpret_cast<const MonitorInfo2T<Ch>*>(info);
    std::u16string name = str(m->pName), env = str(m->pEnvironment), dll = str(m->pDLLName);
    if (!env.empty() && !wcsEqualNoCase(env, u"Windows NT x86")) return fail(ERROR_INVALID_ENVIRONMENT);
    if (name.empty() || dll.empty()) return fail(ERROR_INVALID_PARAMETER);
    if (monitorKnown(name) && !name.empty()) {
        HKEY k = openKey(spooler::monitorKeyPath(name), false);
        if (k) {
            closeKey(k);
            // An existing key for the name refuses the call, leaving its DLL name as it was.
            return fail(ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
        }
    }
    HKEY key = openKey(spooler::monitorKeyPath(name), true);
    if (!key) return fail(ERROR_CANTWRITE);
    // The monitor's DLL name is stored under Driver.
    writeString(key, u"Driver", dll);
    closeKey(key);
    return TRUE;
}

template <typename Ch>
BOOL deleteMonitor(const Ch* server, const Ch* env, const Ch* name) {
    if (server && *server) return fail(ERROR_INVALID_PARAMETER);
    if (env && *env && !wcsEqualNoCase(str(env), u"Windows NT x86")) return fail(ERROR_INVALID_ENVIRONMENT);
    if (!callerIsAdministrator()) return fail(ERROR_ACCESS_DENIED);
    std::u16string n = str(name);
    // An empty name never opens a key and is reported as an unknown monitor, unlike monitorKnown,
    // where empty counts as known.
    HKEY key = n.empty() ? 0 : openKey(spooler::monitorKeyPath(n), false);
    if (!key) return fail(ERROR_UNKNOWN_PRINT_MONITOR);
    closeKey(key);
    // Only the x86 Version-2 drivers are scanned; any one naming this monitor, ignoring case,
    // blocks deletion.
    for (const auto& dn : subkeyNames(kPrintKey + u"\\Environments\\Windows NT x86\\Drivers\\Version-2")) {
        DriverRecord d;
        if (findDriver(dn, &d) && wcsEqualNoCase(d.monitor, n)) return fail(ERROR_PRINT_MONITOR_IN_USE);
    }
    deleteTree(spooler::monitorKeyPath(n));
    return TRUE;
}

}  // namespace

// Both forms forward to one template, which takes its character type from the arguments.
BOOL AddPrinterDriverW(const WCHAR* pName, DWORD Level, BYTE* pDriverInfo) { return addDriver(pName, Level, pDriverInfo); }
BOOL AddPrinterDriverA(const char* pName, DWORD Level, BYTE* pDriverInfo) { return addDriver(pName, Level, pDriverInfo); }
BOOL GetPrinterDriverW(HANDLE hPrinter, const WCHAR* pEnvironment, DWORD Level, BYTE* pDriverInfo, DWORD cbBuf,
                       DWORD* pcbNeeded) {
    return getDriver(hPrinter, pEnvironment, Level, pDriverInfo, cbBuf, pcbNeeded);
}
BOOL GetPrinterDriverA(HANDLE hPrinter, const char* pEnvironment, DWORD Level, BYTE* pDriverInfo, DWORD cbBuf,
                       DWORD* pcbNeeded) {
    return getDriver(hPrinter, pEnvironment, Level, pDriverInfo, cbBuf, pcbNeeded);
}
BOOL DeletePrinterDriverW(const WCHAR* pName, const WCHAR* pEnvironment, const WCHAR* pDriverName) {
    return deleteDriver(pName, pEnvironment, pDriverName);
}
BOOL DeletePrinterDriverA(const char* pName, const char* pEnvironment, const char* pDriverName) {
    return deleteDriver(pName, pEnvironment, pDriverName);
}

BOOL GetPrinterDriverDirectoryW(const WCHAR* pName, const WCHAR* pEnvironment, DWORD Level, BYTE* pDriverDirectory,
                                DWORD cbBuf, DWORD* pcbNeeded) {
    if (pName && *pName) return fail(ERROR_INVALID_PARAMETER);
    // The wide form hands its pointer straight to isNtEnvironment; the ANSI forms widen first.
    if (!isNtEnvironment(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
    return answerDirectory(driverDirectoryW(), Level, pDriverDirectory, cbBuf, pcbNeeded, false);
}
BOOL GetPrinterDriverDirectoryA(const char* pName, const char* pEnvironment, DWORD Level, BYTE* pDriverDirectory,
                                DWORD cbBuf, DWORD* pcbNeeded) {
    if (pName && *pName) return fail(ERROR_INVALID_PARAMETER);
    std::u16string env = str(pEnvironment);
    if (!isNtEnvironment(env.c_str())) return fail(ERROR_INVALID_ENVIRONMENT);
    // The same directory as the wide form, answered as UTF-8 bytes.
    return answerDirectory(driverDirectoryW(), Level, pDriverDirectory, cbBuf, pcbNeeded, true);
}

BOOL AddPrintProcessorW(const WCHAR* pName, const WCHAR* pEnvironment, const WCHAR* pPathName,
                        const WCHAR* pPrintProcessorName) {
    return addProcessor(pName, pEnvironment, pPathName, pPrintProcessorName);
}
BOOL AddPrintProcessorA(const char* pName, const char* pEnvironment, const char* pPathName,
                        const char* pPrintProcessorName) {
    return addProcessor(pName, pEnvironment, pPathName, pPrintProcessorName);
}
BOOL DeletePrintProcessorW(const WCHAR* pName, const WCHAR* pEnvironment, const WCHAR* pPrintProcessorName) {
    return deleteProcessor(pName, pEnvironment, pPrintProcessorName);
}
BOOL DeletePrintProcessorA(const char* pName, const char* pEnvironment, const char* pPrintProcessorName) {
    return deleteProcessor(pName, pEnvironment, pPrintProcessorName);
}
BOOL GetPrintProcessorDirectoryW(const WCHAR* pName, const WCHAR* pEnvironment, DWORD Level, BYTE* pDirectory,
                                 DWORD cbBuf, DWORD* pcbNeeded) {
    if (pName && *pName) return fail(ERROR_INVALID_PARAMETER);
    if (!isNtEnvironment(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
    return answerDirectory(printProcessorDirectoryW(), Level, pDirectory, cbBuf, pcbNeeded, false);
}
BOOL GetPrintProcessorDirectoryA(const char* pName, const char* pEnvironment, DWORD Level, BYTE* pDirectory,
                                 DWORD cbBuf, DWORD* pcbNeeded) {
    if (pName && *pName) return fail(ERROR_INVALID_PARAMETER);
    std::u16string env = str(pEnvironment);
    if (!isNtEnvironment(env.c_str())) return fail(ERROR_INVALID_ENVIRONMENT);
    return answerDirectory(printProcessorDirectoryW(), Level, pDirectory, cbBuf, pcbNeeded, true);
}

BOOL AddMonitorW(const WCHAR* pName, DWORD Level, BYTE* pMonitors) { return addMonitor(pName, Level, pMonitors); }
BOOL AddMonitorA(const char* pName, DWORD Level, BYTE* pMonitors) { return addMonitor(pName, Level, pMonitors); }
BOOL DeleteMonitorW(const WCHAR* pName, const WCHAR* pEnvironment, const WCHAR* pMonitorName) {
    return deleteMonitor(pName, pEnvironment, pMonitorName);
}
BOOL DeleteMonitorA(const char* pName, const char* pEnvironment, const char* pMonitorName) {
    return deleteMonitor(pName, pEnvironment, pMonitorName);
}

namespace spooler {

std::vector<std::u16string> printProcessorDatatypes(const std::u16string& processor) {
    // WinPrint's list is fixed and never read from the registry; for other processors a missing
    // key or value gives an empty list.
    if (wcsEqualNoCase(processor, u"WinPrint")) return {u"RAW", u"RAW [FF appended]", u"RAW [FF auto]", u"NT EMF 1.003", u"TEXT"};
    HKEY key = openKey(printProcessorKeyPath(processor), false);
    if (!key) return {};
    auto types = readMultiString(key, u"Datatypes");
    closeKey(key);
    return types.value_or(std::vector<std::u16string>{});
}

bool setPrintProcessorDatatypes(const std::u16string& processor, const std::vector<std::u16string>& datatypes) {
    // Only an existing key is written, since it is opened without creating; false means the
    // processor has no key.
    HKEY key = openKey(printProcessorKeyPath(processor), false);
    if (!key) return false;
    writeMultiString(key, u"Datatypes", datatypes);
    closeKey(key);
    return true;
}

}  // namespace spooler
