#include "setup/drvsetup/copyfiles.h"

#include <fstream>
#include <optional>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/files/fileapi.h"
#include "setup/drvsetup/lzexpand.h"
#include "setup/drvsetup/report.h"
#include "setup/drvsetup/temporaries.h"

namespace drvsetup {

namespace {

bool fileExists(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::vector<uint8_t>> readWhole(const std::string& path) {
    auto host = machine::hostPath(path);
    if (!host) return std::nullopt;
    std::ifstream in(*host, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

}  // namespace

std::string joinPath(const std::string& dir, const std::string& name) {
    if (name.find(':') != std::string::npos) return name;
    std::string d = dir;
    while (!d.empty() && (d.back() == '\\' || d.back() == '/')) d.pop_back();
    return d + "\\" + name;
}

namespace {

// The package file expanded, after the lookup of its compressed form; the
// error box names what failed. `source` becomes the file really read.
std::optional<std::vector<uint8_t>> expandedSource(std::string& source, const std::string& target) {
    if (!fileExists(source)) {
        std::string compressed = source;
        if (!compressed.empty()) compressed.back() = '_';
        if (!fileExists(compressed)) {
            reportError("cannot find file %s", source.c_str());
            return std::nullopt;
        }
        source = compressed;
    }
    std::optional<std::vector<uint8_t>> raw = readWhole(source);
    if (!raw) {
        reportError("cannot2 find file %s", source.c_str());
        return std::nullopt;
    }
    std::optional<std::vector<uint8_t>> data = lzExpand(*raw);
    if (!data) reportError("error copying %s to %s", source.c_str(), target.c_str());
    return data;
}


// Writes the bytes to a new temporary file beside the target: its name, or
// empty (nothing left behind) when it could not be written whole.
std::string writeBeside(const std::string& target, const std::vector<uint8_t>& data) {
    const std::string temporary = temporaryBeside(target, Temporary::New);
    HANDLE out = temporary.empty()
                     ? INVALID_HANDLE_VALUE
                     : CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (out == INVALID_HANDLE_VALUE) {
        if (!temporary.empty()) DeleteFileA(temporary.c_str());
        debugLine("create %s failed - %ld", target.c_str(), static_cast<long>(GetLastError()));
        return {};
    }
    DWORD written = 0;
    bool ok = data.empty() || (WriteFile(out, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
                               written == data.size());
    ok = CloseHandle(out) && ok;
    if (!ok) {
        DeleteFileA(temporary.c_str());
        return {};
    }
    return temporary;
}

// Whether a program holds the file open (it cannot be replaced then).
bool heldOpen(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return false;
}

}  // namespace

bool copyPackageFile(const std::string& sourcePath, const std::string& target) {
    PackageCopy copy;
    if (!copy.stage(sourcePath, target) || !copy.commit()) return false;
    copy.keep();
    return true;
}

PackageCopy::~PackageCopy() { rollBack(); }

bool PackageCopy::stage(const std::string& sourcePath, const std::string& target) {
    Staged f;
    f.source = sourcePath;
    f.target = target;
    std::optional<std::vector<uint8_t>> data = expandedSource(f.source, target);
    if (!data) return false;
    // A target held open stays as it is only when it already holds this
    // very file; an older one is reported, so no mixed versions remain.
    if (fileExists(target) && heldOpen(target)) {
        if (readWhole(target) == data) return true;
        reportError("cannot create file %s", target.c_str());
        return false;
    }
    f.temporary = writeBeside(target, *data);
    if (f.temporary.empty()) {
        reportError("cannot create file %s", target.c_str());
        return false;
    }
    files_.push_back(std::move(f));
    return true;
}

bool PackageCopy::commit() {
    // The old file moves aside rather than being rewritten in place, so a
    // program still running from it keeps the image it started with.
    for (Staged& f : files_) {
        if (f.placed) continue;
        bool ok = true;
        if (fileExists(f.target)) {
            f.backup = temporaryBeside(f.target, Temporary::Old);
            ok = !f.backup.empty() && DeleteFileA(f.backup.c_str()) && MoveFileA(f.target.c_str(), f.backup.c_str());
            if (!ok) {
                if (!f.backup.empty()) DeleteFileA(f.backup.c_str());
                f.backup.clear();
            }
        }
        ok = ok && MoveFileA(f.temporary.c_str(), f.target.c_str());
        if (!ok) {
            debugLine("create %s failed - %ld", f.target.c_str(), static_cast<long>(GetLastError()));
            reportError("cannot create file %s", f.target.c_str());
            rollBack();
            return false;
        }
        f.temporary.clear();
        f.placed = true;
    }
    return true;
}

void PackageCopy::keep() {
    for (Staged& f : files_)
        if (!f.backup.empty()) DeleteFileA(f.backup.c_str());
    // Staged and never placed: nothing of them stays.
    for (Staged& f : files_)
        if (!f.temporary.empty()) DeleteFileA(f.temporary.c_str());
    files_.clear();
}

void PackageCopy::rollBack() {
    for (auto f = files_.rbegin(); f != files_.rend(); ++f) {
        if (f->placed && !DeleteFileA(f->target.c_str()))
            debugLine("Cannot remove %s - %ld", f->target.c_str(), static_cast<long>(GetLastError()));
        // A backup that cannot go back stays beside its target rather than
        // being lost.
        if (!f->backup.empty() && !MoveFileA(f->backup.c_str(), f->target.c_str()))
            debugLine("Cannot put back %s - %ld", f->target.c_str(), static_cast<long>(GetLastError()));
        if (!f->temporary.empty()) DeleteFileA(f->temporary.c_str());
    }
    files_.clear();
}

}  // namespace drvsetup
