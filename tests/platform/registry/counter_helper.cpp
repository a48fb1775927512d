// Adds 1 to HKEY_LOCAL_MACHINE "Software\CounterTest" "Count" n times, each
// addition a read-modify-write in one registry transaction. Exit 0 when
// every addition committed. With "hold <marker>" it instead begins a
// registry write, creates the marker file once inside it, and stays there
// until it is killed: a process stopped inside a write.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/registry/registry.h"

namespace {

int holdAWrite(const char* marker) {
    registry::RegistryTransaction tx;
    if (!tx.ok()) return 1;
    HKEY key = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Held", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return 2;
    DWORD one = 1;
    RegSetValueExA(key, "Held", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    std::ofstream(marker) << "holding";
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "hold") == 0) return holdAWrite(argv[2]);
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
