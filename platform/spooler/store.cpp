// The spooler's records: handles, registry keys of printers and drivers,
// job record files, and the packing helpers.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/base/byteorder.h"
#include "platform/base/debug.h"
#include "platform/base/hostfile.h"
#include "platform/base/machine.h"
#include "platform/ipc/liveness.h"
#include "platform/base/module.h"
#include "platform/spooler/internal.h"

namespace fs = std::filesystem;

namespace spooler::detail {

// Keeps the spooler's state in three places: a process-wide table from handle values to
// PrinterHandle objects, registry values under the print key for printers and drivers, and per-job
// record (.SHD) and spool (.SPL) files in the spool folder. The registry helpers open keys under
// HKEY_LOCAL_MACHINE and read or write typed values, and findPrinter, savePrinter and findDriver
// map whole records onto those values, filling defaults for missing ones. Every job record is read
// through loadJob, which deletes a record that cannot be used or whose owner has ended, so jobsOf
// and updateJob never return such a job. newJobId and updateJob do their work inside
// registry::transact. The Packer and devmode helpers convert a DEVMODE between the wide layout
// kept in the registry and the narrow layout.
const std::u16string kPrintKey = u"SYSTEM\\CurrentControlSet\\Control\\Print";

namespace {

// A function-local static, so the map is built on first use whatever the static initialization
// order. Every access in this file holds lock().
std::map<HANDLE, std::shared_ptr<PrinterHandle>>& handles() {
    static std::map<HANDLE, std::shared_ptr<PrinterHandle>> h;
    return h;
}
// The next handle value to try. Values advance by 4 from 0x70000000 and wrap before 0x7FFFFFF0. It
// is only touched with lock() held.
HANDLE g_next = 0x70000000u;

}  // namespace

// Recursive, so a thread that already holds it can call addHandle, findHandle or removeHandle
// without deadlocking.
std::recursive_mutex& lock() {
    static std::recursive_mutex m;
    return m;
}

HANDLE addHandle(std::shared_ptr<PrinterHandle> h) {
    std::lock_guard<std::recursive_mutex> g(lock());
    // Steps past values already in the map, so a handle that is still live is never handed out
    // twice. Example: g_next is 0x70000000 and that value is taken, so id becomes 0x70000004 and
    // g_next becomes 0x70000008.
    HANDLE id = g_next;
    while (handles().count(id)) id += 4;
    // Once id + 4 reaches 0x7FFFFFF0, the next search starts again at 0x70000000.
    g_next = id + 4 >= 0x7FFFFFF0u ? 0x70000000u : id + 4;
    handles()[id] = std::move(h);
    return id;
}

// Returns a shared_ptr copy, so the object stays alive for the caller even if removeHandle drops
// the map's entry meanwhile.
std::shared_ptr<PrinterHandle> findHandle(HANDLE h) {
    std::lock_guard<std::recursive_mutex> g(lock());
    auto it = handles().find(h);
    return it == handles().end() ? nullptr : it->second;
}

// True only if the value was registered. The object is freed once no shared_ptr from findHandle
// still holds it.
bool removeHandle(HANDLE h) {
    std::lock_guard<std::recursive_mutex> g(lock());
    return handles().erase(h) != 0;
}

// On the Windows 9x platform every caller counts as an administrator. Otherwise the registry layer
// decides.
bool callerIsAdministrator() {
    return machine::platform() == machine::Platform::Windows9x || registry::currentUserIsAdministrator();
}

// Opens the key, or creates it when create is set, with full access while a SystemAccess guard is
// in scope. Any failure returns 0, so callers test the key rather than an error code, and closeKey
// accepts that 0.
HKEY openKey(const std::u16string& path, bool create) {
    registry::SystemAccess system;
    HKEY key = 0;
    LONG rc = create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                       nullptr)
                     : RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key);
    return rc == ERROR_SUCCESS ? key : 0;
}

void closeKey(HKEY key) {
    if (key) RegCloseKey(key);
}

