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

bool copyPackageFile(const std::string& sourcePath, const std::string& target) {
    std::string source = sourcePath;
    if (!fileExists(source)) {
        std::string compressed = source;
        if (!compressed.empty()) compressed.back() = '_';
        if (!fileExists(compressed)) {
            reportError("cannot find file %s", source.c_str());
            return false;
        }
        source = compressed;
    }
    std::optional<std::vector<uint8_t>> raw = readWhole(source);
    if (!raw) {
        reportError("cannot2 find file %s", source.c_str());
        return false;
    }
    std::optional<std::vector<uint8_t>> data = lzExpand(*raw);
    // The file is expanded beside the target under a temporary name and
    // put in the target's place only once it is whole: a damaged source
    // never costs the machine the file it has.
    if (!data) {
        reportError("error copying %s to %s", source.c_str(), target.c_str());
        return false;
    }
    const size_t slash = target.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    char temporary[MAX_PATH] = {};
    HANDLE out = GetTempFileNameA(folder.c_str(), "drv", 0, temporary)
                     ? CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0)
                     : INVALID_HANDLE_VALUE;
    if (out == INVALID_HANDLE_VALUE) {
        if (temporary[0]) DeleteFileA(temporary);
        debugLine("create %s failed - %ld", target.c_str(), static_cast<long>(GetLastError()));
        reportError("cannot create file %s", target.c_str());
        return false;
    }
    DWORD written = 0;
    bool ok = data->empty() ||
              (WriteFile(out, data->data(), static_cast<DWORD>(data->size()), &written, nullptr) &&
               written == data->size());
    CloseHandle(out);
    if (!ok) {
        DeleteFileA(temporary);
        reportError("error copying %s to %s", source.c_str(), target.c_str());
        return false;
    }
    // An old file that nothing holds open is replaced rather than
    // rewritten in place, so a program still running from it keeps the
    // image it started with.
    DeleteFileA(target.c_str());
    if (!MoveFileA(temporary, target.c_str())) {
        const DWORD error = GetLastError();
        DeleteFileA(temporary);
        // A target in use stays as it is only when it already holds this
        // very file; an older one is reported, so no mixed versions remain.
        if (fileExists(target) && readWhole(target) == data) return true;
        debugLine("create %s failed - %ld", target.c_str(), static_cast<long>(error));
        reportError("cannot create file %s", target.c_str());
        return false;
    }
    return true;
}

}  // namespace drvsetup
