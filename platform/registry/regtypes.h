// Registry types and constants shared by the registry's callers: the
// predefined root keys, value types, access rights, creation options and
// dispositions, and the key access-list entry.
#pragma once

#include "platform/base/wintypes.h"

// The predefined root keys.
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;   // HKEY_LOCAL_MACHINE\SOFTWARE\Classes
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;

// Value types. REG_NONE, REG_SZ, REG_BINARY and REG_DWORD are declared once
// for the whole platform, beside the engine's printer-data call (which
// answers them too), so both headers can be included together.
#include "platform/engine/printer.h"
static_assert(REG_NONE == 0 && REG_SZ == 1 && REG_BINARY == 3 && REG_DWORD == 4);
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;

using REGSAM = DWORD;

// Standard and key-specific access rights.
constexpr DWORD DELETE = 0x00010000u;
constexpr DWORD READ_CONTROL = 0x00020000u;
constexpr DWORD WRITE_DAC = 0x00040000u;
constexpr DWORD WRITE_OWNER = 0x00080000u;
constexpr DWORD STANDARD_RIGHTS_REQUIRED = 0x000F0000u;
constexpr DWORD MAXIMUM_ALLOWED = 0x02000000u;
constexpr DWORD GENERIC_ALL = 0x10000000u;
constexpr DWORD GENERIC_EXECUTE = 0x20000000u;
// GENERIC_READ, GENERIC_WRITE (platform/files) and SYNCHRONIZE
// (platform/ipc) are declared by their own stand-ins; the registry maps
// them as the platform does.

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_EXECUTE = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Security information flags of RegSetKeySecurity / RegGetKeySecurity.
constexpr DWORD OWNER_SECURITY_INFORMATION = 0x1;
constexpr DWORD GROUP_SECURITY_INFORMATION = 0x2;
constexpr DWORD DACL_SECURITY_INFORMATION = 0x4;

// Access-control entry types and flags.
constexpr BYTE ACCESS_ALLOWED_ACE_TYPE = 0;
constexpr BYTE ACCESS_DENIED_ACE_TYPE = 1;
constexpr BYTE ACCESS_ALLOWED_OBJECT_ACE_TYPE = 5;
constexpr BYTE OBJECT_INHERIT_ACE = 0x01;
constexpr BYTE CONTAINER_INHERIT_ACE = 0x02;
constexpr BYTE NO_PROPAGATE_INHERIT_ACE = 0x04;
constexpr BYTE INHERIT_ONLY_ACE = 0x08;
constexpr BYTE INHERITED_ACE = 0x10;

// Well-known security identifiers, in their text form.
constexpr const char* SID_EVERYONE = "S-1-1-0";
constexpr const char* SID_LOCAL_SYSTEM = "S-1-5-18";
constexpr const char* SID_ADMINISTRATORS = "S-1-5-32-544";
constexpr const char* SID_USERS = "S-1-5-32-545";

// One entry of a key's access list, as the registry stores it: a fixed
// 64-byte record (type, flags, access mask, terminated SID text).
struct KeyAce {
    BYTE type;        // ACCESS_ALLOWED_ACE_TYPE / ACCESS_ALLOWED_OBJECT_ACE_TYPE / ACCESS_DENIED_ACE_TYPE
    BYTE flags;       // *_INHERIT_ACE, INHERITED_ACE
    WORD reserved;
    DWORD mask;       // access rights granted or denied
    char sid[56];     // "S-1-1-0", always terminated
};
static_assert(sizeof(KeyAce) == 64);
static_assert(offsetof(KeyAce, mask) == 4 && offsetof(KeyAce, sid) == 8);

#ifndef K3820_FILETIME_DEFINED
#define K3820_FILETIME_DEFINED
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);
#endif
