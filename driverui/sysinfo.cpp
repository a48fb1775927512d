/*
 * Answers system queries from machine settings; available memory falls back to the host's free
 * RAM.
 */
#include "driverui/sysinfo.h"

#include <sys/sysinfo.h>

#include <cstdlib>

#include "platform/base/machine.h"

bool localeCountryText(std::string* text) {
    *text = machine::setting("Country", "1");
    return !text->empty();
}

DWORD availablePhysicalMemory() {
    std::string v = machine::setting("AvailablePhysicalMemory", "");
    if (!v.empty()) {
        unsigned long long n = std::strtoull(v.c_str(), nullptr, 10);
        // Values above 32 bits are clamped, so 5000000000 becomes 0xFFFFFFFF.
        return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : DWORD(n);
    }
    struct sysinfo si {};
    if (sysinfo(&si) != 0) return 0;
    // freeram counts units of mem_unit bytes.
    unsigned long long n = (unsigned long long)si.freeram * si.mem_unit;
    return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : DWORD(n);
}

DWORD systemMajorVersion() {
    return machine::platform() == machine::Platform::Windows2000 ? 5 : 4;
}
