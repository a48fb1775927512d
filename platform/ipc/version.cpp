/*
 * Answers the version queries from the machine's platform setting. current() picks one fixed
 * version record, fill() copies it into a caller's A or W record of either the plain or the
 * extended size, and GetVersion packs the same record into one DWORD. Nothing is cached: each call
 * asks machine::platform() again.
 */
#include "platform/ipc/version.h"

#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/base/machine.h"

namespace {

struct Version {
    DWORD major, minor, build, platformId;
    const char* csd;
    WORD spMajor;
};

Version current() {
    switch (machine::platform()) {
    case machine::Platform::WindowsNT4:
        return {4, 0, 1381, VER_PLATFORM_WIN32_NT, "Service Pack 6", 6};
    case machine::Platform::Windows9x:
        // The 9x family keeps major.minor in the build number's high word.
        return {4, 10, 0x040A08AEu, VER_PLATFORM_WIN32_WINDOWS, " A ", 0};
    case machine::Platform::Windows2000:
    // Any platform value not listed falls through to Windows 2000.
    default:
        return {5, 0, 2195, VER_PLATFORM_WIN32_NT, "Service Pack 4", 4};
    }
}

template <typename Info, typename Ex, typename Fill>
BOOL fill(Info* info, Fill copyCsd) {
    // Only the two exact sizes are accepted, so a size of 0, or one meant for the other character
    // set, fails.
    if (!info || (info->dwOSVersionInfoSize != sizeof(Info) && info->dwOSVersionInfoSize != sizeof(Ex))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Version v = current();
    DWORD size = info->dwOSVersionInfoSize;
    // Clears only the caller's declared size, never an extended tail the record does not have,
    // then puts back the size field the memset wiped.
    std::memset(info, 0, size);
    info->dwOSVersionInfoSize = size;
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    info->dwPlatformId = v.platformId;
    copyCsd(info->szCSDVersion, v.csd);
    if (size == sizeof(Ex)) {
        Ex* ex = reinterpret_cast<Ex*>(info);
        ex->wServicePackMajor = v.spMajor;
        ex->wProductType = 1;  // workstation
    }
    return TRUE;
}

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    return fill<OSVERSIONINFOA, OSVERSIONINFOEXA>(info, [](CHAR* dst, const char* s) { std::strcpy(dst, s); });
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    return fill<OSVERSIONINFOW, OSVERSIONINFOEXW>(info, [](WCHAR* dst, const char* s) {
        while (*s) *dst++ = static_cast<WCHAR>(*s++);
        *dst = 0;
    });
}

DWORD GetVersion() {
    Version v = current();
    DWORD build = v.platformId == VER_PLATFORM_WIN32_NT ? v.build : (v.build & 0xFFFF);
    // Example: NT 5.0 build 2195 packs as 5 | 0<<8 | 2195<<16 = 0x08930005. On 9x only the build's
    // low word is kept, and the build is cut to 15 bits so it never reaches bit 31.
    DWORD value = v.major | (v.minor << 8) | ((build & 0x7FFF) << 16);
    if (v.platformId != VER_PLATFORM_WIN32_NT) value |= 0x80000000u;
    return value;
}
