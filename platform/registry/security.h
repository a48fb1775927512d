// Security descriptors for registry keys: security identifiers, access
// control lists and absolute descriptors in the platform's byte layout,
// and RegSetKeySecurity / RegGetKeySecurity, which translate a
// descriptor's discretionary list to and from the key's access list
// (KeyAce records, see registry.h).
//
// A SID is 8 bytes (revision 1, sub-authority count, 6-byte big-endian
// identifier authority) followed by its 32-bit little-endian
// sub-authorities. An ACL is an 8-byte header (revision, size, entry
// count) followed by entries that each begin with a 4-byte header (type,
// flags, size). Only the security information DACL_SECURITY_INFORMATION
// is kept by the registry.
#pragma once

#include <cstddef>

#include "platform/registry/registry.h"

using PSID = void*;

struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
};
static_assert(sizeof(SID_IDENTIFIER_AUTHORITY) == 6);

constexpr SID_IDENTIFIER_AUTHORITY SECURITY_WORLD_SID_AUTHORITY = {{0, 0, 0, 0, 0, 1}};
constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NT_AUTHORITY = {{0, 0, 0, 0, 0, 5}};
constexpr DWORD SECURITY_WORLD_RID = 0;
constexpr DWORD SECURITY_LOCAL_SYSTEM_RID = 18;
constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;
constexpr BYTE SID_REVISION = 1;

struct ACL {
    BYTE AclRevision;
    BYTE Sbz1;
    WORD AclSize;
    WORD AceCount;
    WORD Sbz2;
};
static_assert(sizeof(ACL) == 8);
static_assert(offsetof(ACL, AclSize) == 2 && offsetof(ACL, AceCount) == 4);

struct ACE_HEADER {
    BYTE AceType;
    BYTE AceFlags;
    WORD AceSize;
};
static_assert(sizeof(ACE_HEADER) == 4);

constexpr DWORD ACL_REVISION = 2;
constexpr DWORD ACL_REVISION_DS = 4;
constexpr DWORD ACE_OBJECT_TYPE_PRESENT = 0x1;
constexpr DWORD ACE_INHERITED_OBJECT_TYPE_PRESENT = 0x2;

using SECURITY_DESCRIPTOR_CONTROL = WORD;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_OWNER_DEFAULTED = 0x0001;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_GROUP_DEFAULTED = 0x0002;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_PRESENT = 0x0004;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_DEFAULTED = 0x0008;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_AUTO_INHERIT_REQ = 0x0100;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_AUTO_INHERITED = 0x0400;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_PROTECTED = 0x1000;
constexpr SECURITY_DESCRIPTOR_CONTROL SE_SELF_RELATIVE = 0x8000;
constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;

// The absolute form: its parts are pointers into the caller's memory, so it
// is never stored or sent as it is.
struct SECURITY_DESCRIPTOR {
    BYTE Revision;
    BYTE Sbz1;
    SECURITY_DESCRIPTOR_CONTROL Control;
    PSID Owner;
    PSID Group;
    ACL* Sacl;
    ACL* Dacl;
};
using PSECURITY_DESCRIPTOR = void*;
using SECURITY_INFORMATION = DWORD;

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, ACL* dacl, BOOL daclDefaulted);
BOOL SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor, SECURITY_DESCRIPTOR_CONTROL bitsOfInterest,
                                  SECURITY_DESCRIPTOR_CONTROL bitsToSet);

// Allocates a SID of count (1..8) sub-authorities; FreeSid releases it.
BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD s0, DWORD s1, DWORD s2,
                              DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid);
PSID FreeSid(PSID sid);
DWORD GetLengthSid(PSID sid);
BOOL IsValidSid(PSID sid);

// An empty list of `size` bytes (revision 2 or 4); entries are appended
// while they fit (else ERROR_ALLOTTED_SPACE_EXCEEDED).
BOOL InitializeAcl(ACL* acl, DWORD size, DWORD revision);
BOOL AddAccessAllowedAce(ACL* acl, DWORD revision, DWORD mask, PSID sid);
BOOL AddAccessAllowedAceEx(ACL* acl, DWORD revision, DWORD flags, DWORD mask, PSID sid);
// Object entries need revision 4; the two GUIDs may be null.
BOOL AddAccessAllowedObjectAce(ACL* acl, DWORD revision, DWORD flags, DWORD mask, const void* objectType,
                               const void* inheritedObjectType, PSID sid);
BOOL GetAce(ACL* acl, DWORD index, void** ace);

// DACL_SECURITY_INFORMATION only: the key's own access list becomes the
// descriptor's list (a descriptor without one, or with a null list, gives
// everyone full access). The handle needs WRITE_DAC. Answers the error code.
LONG RegSetKeySecurity(HKEY key, SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor);

constexpr DWORD ERROR_INVALID_SID = 1337;
constexpr DWORD ERROR_INVALID_ACL = 1336;
constexpr DWORD ERROR_INVALID_SECURITY_DESCR = 1338;
constexpr DWORD ERROR_ALLOTTED_SPACE_EXCEEDED = 1344;
constexpr DWORD ERROR_REVISION_MISMATCH = 1306;
constexpr DWORD ERROR_UNKNOWN_REVISION = 1305;

namespace registry {
// "S-1-1-0" for a valid SID, "" otherwise.
std::string sidText(PSID sid);
}  // namespace registry