namespace {

// Uses two queries. The first gets the size and the second fills the buffer. If the value grew
// between the two, the second query fails and nullopt is returned. The resize trims the buffer to
// the size actually returned.
std::optional<std::vector<BYTE>> readRaw(HKEY key, const char16_t* name, DWORD* type) {
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key, name, nullptr, type, data.data(), &size) != ERROR_SUCCESS) return std::nullopt;
    data.resize(size);
    return data;
}

// Decodes little-endian UTF-16 pairs and drops an odd trailing byte. Example: bytes 41 00 42 00
// give u"AB".
std::u16string fromBytes(const std::vector<BYTE>& b) {
    std::u16string s;
    for (size_t i = 0; i + 1 < b.size(); i += 2) s.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
    return s;
}

}  // namespace

// Accepts REG_SZ and REG_EXPAND_SZ, the latter without expansion. The text is cut at its first
// NUL, so the stored terminator and anything after it are dropped.
std::optional<std::u16string> readString(HKEY key, const char16_t* name) {
    DWORD type = 0;
    auto raw = readRaw(key, name, &type);
    if (!raw || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    std::u16string s = fromBytes(*raw);
    size_t end = s.find(u'\0');
    if (end != std::u16string::npos) s.resize(end);
    return s;
}

// Splits the text at NULs and stops at the first empty item, which is the list's closing double
// NUL. An empty item inside the list ends it there too. Example: "a\0b\0\0" gives {"a","b"}.
std::optional<std::vector<std::u16string>> readMultiString(HKEY key, const char16_t* name) {
    DWORD type = 0;
    auto raw = readRaw(key, name, &type);
    if (!raw || type != REG_MULTI_SZ) return std::nullopt;
    std::u16string s = fromBytes(*raw);
    std::vector<std::u16string> out;
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find(u'\0', start);
        if (end == std::u16string::npos) end = s.size();
        if (end == start) break;
        out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The value type is not checked. Any value of at least 4 bytes is read by passing its first four
// bytes to getU32.
std::optional<DWORD> readDword(HKEY key, const char16_t* name) {
    DWORD type = 0;
    auto raw = readRaw(key, name, &type);
    if (!raw || raw->size() < 4) return std::nullopt;
    const std::vector<BYTE>& b = *raw;
    return getU32(b.data());
}

// Returns the bytes of a value of any type. The type is fetched only to fill readRaw's out
// parameter.
std::optional<std::vector<BYTE>> readBinary(HKEY key, const char16_t* name) {
    DWORD type = 0;
    return readRaw(key, name, &type);
}

LONG writeString(HKEY key, const char16_t* name, const std::u16string& value) {
    // The byte count includes the terminating NUL.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

// Each item is followed by a NUL, and the whole list by one more NUL. An empty vector writes a
// single NUL. An empty item would end the list early when readMultiString reads it back.
LONG writeMultiString(HKEY key, const char16_t* name, const std::vector<std::u16string>& values) {
    std::u16string joined;
    for (const auto& v : values) {
        joined += v;
        joined.push_back(0);
    }
    joined.push_back(0);
    return RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(joined.data()),
                   static_cast<DWORD>(joined.size() * sizeof(WCHAR)));
}

LONG writeDword(HKEY key, const char16_t* name, DWORD value) {
    // Stores the four bytes of value in the machine's byte order.
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

void writeBinary(HKEY key, const char16_t* name, const std::vector<BYTE>& value) {
    // The result of the write is ignored.
    RegSetValueExW(key, name, 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
}

// Returns an empty list when the key cannot be opened. The enumeration stops at the first index
// RegEnumKeyExW does not succeed on. n comes back as the name's length without its terminator, so
// the name is copied by that length.
std::vector<std::u16string> subkeyNames(const std::u16string& path) {
    std::vector<std::u16string> out;
    HKEY key = openKey(path, false);
    if (!key) return out;
    WCHAR name[260];
    for (DWORD i = 0;; ++i) {
        DWORD n = 260;
        if (RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out.emplace_back(name, n);
    }
    closeKey(key);
    return out;
}

bool deleteTree(const std::u16string& path) {
    registry::SystemAccess system;
    // Removes the key and all of its subkeys under system access.
    return SHDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str()) == ERROR_SUCCESS;
}

bool findPrinter(const std::u16string& name, PrinterRecord* r) {
    // Rejects an empty name and any name with a backslash, which would otherwise reach a nested
    // key path.
    if (name.empty() || name.find(u'\\') != std::u16string::npos) return false;
    HKEY key = openKey(printerKeyPath(name), false);
    if (!key) return false;
    // The stored spelling is the key's own name.
    std::u16string spelled = name;
    // A case-insensitive scan of the printer keys. Example: a request for "laser" yields "Laser"
    // when that is the key's name.
    for (const std::u16string& n : subkeyNames(kPrintKey + u"\\Printers"))
        if (wcsEqualNoCase(n, name)) spelled = n;
    r->name = spelled;
    r->port = readString(key, u"Port").value_or(u"");
    r->driver = readString(key, u"Printer Driver").value_or(u"");
    // Missing values take defaults: processor WinPrint, datatype RAW and priority 1. Every other
    // missing value is empty or zero.
    r->processor = readString(key, u"Print Processor").value_or(u"WinPrint");
    r->datatype = readString(key, u"Datatype").value_or(u"RAW");
    r->parameters = readString(key, u"Parameters").value_or(u"");
    r->share = readString(key, u"Share Name").value_or(u"");
    r->comment = readString(key, u"Comment").value_or(u"");
    r->location = readString(key, u"Location").value_or(u"");
    r->sepFile = readString(key, u"Separator File").value_or(u"");
    r->attributes = readDword(key, u"Attributes").value_or(0);
    r->priority = readDword(key, u"Priority").value_or(1);
    r->defaultPriority = readDword(key, u"Default Priority").value_or(0);
    r->startTime = readDword(key, u"StartTime").value_or(0);
    r->untilTime = readDword(key, u"UntilTime").value_or(0);
    r->status = readDword(key, u"Status").value_or(0);
    r->devmode = readBinary(key, u"Default DevMode").value_or(std::vector<BYTE>{});
    closeKey(key);
    return true;
}

// Creates the key if needed and writes every field. A failed open returns silently, and the result
// of each write is ignored.
void savePrinter(const PrinterRecord& r) {
    HKEY key = openKey(printerKeyPath(r.name), true);
    if (!key) return;
    writeString(key, u"Name", r.name);
    writeString(key, u"Port", r.port);
    writeString(key, u"Printer Driver", r.driver);
    writeString(key, u"Print Processor", r.processor);
    writeString(key, u"Datatype", r.datatype);
    writeString(key, u"Parameters", r.parameters);
    writeString(key, u"Share Name", r.share);
    writeString(key, u"Comment", r.comment);
    writeString(key, u"Location", r.location);
    writeString(key, u"Separator File", r.sepFile);
    writeDword(key, u"Attributes", r.attributes);
    writeDword(key, u"Priority", r.priority);
    writeDword(key, u"Default Priority", r.defaultPriority);
    writeDword(key, u"StartTime", r.startTime);
    writeDword(key, u"UntilTime", r.untilTime);
    writeDword(key, u"Status", r.status);
    // The devmode is written only when present, so an empty one leaves any devmode stored earlier
    // in place.
    if (!r.devmode.empty()) writeBinary(key, u"Default DevMode", r.devmode);
    // Makes sure the printer has a PrinterDriverData subkey. The subkey is created empty and
    // closed at once.
    HKEY data = openKey(printerKeyPath(r.name) + u"\\PrinterDriverData", true);
    closeKey(data);
    closeKey(key);
}

std::vector<std::u16string> printerNames() { return subkeyNames(kPrintKey + u"\\Printers"); }

// Works like findPrinter: the name takes the key's own spelling, missing strings default to empty,
// and the version defaults to 2. Names with a backslash are not rejected here.
bool findDriver(const std::u16string& name, DriverRecord* r) {
    if (name.empty()) return false;
    HKEY key = openKey(driverKeyPath(name), false);
    if (!key) return false;
    r->name = name;
    for (const std::u16string& n : subkeyNames(kPrintKey + u"\\Environments\\Windows NT x86\\Drivers\\Version-2"))
        if (wcsEqualNoCase(n, name)) r->name = n;
    r->driverPath = readString(key, u"Driver").value_or(u"");
    r->dataFile = readString(key, u"Data File").value_or(u"");
    r->configFile = readString(key, u"Configuration File").value_or(u"");
    r->helpFile = readString(key, u"Help File").value_or(u"");
    r->monitor = readString(key, u"Monitor").value_or(u"");
    r->datatype = readString(key, u"Datatype").value_or(u"");
    r->dependentFiles = readMultiString(key, u"Dependent Files").value_or(std::vector<std::u16string>{});
    r->version = readDword(key, u"Version").value_or(2);
    closeKey(key);
    return true;
}

bool isNtEnvironment(const WCHAR* environment) {
    // A null or empty environment counts as the Windows NT x86 one, the only environment whose
    // keys this file builds.
    return !environment || !*environment || wcsEqualNoCase(str(environment), u"Windows NT x86");
}

std::u16string driverDirectoryW() { return toWide(machine::driverDirectory()); }

// Creates the host directory when the machine maps the path, ignoring errors. It returns the
// machine-side path, not the host one.
std::u16string printProcessorDirectoryW() {
    std::string dir = machine::systemDirectory() + "\\spool\\prtprocs\\w32x86";
    if (auto host = machine::hostPath(dir)) {
        std::error_code ec;
        fs::create_directories(*host, ec);
    }
    return toWide(dir);
}

std::u16string versionFile(const std::u16string& file) {
    // An empty name stays empty, so a missing file never turns into the bare version-2 directory.
    if (file.empty()) return u"";
    return driverDirectoryW() + u"\\2\\" + file;
}

// Job records ---------------------------------------------------------------

namespace {

fs::path jobPath(DWORD jobId, const char* ext) {
    char name[32];
    // Job ids are zero-padded to five digits, so job 42 with "SHD" becomes 00042.SHD. jobsOf
    // matches exactly this nine-character form.
    std::snprintf(name, sizeof name, "%05u.%s", jobId, ext);
    return machine::rootFolder("spool") / name;
}

}  // namespace

namespace {

// A job being spooled or printed is the work of its owning process: once
// that process is gone (its pid ended, or taken by a later process),
// nothing will finish the job.
bool abandoned(const JobRecord& r) {
    // A job is working while it has not ended, or after it ends while its status still shows
    // spooling or printing.
    bool working = !(r.flags & kJobEnded) || (r.status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING));
    // With no owner recorded there is no process to check.
    if (!working || r.ownerPid == 0) return false;
    uint64_t start = ipc::processStartTime(r.ownerPid);
    // The owner is gone when its start time reads 0, or when the pid now belongs to a process with
    // a different start time. Only the low 32 bits are compared, because ownerStart is a DWORD. A
    // zero ownerStart skips the second test.
    return start == 0 || (r.ownerStart != 0 && DWORD(start) != r.ownerStart);
}

}  // namespace

// Records this process as the owner. abandoned later compares the stored start time with the pid's
// current one to detect that the pid was reused.
void takeOwnership(JobRecord& r) {
    r.ownerPid = GetCurrentProcessId();
    r.ownerStart = DWORD(ipc::selfStartTime());
}

namespace {

// Tells the debug output why a job is gone from its queue.
void reportDropped(DWORD jobId, const std::string& why) {
    char line[96];
    // The reason is appended as a std::string, so only the fixed prefix has to fit in the buffer.
    std::snprintf(line, sizeof line, "Spooler : job %u removed: ", jobId);
    OutputDebugStringA((line + why).c_str());
}

// The record file's bytes, at most one byte more than the largest record
// (so a longer file is told from a record): nullopt when there is no file,
// or when it cannot be read now (then the debug output says so; the job is
// not taken for lost on what may pass).
std::optional<std::vector<BYTE>> readRecordFile(DWORD jobId, const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes(kJobRecordSize + 1);
    if (in) in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets both failbit and eofbit, which is the normal case. Only
    // a failure without eof counts as an error, and that includes a file that could not be opened.
    // fs::exists tells a missing file, which is silent, from an unreadable one.
    if (!in && !in.eof()) {
        std::error_code ec;
        if (fs::exists(path, ec)) {
            char line[96];
            std::snprintf(line, sizeof line, "Spooler : the record of job %u cannot be read now", jobId);
            OutputDebugStringA(line);
        }
        return std::nullopt;
    }
    // gcount is the number of bytes actually read, so the vector shrinks to the file's length, at
    // most kJobRecordSize + 1.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

}  // namespace

// Returns false and leaves *r untouched when the file is missing or unreadable, and also after
// deleting an unusable or abandoned job. *r is written only for a usable record.
bool loadJob(DWORD jobId, JobRecord* r) {
    const fs::path path = jobPath(jobId, "SHD");
    std::optional<std::vector<BYTE>> bytes = readRecordFile(jobId, path);
    if (!bytes) return false;
    JobRecord tmp{};
    bool sizeKnown = false;
    std::string why;
    // A record that decodes but carries another job's id is given a reason, so the check below
    // drops it as well.
    if (decodeJobRecord(bytes->data(), bytes->size(), &tmp, &sizeKnown, &why) && tmp.jobId != jobId)
        why = "it names job " + std::to_string(tmp.jobId);
    // A record that cannot be read leaves a job nothing can print, show or
    // cancel: its files go, and the debug output says so.
    if (!why.empty()) {
        deleteJobFiles(jobId);
        reportDropped(jobId, "its record " + path.filename().string() + " is unusable (" + why + ")");
        return false;
    }
    // A record of an earlier build holds no spooled size: the job's is
    // what its spool file holds (it was written whole before it ended).
    if (!sizeKnown) {
        // Only an ended job takes its spool file's size. A job that is still spooling gets 0.
        const uint64_t size = (tmp.flags & kJobEnded) ? spoolSize(jobId) : 0;
        tmp.sizeLow = DWORD(size);
        tmp.sizeHigh = DWORD(size >> 32);
    }
    // A job whose owner died has failed: its files go, and it is no more.
    if (abandoned(tmp)) {
        deleteJobFiles(jobId);
        reportDropped(jobId, "process " + std::to_string(tmp.ownerPid) + ", which " +
                                 ((tmp.flags & kJobEnded) ? "printed" : "spooled") + " it, has ended");
        return false;
    }
    *r = tmp;
    return true;
}

// Replaces the record file with the whole encoded record. On failure the error code is set as the
// thread's last error and false is returned.
bool saveJob(const JobRecord& r) {
    const std::vector<BYTE> bytes = encodeJobRecord(r);
    DWORD error = hostfile::replaceWhole(jobPath(r.jobId, "SHD"),
                                         std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (error) SetLastError(error);
    return error == ERROR_SUCCESS;
}

void deleteJobFiles(DWORD jobId) {
    // Every error, including a missing file, is ignored through ec.
    std::error_code ec;
    fs::remove(jobPath(jobId, "SHD"), ec);
    fs::remove(jobPath(jobId, "SPL"), ec);
    // A record a dead process was writing when it died.
    const std::string partial = jobPath(jobId, "SHD").filename().string() + ".tmp";
    // Removes each entry whose name begins with, for example, "00042.SHD.tmp", whatever follows
    // that prefix.
    for (const fs::path& e : hostfile::entries(machine::rootFolder("spool")))
        if (e.filename().string().rfind(partial, 0) == 0) fs::remove(e, ec);
}

// Considers only names of the form 00000.SHD, and each one goes through loadJob, so listing jobs
// also deletes dead or unusable ones. An empty printer name matches every job. The result is
// sorted by id because directory order is unspecified.
std::vector<JobRecord> jobsOf(const std::u16string& printer) {
    std::vector<JobRecord> out;
    for (const fs::path& e : hostfile::entries(machine::rootFolder("spool"))) {
        std::string n = e.filename().string();
        if (n.size() != 9 || n.substr(5) != ".SHD") continue;
        DWORD id = static_cast<DWORD>(std::strtoul(n.substr(0, 5).c_str(), nullptr, 10));
        JobRecord r;
        // The record's printer name is read with a bound of 256 characters.
        if (loadJob(id, &r) && (printer.empty() || wcsEqualNoCase(field(r.printer, 256), printer))) out.push_back(r);
    }
    std::sort(out.begin(), out.end(), [](const JobRecord& a, const JobRecord& b) { return a.jobId < b.jobId; });
    return out;
}

// Ids run from 1 to 99999 and wrap, skipping any id whose record file still exists. The stored
// NextJobId is one past the id handed out. Example: stored 99999, and files exist for 99999 and 1,
// so next goes 99999, 1, 2; then 2 is returned and 3 stored. If the print key cannot be opened,
// the result stays 0.
DWORD newJobId() {
    DWORD id = 0;
    registry::transact([&] {
        HKEY key = openKey(kPrintKey, true);
        if (!key) return static_cast<LONG>(ERROR_CANTWRITE);
        DWORD next = readDword(key, u"NextJobId").value_or(1);
        if (next == 0 || next > 99999) next = 1;
        // Skip ids whose files still exist (a job kept from an earlier run).
        std::error_code ec;
        while (fs::exists(jobPath(next, "SHD"), ec)) next = next >= 99999 ? 1 : next + 1;
        id = next;
        writeDword(key, u"NextJobId", next >= 99999 ? 1 : next + 1);
        closeKey(key);
        return static_cast<LONG>(ERROR_SUCCESS);
    });
    return id;
}

uint64_t spoolSize(DWORD jobId) {
    std::error_code ec;
    // Returns 0 when the spool file is missing or its size cannot be read.
    auto n = fs::file_size(jobPath(jobId, "SPL"), ec);
    return ec ? 0 : n;
}

// Stops at the first NUL or after cap characters, so a field filled to its full width without a
// terminator yields exactly cap characters.
std::u16string field(const WCHAR* f, size_t cap) { return std::u16string(f, wcsLengthBounded(f, cap)); }

// Zero-fills the whole field, then copies at most cap - 1 characters, so the field is always
// NUL-terminated and longer text is cut. cap must be at least 1.
void setField(WCHAR* f, size_t cap, const std::u16string& s) {
    std::memset(f, 0, cap * sizeof(WCHAR));
    size_t n = std::min(s.size(), cap - 1);
    std::memcpy(f, s.data(), n * sizeof(WCHAR));
}

// The load, the change and the save all run inside one registry::transact call. change is never
// called for a job loadJob cannot return. The result is false for such a job or when the save
// fails.
bool updateJob(DWORD jobId, const std::function<void(JobRecord&)>& change) {
    bool ok = false;
    registry::transact([&] {
        JobRecord r;
        if (!loadJob(jobId, &r)) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        change(r);
        ok = saveJob(r);
        return static_cast<LONG>(ERROR_SUCCESS);
    });
    return ok;
}

// Configuration library ------------------------------------------------------

namespace {

// The level-1 structure passed to DrvUpgradePrinter: the printer name and the old driver
// directory, as non-const wide strings.
struct DriverUpgradeInfo1 {
    WCHAR* pPrinterName;
    WCHAR* pOldDriverDirectory;
};

}  // namespace

// Tries the configuration file in the driver's version-2 directory first, then the name as stored,
// left for LoadLibraryW to search. Returns 0 for an unknown driver or one with no configuration
// file. A nonzero module must be released with FreeLibrary.
HMODULE loadConfig(const std::u16string& driver) {
    DriverRecord d;
    if (!findDriver(driver, &d) || d.configFile.empty()) return 0;
    std::u16string path = versionFile(d.configFile);
    HMODULE m = LoadLibraryW(path.c_str());
    if (!m) m = LoadLibraryW(d.configFile.c_str());
    return m;
}

// A missing library or export counts as success, TRUE. The printer name is copied because the
// export takes a non-const pointer. The call runs under CallerAccess, not the system access
// openKey uses.
BOOL printerEvent(const std::u16string& driver, const std::u16string& printer, INT event) {
    HMODULE m = loadConfig(driver);
    if (!m) return TRUE;
    using Fn = BOOL (*)(WCHAR*, INT, DWORD, LPARAM);
    Fn fn = procAs<Fn>(m, "DrvPrinterEvent");
    BOOL rc = TRUE;
    if (fn) {
        std::u16string name = printer;
        registry::CallerAccess caller;
        rc = fn(name.data(), event, 0, 0);
    }
    FreeLibrary(m);
    return rc;
}

// Collects the printers that use this driver first, so the library is loaded only when there is at
// least one. Each printer gets its own level-1 call with fresh copies of both strings, because the
// structure holds non-const pointers.
void upgradePrinters(const std::u16string& driver, const std::u16string& oldDirectory) {
    std::vector<std::u16string> users;
    for (const std::u16string& p : printerNames()) {
        PrinterRecord r;
        if (findPrinter(p, &r) && wcsEqualNoCase(r.driver, driver)) users.push_back(r.name);
    }
    if (users.empty()) return;
    HMODULE m = loadConfig(driver);
    if (!m) return;
    using Fn = BOOL (*)(DWORD, BYTE*);
    Fn fn = procAs<Fn>(m, "DrvUpgradePrinter");
    if (fn) {
        for (std::u16string name : users) {
            std::u16string dir = oldDirectory;
            DriverUpgradeInfo1 info{name.data(), dir.data()};
            registry::CallerAccess caller;
            fn(1, reinterpret_cast<BYTE*>(&info));
        }
    }
    FreeLibrary(m);
}

// Packing ---------------------------------------------------------------------

DEVMODEW* Packer::putDevmode(const std::vector<BYTE>& dm, DEVMODEW*) {
    // Inputs shorter than a DEVMODEW are refused. Space is reserved at align()'s offset in tail_
    // before buf_ is checked, so a pass with no buffer still counts the bytes and returns nullptr.
    if (dm.size() < sizeof(DEVMODEW)) return nullptr;
    size_t at = align();
    tail_ += dm.size();
    if (!buf_) return nullptr;
    std::memcpy(buf_ + at, dm.data(), dm.size());
    return reinterpret_cast<DEVMODEW*>(buf_ + at);
}

DEVMODEA* Packer::putDevmode(const std::vector<BYTE>& dm, DEVMODEA*) {
    // Reserves sizeof(DEVMODEA) plus the driver bytes that follow the wide struct. Both
    // 32-character names are narrowed through UTF-8, the blocks around them are copied as they
    // are, dmSize is set to the narrow size, and the driver bytes are appended unchanged.
    if (dm.size() < sizeof(DEVMODEW)) return nullptr;
    size_t extra = dm.size() - sizeof(DEVMODEW);
    size_t at = align();
    tail_ += sizeof(DEVMODEA) + extra;
    if (!buf_) return nullptr;
    DEVMODEA a{};
    auto narrow = [&](const BYTE* w, BYTE* out) {
        std::u16string s;
        // Reads at most 32 UTF-16 units and stops at a zero unit.
        for (int i = 0; i < 32 && (w[2 * i] | w[2 * i + 1]); ++i)
            s.push_back(static_cast<char16_t>(w[2 * i] | (w[2 * i + 1] << 8)));
        strCopyBounded(reinterpret_cast<char*>(out), 32, toUtf8(s).c_str());
    };
    narrow(dm.data(), a.dmDeviceName);
    // Offset 64 is the end of the wide device name (32 units of 2 bytes), where the fixed fields
    // begin.
    std::memcpy(a.fields, dm.data() + 64, sizeof a.fields);
    narrow(dm.data() + offsetof(DEVMODEW, dmFormName), a.dmFormName);
    std::memcpy(a.rest, dm.data() + offsetof(DEVMODEW, dmLogPixels), sizeof a.rest);
    WORD size = sizeof(DEVMODEA);
    std::memcpy(a.fields + 4, &size, 2);  // dmSize
    std::memcpy(buf_ + at, &a, sizeof a);
    if (extra) std::memcpy(buf_ + at + sizeof a, dm.data() + sizeof(DEVMODEW), extra);
    return reinterpret_cast<DEVMODEA*>(buf_ + at);
}

// Walks a list that ends with a double NUL. A null pointer or an empty first item gives an empty
// list.
std::vector<std::u16string> strList(const WCHAR* s) {
    std::vector<std::u16string> out;
    if (!s) return out;
    while (*s) {
        std::u16string item = str(s);
        s += item.size() + 1;
        out.push_back(std::move(item));
    }
    return out;
}

// The same walk over narrow strings, converting each item to wide.
std::vector<std::u16string> strList(const char* s) {
    std::vector<std::u16string> out;
    if (!s) return out;
    while (*s) {
        std::string item(s);
        s += item.size() + 1;
        out.push_back(toWide(item));
    }
    return out;
}

// Copies dmSize plus dmDriverExtra bytes, so the driver's private data stays behind the public
// part. A dmSize smaller than DEVMODEW gives an empty vector.
std::vector<BYTE> devmodeBytes(const DEVMODEW* dm) {
    if (!dm || dm->dmSize < sizeof(DEVMODEW)) return {};
    const BYTE* p = reinterpret_cast<const BYTE*>(dm);
    return std::vector<BYTE>(p, p + dm->dmSize + dm->dmDriverExtra);
}

// Rebuilds the wide layout that putDevmode narrowed. dmSize and dmDriverExtra are read at offsets
// 4 and 6 of fields. The driver bytes are taken from just past the narrow struct's own dmSize and
// appended after a zeroed DEVMODEW.
std::vector<BYTE> devmodeBytes(const DEVMODEA* dm) {
    if (!dm) return {};
    WORD size = 0, extra = 0;
    std::memcpy(&size, dm->fields + 4, 2);
    std::memcpy(&extra, dm->fields + 6, 2);
    if (size < sizeof(DEVMODEA)) return {};
    std::vector<BYTE> w(sizeof(DEVMODEW) + extra, 0);
    auto widen = [](const BYTE* a, BYTE* out) {
        // strnlen keeps an unterminated 32-byte name within bounds. At most 31 units are written,
        // so the zeroed wide field keeps its terminator.
        std::u16string s = toWide(std::string(reinterpret_cast<const char*>(a), strnlen(reinterpret_cast<const char*>(a), 32)));
        for (size_t i = 0; i < s.size() && i < 31; ++i) {
            out[2 * i] = static_cast<BYTE>(s[i] & 0xFF);
            out[2 * i + 1] = static_cast<BYTE>(s[i] >> 8);
        }
    };
    widen(dm->dmDeviceName, w.data());
    std::memcpy(w.data() + 64, dm->fields, sizeof dm->fields);
    widen(dm->dmFormName, w.data() + offsetof(DEVMODEW, dmFormName));
    std::memcpy(w.data() + offsetof(DEVMODEW, dmLogPixels), dm->rest, sizeof dm->rest);
    WORD wsize = sizeof(DEVMODEW);
    // Offset 68 is dmSize in the wide layout: the 64-byte name plus the 4 bytes into fields that
    // the narrow copy used.
    std::memcpy(w.data() + 68, &wsize, 2);
    if (extra) std::memcpy(w.data() + sizeof(DEVMODEW), reinterpret_cast<const BYTE*>(dm) + size, extra);
    return w;
}

}  // namespace spooler::detail

namespace spooler {

using namespace detail;

// Printer keys sit under Printers. Drivers and print processors are kept only under the Windows NT
// x86 environment, with drivers at version 2.
std::u16string printerKeyPath(const std::u16string& printer) { return kPrintKey + u"\\Printers\\" + printer; }
std::u16string driverKeyPath(const std::u16string& driver) {
    return kPrintKey + u"\\Environments\\Windows NT x86\\Drivers\\Version-2\\" + driver;
}
std::u16string printProcessorKeyPath(const std::u16string& processor) {
    return kPrintKey + u"\\Environments\\Windows NT x86\\Print Processors\\" + processor;
}
std::u16string monitorKeyPath(const std::u16string& monitor) { return kPrintKey + u"\\Monitors\\" + monitor; }

// The same 00042.SPL-style name that jobPath builds, returned as a string.
std::string spoolFilePath(DWORD jobId) {
    char name[32];
    std::snprintf(name, sizeof name, "%05u.SPL", jobId);
    return (machine::rootFolder("spool") / name).string();
}

}  // namespace spooler
