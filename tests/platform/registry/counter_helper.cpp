// Adds 1 to HKEY_LOCAL_MACHINE "Software\CounterTest" "Count" n times, each
// addition a read-modify-write in one registry transaction. Exit 0 when
// every addition committed.
#include <cstdio>
#include <cstdlib>

#include "platform/registry/registry.h"

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 100;
    for (int i = 0; i < n; ++i) {
        LONG rc = registry::transact([] {
            HKEY key = 0;
            LONG r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\CounterTest", 0, nullptr, 0, KEY_ALL_ACCESS,
                                     nullptr, &key, nullptr);
            if (r != ERROR_SUCCESS) return r;
            DWORD value = 0, size = sizeof value;
            r = RegQueryValueExA(key, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
            if (r != ERROR_SUCCESS && r != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) {
                RegCloseKey(key);
                return r;
            }
            ++value;
            r = RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
            RegCloseKey(key);
            return r;
        });
        if (rc != ERROR_SUCCESS) {
            std::fprintf(stderr, "counter helper: addition %d failed with %ld\n", i, static_cast<long>(rc));
            return 1;
        }
    }
    return 0;
}
