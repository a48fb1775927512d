#include "finishing/spoolfile.h"

#include <vector>

#include "finishing/zarn.h"
#include "platform/base/lasterror.h"
#include "platform/base/wstr.h"
#include "platform/files/fileapi.h"

namespace {
const char* const kModule = "Zarn";
constexpr DWORD kChunk = 64 * 1024;

std::string makeTempName(int line) {
    char dir[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, dir);
    if (n == 0 || n >= MAX_PATH) zarnRaiseLastError(line, kModule);
    char name[MAX_PATH];
    if (GetTempFileNameA(dir, "ZQP", 0, name) == 0) zarnRaiseLastError(line, kModule);
    return name;
}

// Closes a file handle on every path out of a scope.
struct FileCloser {
    HANDLE h;
    ~FileCloser() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
}  // namespace

void SpoolFile::clone(const JobReader& read, uint32_t consumed) {
    if (exists) return;
    std::vector<uint8_t> buffer(kChunk);
    std::string name = makeTempName(__LINE__);
    // The naming call made the file; from here on a failure removes it again.
    path = name;
    exists = true;
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) zarnRaiseLastError(__LINE__, kModule);
    FileCloser closer{h};
    std::vector<uint8_t> padding(4 + size_t(consumed), 0xFF);
    DWORD written = 0;
    if (!WriteFile(h, padding.data(), DWORD(padding.size()), &written, nullptr) || written != padding.size())
        zarnRaiseLastError(__LINE__, kModule);
    for (;;) {
        DWORD got = 0;
        // A failed read is not the end of the data: the copy would be cut short.
        if (!read(buffer.data(), kChunk, &got)) zarnRaiseLastError(__LINE__, kModule);
        if (got == 0) break;
        if (!WriteFile(h, buffer.data(), got, &written, nullptr) || written != got)
            zarnRaiseLastError(__LINE__, kModule);
    }
}

void SpoolFile::copyFrom(const std::u16string& spoolFileName) {
    if (exists) return;
    std::string name = makeTempName(__LINE__);
    path = name;
    exists = true;
    if (!CopyFileA(toUtf8(spoolFileName).c_str(), name.c_str(), FALSE)) zarnRaise(EDF_COPY_FAILED, __LINE__, kModule);
}

void SpoolFile::close() {
    if (exists && !path.empty()) DeleteFileA(path.c_str());
    exists = false;
    path.clear();
}
