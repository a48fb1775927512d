// Saves "c:\out\saved.txt" the careful way: writes "part.tmp" in two
// pieces, closes it and renames it into place; on any failure removes the
// part file. Exit 0 when saved, else the failing call's last error.
#include "platform/base/lasterror.h"
#include "platform/files/fileapi.h"

int main() {
    CreateDirectoryA("c:\\out", nullptr);
    const char* part = "c:\\out\\part.tmp";
    HANDLE h = CreateFileA(part, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return int(GetLastError());
    DWORD done = 0;
    bool ok = WriteFile(h, "first ", 6, &done, nullptr) && WriteFile(h, "second", 6, &done, nullptr);
    DWORD error = ok ? 0 : GetLastError();
    if (!CloseHandle(h) && ok) {
        ok = false;
        error = GetLastError();
    }
    if (ok && !MoveFileA(part, "c:\\out\\saved.txt")) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) DeleteFileA(part);
    return int(error);
}
