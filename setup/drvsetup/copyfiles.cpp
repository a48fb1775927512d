#include "setup/drvsetup/copyfiles.h"

#include <fstream>
#include <iterator>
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
    std::ifstream in(*host, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    // An old file that nothing holds open is replaced by a new one rather
    // than rewritten in place, so a program still running from it keeps
    // the image it started with.
    DeleteFileA(target.c_str());
    HANDLE out = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (out == INVALID_HANDLE_VALUE) {
        // A target in use stays as it is only when it already holds this
        // very file; an older one is reported, so no mixed versions remain.
        if (data && fileExists(target) && readWhole(target) == data) return true;
        debugLine("create %s failed - %ld", target.c_str(), static_cast<long>(GetLastError()));
        reportError("cannot create file %s", target.c_str());
        return false;
    }
    bool ok = data.has_value();
    DWORD written = 0;
    if (ok && !data->empty())
        ok = WriteFile(out, data->data(), static_cast<DWORD>(data->size()), &written, nullptr) &&
             written == data->size();
    CloseHandle(out);
    if (!ok) {
        DeleteFileA(target.c_str());
        reportError("error copying %s to %s", source.c_str(), target.c_str());
        return false;
    }
    return true;
}

}  // namespace drvsetup
