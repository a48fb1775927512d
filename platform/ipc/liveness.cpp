#include "platform/ipc/liveness.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

namespace ipc {

uint64_t processStartTime(DWORD pid) {
    if (pid == 0) return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The command name is in parentheses and may hold spaces: fields are
    // counted from the last ')'.
    const char* p = std::strrchr(buf, ')');
    if (!p) return 0;
    p += 2;  // ") " -> field 3 (state)
    char state = *p;
    if (state == 'Z' || state == 'X' || state == 'x') return 0;
    // Field 22 is the start time; we stand on field 3.
    int field = 3;
    while (*p && field < 22) {
        if (*p == ' ') ++field;
        ++p;
    }
    if (field != 22) return 0;
    uint64_t value = std::strtoull(p, nullptr, 10);
    return value ? value : 1;
}

bool processAlive(DWORD pid, uint64_t startTime) {
    uint64_t now = processStartTime(pid);
    if (now == 0) return false;
    return startTime == 0 || now == startTime;
}

uint64_t selfStartTime() {
    // Cached per thread; recomputed when the pid moved (a fork child).
    static thread_local DWORD cachedPid = 0;
    static thread_local uint64_t cached = 0;
    DWORD pid = GetCurrentProcessId();
    if (cachedPid != pid) {
        cachedPid = pid;
        cached = processStartTime(pid);
    }
    return cached;
}

}  // namespace ipc
