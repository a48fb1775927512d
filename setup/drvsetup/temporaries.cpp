/*
 * Builds, reads back and sweeps the installer's temporary file names of the form given in the
 * header. temporaryBeside creates each name with CREATE_NEW so no existing file is taken, with <n>
 * drawn from a process-wide counter. readName parses a name back into target, pid, start time and
 * kind, and isTemporary is its yes/no answer alone. sweepTemporaries lists each folder through its
 * host path and asks ipc::processAlive whether the maker still runs, then puts an old copy back,
 * deletes the file, or leaves it. sweepInstallerTemporaries supplies the installation folders and
 * package names.
 */
#include "setup/drvsetup/temporaries.h"

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/base/handles.h"
#include "platform/base/hostfile.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/files/fileapi.h"
#include "platform/ipc/liveness.h"
#include "setup/drvsetup/filelists.h"
#include "setup/drvsetup/names.h"
#include "setup/drvsetup/report.h"

namespace drvsetup {

namespace {

constexpr std::string_view kMark = ".~drvsetup.";
constexpr std::string_view kNewEnd = ".new";
constexpr std::string_view kOldEnd = ".old";
// readName strips kNewEnd.size() characters from either kind of name, which is right only while
// both endings are the same length.
static_assert(kNewEnd.size() == kOldEnd.size());

// Decimal digits only, at most 20 of them (a 64-bit number's).
bool allDigits(std::string_view s) {
    // The length limit keeps the text to what std::stoull is handed below; an empty field fails
    // here.
    return !s.empty() && s.size() <= 20 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A temporary's name read back.
struct TemporaryName {
    std::string target;  // the name of the file it stands for
    DWORD pid = 0;
    uint64_t start = 0;
    Temporary kind = Temporary::New;
};

// "<file>.~drvsetup.<pid>.<start>.<n>.new|old"; false for any other name.
bool readName(std::string_view name, TemporaryName* out) {
    // rfind takes the last mark, so a target whose own name holds the mark still parses. A mark at
    // position 0 would leave no target name, so it is refused.
    const size_t mark = name.rfind(kMark);
    if (mark == std::string_view::npos || mark == 0) return false;
    std::string_view rest = name.substr(mark + kMark.size());
    // The strict '>' requires at least one character before the ending, so ".new" alone is no
    // temporary.
    if (rest.size() > kNewEnd.size() && rest.substr(rest.size() - kNewEnd.size()) == kNewEnd)
        out->kind = Temporary::New;
    else if (rest.size() > kOldEnd.size() && rest.substr(rest.size() - kOldEnd.size()) == kOldEnd)
        out->kind = Temporary::Old;
    else
        return false;
    rest.remove_suffix(kNewEnd.size());
    std::string_view fields[3];
    for (int i = 0; i < 3; ++i) {
        const size_t dot = rest.find('.');
        fields[i] = rest.substr(0, dot);
        // The first two fields must each end at a dot and the third must not. For
        // "a.dll.~drvsetup.412.9001.3.new" the text left after ".new" is cut off is "412.9001.3",
        // which gives pid 412, start 9001 and n 3. "412.9001" fails because its second field has
        // no dot after it.
        if (!allDigits(fields[i]) || (i < 2) == (dot == std::string_view::npos)) return false;
        if (dot != std::string_view::npos) rest.remove_prefix(dot + 1);
    }
    const unsigned long long pid = std::stoull(std::string(fields[0]));
    // Pid 0 is refused, and the pid must fit in a DWORD. The <n> field is only checked for digits
    // and is then dropped.
    if (pid == 0 || pid > 0xFFFFFFFFull) return false;
    out->target = std::string(name.substr(0, mark));
    out->pid = DWORD(pid);
    out->start = std::stoull(std::string(fields[1]));
    return true;
}

bool fileExists(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Deletes the left file (a debug line names it); true when it went.
bool takeAway(const std::string& path) {
    if (!DeleteFileA(path.c_str())) {
        debugLine("Cannot remove %s - %ld", path.c_str(), static_cast<long>(GetLastError()));
        return false;
    }
    debugLine("Removed %s, left by a stopped installer", path.c_str());
    return true;
}

}  // namespace

bool isTemporary(const std::string& fileName) {
    TemporaryName ignored;
    return readName(fileName, &ignored);
}

std::string temporaryBeside(const std::string& target, Temporary kind) {
    // The counter is shared by every call in the process, so each try and each call gets a fresh
    // <n>.
    static std::atomic<unsigned> made{0};
    const std::string stem = target + std::string(kMark) + std::to_string(GetCurrentProcessId()) + "." +
                             std::to_string(ipc::selfStartTime()) + ".";
    const std::string_view end = kind == Temporary::New ? kNewEnd : kOldEnd;
    for (int tries = 0; tries < 100; ++tries) {
        const std::string path = stem + std::to_string(made++) + std::string(end);
        // CREATE_NEW fails on an existing file, so a name already in use is never reused. Only
        // "already exists" errors lead to another try, up to 100 of them; any other error stops at
        // once and yields "".
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return path;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return {};
}

size_t sweepTemporaries(const std::vector<std::string>& folders, const std::vector<std::string>& names) {
    // Package names are compared without regard to case.
    auto packageName = [&](const std::string& name) {
        for (const std::string& n : names)
            if (strEqualNoCase(n, name)) return true;
        return false;
    };
    size_t swept = 0;
    for (const std::string& folder : folders) {
        const auto host = machine::hostPath(folder);
        // A folder with no host path is skipped entirely.
        if (!host) continue;
        for (const std::filesystem::path& entry : hostfile::entries(*host)) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(entry, ec)) continue;
            const std::string name = entry.filename().string();
            const std::string path = folder + "\\" + name;
            TemporaryName t;
            std::string target;
            if (readName(name, &t)) {
                // A temporary whose maker still runs, matched by both pid and start time, is left
                // alone.
                if (ipc::processAlive(t.pid, t.start)) continue;
                const std::string targetPath = folder + "\\" + t.target;
                // An old copy whose place is empty goes back under the target name. If the target
                // exists, the copy falls through and is deleted.
                if (t.kind == Temporary::Old && !fileExists(targetPath)) {
                    if (MoveFileA(path.c_str(), targetPath.c_str())) {
                        debugLine("Put back %s, left aside by a stopped installer", targetPath.c_str());
                        ++swept;
                    } else {
                        debugLine("Cannot put back %s - %ld", targetPath.c_str(), static_cast<long>(GetLastError()));
                    }
                    continue;
                }
                // The bool adds 1 only when the file was actually deleted.
                swept += takeAway(path);
            } else if (const DWORD writer = hostfile::freshNameWriter(name, &target)) {
                if (packageName(target) && !ipc::processAlive(writer, 0)) swept += takeAway(path);
            }
        }
    }
    return swept;
}

size_t sweepInstallerTemporaries() {
    const std::string system = machine::systemDirectory();
    // The names cover the system files, driver files and print processor file, matching the
    // folders passed below.
    std::vector<std::string> names(kSystemFiles.begin(), kSystemFiles.end());
    names.insert(names.end(), kDriverFiles.begin(), kDriverFiles.end());
    names.emplace_back(kProcessorFile);
    return sweepTemporaries({system, system + "\\" + kDriversFolder, system + "\\" + kVersionFolder,
                             system + "\\" + kProcessorsFolder, machine::windowsDirectory()},
                            names);
}

}  // namespace drvsetup
