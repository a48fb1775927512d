/*
 * Builds an absolute security descriptor whose access list is made from one or two well-known
 * SIDs, then writes that list onto one HKEY_LOCAL_MACHINE key opened only for WRITE_DAC. Each step
 * that fails returns a Failure naming that step. The Parts destructor frees what was allocated on
 * every path out. The caller shows the failure with showSystemError.
 */
#include "setup/dacl/setdacl.h"

#include <cstdio>
#include <new>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/framework/msgbox.h"
#include "platform/registry/errortext.h"
#include "platform/registry/security.h"

namespace dacl {

namespace {

constexpr BYTE kAceFlags = CONTAINER_INHERIT_ACE | INHERITED_ACE;  // 0x12
constexpr DWORD kAllKeyAccess = 0xF003F;
constexpr DWORD kKeyRead = 0x20019;

// A failing call that leaves no last-error code is reported as ERROR_GEN_FAILURE, so a Failure
// never carries 0, which run would treat as success.
Failure lastErrorAt(const char* step) { return {GetLastError() ? GetLastError() : DWORD(ERROR_GEN_FAILURE), step}; }

// The SIDs and the list of one run, released on every way out.
struct Parts {
    // Each handle is zeroed wherever ownership leaves the struct, so the destructor releases only
    // what is still held.
    PSID everyone = nullptr;
    PSID system = nullptr;
    std::vector<BYTE> acl;
    HKEY key = 0;
    ~Parts() {
        if (everyone) FreeSid(everyone);
        if (system) FreeSid(system);
        if (key) RegCloseKey(key);
    }
};

}  // namespace

Failure setDaclOnKey(const std::string& keyPath, Mode mode) {
    SECURITY_DESCRIPTOR sd{};
    if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION)) return lastErrorAt("InitializeSecurityDescriptor");
    Parts parts;
    if (!AllocateAndInitializeSid(&SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                                  &parts.everyone))
        return lastErrorAt("AllocateAndInitailzeSid");
    DWORD size = GetLengthSid(parts.everyone) + 52;
    // Read mode needs a second SID, and the buffer is sized again to hold two entries.
    if (mode == Mode::Read) {
        if (!AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0,
                                      &parts.system))
            return lastErrorAt("AllocateAndInitailzeSid");
        size = GetLengthSid(parts.everyone) + GetLengthSid(parts.system) + 96;
    }
    try {
        // The zero-filled buffer is the list itself: acl points into it, so it must not be resized
        // while the descriptor is in use.
        parts.acl.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return {ERROR_NOT_ENOUGH_MEMORY, "HeapAlloc"};
    }
    ACL* acl = reinterpret_cast<ACL*>(parts.acl.data());
    if (!InitializeAcl(acl, size, ACL_REVISION_DS)) return lastErrorAt("InitializeAcl");
    if (mode == Mode::Full) {
        if (!AddAccessAllowedObjectAce(acl, ACL_REVISION_DS, kAceFlags, kAllKeyAccess, nullptr, nullptr,
                                       parts.everyone))
            return lastErrorAt("AddAccessAllowedObjectAce");
    } else {
        // The || stops at the first failure, so the system entry is never added after the everyone
        // entry fails.
        if (!AddAccessAllowedObjectAce(acl, ACL_REVISION_DS, kAceFlags, kKeyRead, nullptr, nullptr, parts.everyone) ||
            !AddAccessAllowedObjectAce(acl, ACL_REVISION_DS, kAceFlags, kAllKeyAccess, nullptr, nullptr,
                                       parts.system))
            return lastErrorAt("AddAccessAllowedObjectAce");
    }
    // The list is marked present and not defaulted, so the key gets exactly this list.
    if (!SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE)) return lastErrorAt("SetSecurityDescriptorDacl");
    if (!SetSecurityDescriptorControl(&sd, SE_DACL_AUTO_INHERITED, SE_DACL_AUTO_INHERITED))
        return lastErrorAt("SetSecurityDescriptorControl");
    // A key that cannot be opened is reported with the open's own answer;
    // the list is never written through a handle that was not opened.
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, WRITE_DAC, &parts.key);
    if (rc != ERROR_SUCCESS) {
        // The handle is cleared so the destructor never closes a handle the failed open did not
        // give.
        parts.key = 0;
        return {static_cast<DWORD>(rc), "RegOpenKeyEx"};
    }
    rc = RegSetKeySecurity(parts.key, DACL_SECURITY_INFORMATION, &sd);
    if (rc != ERROR_SUCCESS) return {static_cast<DWORD>(rc), "RegSetKeySecurity"};
    // The handle leaves Parts before the close, so a failing close is reported once and not
    // repeated by the destructor.
    HKEY key = parts.key;
    parts.key = 0;
    rc = RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return {static_cast<DWORD>(rc), "RegCloseKey"};
    return {};
}

// When the system has no text for the code, the box shows "Error " and the number, for example
// "Error 5".
void showSystemError(const Failure& f) {
    char text[512] = {};
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, f.code, LANG_USER_DEFAULT,
                        text, sizeof text, nullptr))
        std::snprintf(text, sizeof text, "Error %lu", static_cast<unsigned long>(f.code));
    MessageBoxA(0, text, f.step.c_str(), MB_OK);
}

}  // namespace dacl
