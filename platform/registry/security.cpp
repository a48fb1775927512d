// Security identifiers, access control lists and descriptors, and the
// translation of a descriptor's list into the key's access list.
#include "platform/registry/security.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/base/byteorder.h"
#include "platform/base/lasterror.h"

namespace {

// Bytes before the first sub-authority: revision, count and the 6-byte identifier authority.
constexpr size_t kSidHeader = 8;
constexpr BYTE kMaxSubAuthorities = 15;

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Size of a SID from its header, 0 when it is not one.
size_t sidSize(const BYTE* sid) {
    // A null pointer, another revision, or more than 15 sub-authorities gives 0. Otherwise the
    // size follows from the count alone, so the world SID with one sub-authority is 8 + 4 = 12
    // bytes.
    if (!sid || sid[0] != SID_REVISION || sid[1] > kMaxSubAuthorities) return 0;
    return kSidHeader + 4u * sid[1];
}

// The list's used bytes (header and entries), or 0 when the list is broken.
size_t usedBytes(const ACL* acl) {
    // Walks the entries by their own size fields, checking that each header and each whole entry
    // lies inside AclSize. A size below the 4-byte header is refused, so the walk cannot loop in
    // place. The result 0 marks a broken list.
    const BYTE* base = reinterpret_cast<const BYTE*>(acl);
    size_t size = getU16(base + 2), used = sizeof(ACL);
    WORD count = getU16(base + 4);
    for (WORD i = 0; i < count; ++i) {
        if (used + sizeof(ACE_HEADER) > size) return 0;
        WORD aceSize = getU16(base + used + 2);
        if (aceSize < sizeof(ACE_HEADER) || used + aceSize > size) return 0;
        used += aceSize;
    }
    return used;
}

// Shared by the three Add calls. It validates the SID, the revisions and the list, then writes the
// new entry right after the used bytes and raises the count, so entries keep the order they were
// added in.
BOOL appendAce(ACL* acl, DWORD revision, BYTE type, DWORD flags, DWORD mask, const void* objectType,
               const void* inheritedType, PSID sid) {
    if (!acl) return fail(ERROR_INVALID_ACL);
    BYTE* base = reinterpret_cast<BYTE*>(acl);
    size_t sidLen = sidSize(static_cast<const BYTE*>(sid));
    if (!sidLen) return fail(ERROR_INVALID_SID);
    if (revision != ACL_REVISION && revision != ACL_REVISION_DS) return fail(ERROR_UNKNOWN_REVISION);
    // Object entries need revision 4 both in the call and in the list header; a list made with
    // revision 2 refuses them.
    if (type == ACCESS_ALLOWED_OBJECT_ACE_TYPE && revision != ACL_REVISION_DS) return fail(ERROR_REVISION_MISMATCH);
    if (base[0] < revision && type == ACCESS_ALLOWED_OBJECT_ACE_TYPE) return fail(ERROR_REVISION_MISMATCH);
    size_t used = usedBytes(acl);
    if (!used) return fail(ERROR_INVALID_ACL);
    DWORD objectFlags = (objectType ? ACE_OBJECT_TYPE_PRESENT : 0) | (inheritedType ? ACE_INHERITED_OBJECT_TYPE_PRESENT : 0);
    // An allowed entry with a 12-byte SID takes 4 + 4 + 12 = 20 bytes. An object entry with both
    // GUIDs takes 4 + 4 + 4 + 16 + 16 + 12 = 56.
    size_t aceSize = sizeof(ACE_HEADER) + 4 + (type == ACCESS_ALLOWED_OBJECT_ACE_TYPE ? 4 : 0) +
                     (objectType ? 16 : 0) + (inheritedType ? 16 : 0) + sidLen;
    // Nothing is written unless the whole entry fits within AclSize, so the list is unchanged on
    // every failure.
    if (used + aceSize > getU16(base + 2)) return fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
    BYTE* p = base + used;
    p[0] = type;
    p[1] = static_cast<BYTE>(flags);
    putU16(p + 2, static_cast<WORD>(aceSize));
    putU32(p + 4, mask);
    size_t at = 8;
    if (type == ACCESS_ALLOWED_OBJECT_ACE_TYPE) {
        putU32(p + at, objectFlags);
        at += 4;
        if (objectType) std::memcpy(p + at, objectType, 16), at += 16;
        if (inheritedType) std::memcpy(p + at, inheritedType, 16), at += 16;
    }
    std::memcpy(p + at, sid, sidLen);
    putU16(base + 4, static_cast<WORD>(getU16(base + 4) + 1));
    return TRUE;
}

SECURITY_DESCRIPTOR* descriptorOf(PSECURITY_DESCRIPTOR d) { return static_cast<SECURITY_DESCRIPTOR*>(d); }

}  // namespace

// Zeroes every field, so a new descriptor has no owner, group, lists or control bits, then sets
// only the revision.
BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
    if (!descriptor) return fail(ERROR_INVALID_PARAMETER);
    if (revision != SECURITY_DESCRIPTOR_REVISION) return fail(ERROR_UNKNOWN_REVISION);
    *descriptorOf(descriptor) = SECURITY_DESCRIPTOR{};
    descriptorOf(descriptor)->Revision = static_cast<BYTE>(revision);
    return TRUE;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, ACL* dacl, BOOL daclDefaulted) {
    SECURITY_DESCRIPTOR* sd = descriptorOf(descriptor);
    if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION) return fail(ERROR_INVALID_SECURITY_DESCR);
    if (sd->Control & SE_SELF_RELATIVE) return fail(ERROR_INVALID_SECURITY_DESCR);
    // Both DACL bits are cleared first, so each call replaces the previous state. With daclPresent
    // false the defaulted flag is ignored. A present but null list stays null, which
    // RegSetKeySecurity treats as full access for everyone.
    sd->Control = static_cast<WORD>(sd->Control & ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    if (daclPresent) {
        sd->Control |= SE_DACL_PRESENT;
        if (daclDefaulted) sd->Control |= SE_DACL_DEFAULTED;
        sd->Dacl = dacl;
    } else {
        sd->Dacl = nullptr;
    }
    return TRUE;
}

BOOL SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor, SECURITY_DESCRIPTOR_CONTROL bitsOfInterest,
                                  SECURITY_DESCRIPTOR_CONTROL bitsToSet) {
    SECURITY_DESCRIPTOR* sd = descriptorOf(descriptor);
    if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION) return fail(ERROR_INVALID_SECURITY_DESCR);
    // Only these bits may be named, in either argument; any other bit fails the whole call with
    // the descriptor unchanged.
    constexpr WORD settable = SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED | 0x0200 |
                              0x0800 | 0x2000;
    if ((bitsOfInterest | bitsToSet) & ~settable) return fail(ERROR_INVALID_PARAMETER);
    // Bits outside bitsOfInterest keep their old value, and bitsToSet counts only where it is
    // named there. With interest SE_DACL_PROTECTED and bitsToSet 0, the protected bit is cleared.
    sd->Control = static_cast<WORD>((sd->Control & ~bitsOfInterest) | (bitsToSet & bitsOfInterest));
    return TRUE;
}

BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD s0, DWORD s1, DWORD s2,
                              DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid) {
    if (!authority || !sid || count == 0 || count > 8) return fail(ERROR_INVALID_PARAMETER);
    // Allocated with new[], so it is released by FreeSid.
    BYTE* p = new (std::nothrow) BYTE[kSidHeader + 4u * count];
    if (!p) return fail(ERROR_NOT_ENOUGH_MEMORY);
    p[0] = SID_REVISION;
    p[1] = count;
    std::memcpy(p + 2, authority->Value, 6);
    const DWORD subs[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    for (BYTE i = 0; i < count; ++i) putU32(p + kSidHeader + 4u * i, subs[i]);
    *sid = p;
    return TRUE;
}

PSID FreeSid(PSID sid) {
    delete[] static_cast<BYTE*>(sid);
    return nullptr;
}

DWORD GetLengthSid(PSID sid) { return static_cast<DWORD>(sidSize(static_cast<const BYTE*>(sid))); }
BOOL IsValidSid(PSID sid) { return sidSize(static_cast<const BYTE*>(sid)) != 0; }

BOOL InitializeAcl(ACL* acl, DWORD size, DWORD revision) {
    // The size must hold at least the 8-byte header and fit a WORD once rounded.
    if (!acl || size < sizeof(ACL) || size > 0xFFFC) return fail(ERROR_INSUFFICIENT_BUFFER);
    if (revision != ACL_REVISION && revision != ACL_REVISION_DS) return fail(ERROR_UNKNOWN_REVISION);
    BYTE* p = reinterpret_cast<BYTE*>(acl);
    std::memset(p, 0, sizeof(ACL));
    p[0] = static_cast<BYTE>(revision);
    // AclSize is rounded down to a multiple of 4, so a 30-byte buffer gives a 28-byte list; the
    // count starts at 0 from the memset.
    putU16(p + 2, static_cast<WORD>(size & ~3u));
    return TRUE;
}

BOOL AddAccessAllowedAce(ACL* acl, DWORD revision, DWORD mask, PSID sid) {
    return appendAce(acl, revision, ACCESS_ALLOWED_ACE_TYPE, 0, mask, nullptr, nullptr, sid);
}
BOOL AddAccessAllowedAceEx(ACL* acl, DWORD revision, DWORD flags, DWORD mask, PSID sid) {
    return appendAce(acl, revision, ACCESS_ALLOWED_ACE_TYPE, flags, mask, nullptr, nullptr, sid);
}
BOOL AddAccessAllowedObjectAce(ACL* acl, DWORD revision, DWORD flags, DWORD mask, const void* objectType,
                               const void* inheritedObjectType, PSID sid) {
    return appendAce(acl, revision, ACCESS_ALLOWED_OBJECT_ACE_TYPE, flags, mask, objectType, inheritedObjectType,
                     sid);
}

BOOL GetAce(ACL* acl, DWORD index, void** ace) {
    // The list is validated first, so the walk below can rely on each entry's size field to stay
    // inside it.
    if (!acl || !ace || !usedBytes(acl)) return fail(ERROR_INVALID_PARAMETER);
    BYTE* base = reinterpret_cast<BYTE*>(acl);
    if (index >= getU16(base + 4)) return fail(ERROR_INVALID_PARAMETER);
    size_t at = sizeof(ACL);
    for (DWORD i = 0; i < index; ++i) at += getU16(base + at + 2);
    *ace = base + at;
    return TRUE;
}

namespace registry {

// Renders the 48-bit big-endian authority in decimal, then each sub-authority, so the world SID
// becomes S-1-1-0; the leading 1 is fixed because sidSize accepts no other revision.
std::string sidText(PSID sid) {
    const BYTE* p = static_cast<const BYTE*>(sid);
    if (!sidSize(p)) return "";
    uint64_t authority = 0;
    for (int i = 0; i < 6; ++i) authority = authority << 8 | p[2 + i];
    std::string text = "S-1-";
    text += std::to_string(authority);
    for (BYTE i = 0; i < p[1]; ++i) {
        text += '-';
        text += std::to_string(getU32(p + kSidHeader + 4u * i));
    }
    return text;
}

}  // namespace registry

// Only the discretionary list is translated. Each allowed, denied or allowed-object entry becomes
// one KeyAce with its type, flags and mask kept and its SID turned into text. Other kinds are
// dropped, and the result replaces the key's list in one RegSetKeyAcl call.
LONG RegSetKeySecurity(HKEY key, SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor) {
    SECURITY_DESCRIPTOR* sd = descriptorOf(descriptor);
    if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if (!(information & DACL_SECURITY_INFORMATION)) return static_cast<LONG>(ERROR_SUCCESS);
    std::vector<KeyAce> entries;
    if (!(sd->Control & SE_DACL_PRESENT) || !sd->Dacl) {
        // No list at all: nothing is checked, everyone may do everything.
        entries.push_back(registry::makeAce(ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS,
                                            SID_EVERYONE));
    } else {
        const BYTE* base = reinterpret_cast<const BYTE*>(sd->Dacl);
        size_t used = usedBytes(sd->Dacl);
        if (!used) return static_cast<LONG>(ERROR_INVALID_ACL);
        size_t at = sizeof(ACL);
        // usedBytes has already checked every entry's size, so this walk stays inside the list;
        // the SID inside each entry still needs its own checks.
        for (WORD i = 0, n = getU16(base + 4); i < n; ++i) {
            const BYTE* ace = base + at;
            WORD aceSize = getU16(ace + 2);
            size_t sidAt = 8;
            if (ace[0] == ACCESS_ALLOWED_OBJECT_ACE_TYPE) {
                // An object entry needs its 4-byte flags word before the SID offset is known. The
                // SID follows 16 bytes for each GUID the flags mark present, at offset 12, 28 or
                // 44.
                if (aceSize < 12) return static_cast<LONG>(ERROR_INVALID_ACL);
                DWORD of = getU32(ace + 8);
                sidAt = 12 + ((of & ACE_OBJECT_TYPE_PRESENT) ? 16 : 0) +
                        ((of & ACE_INHERITED_OBJECT_TYPE_PRESENT) ? 16 : 0);
            } else if (ace[0] != ACCESS_ALLOWED_ACE_TYPE && ace[0] != ACCESS_DENIED_ACE_TYPE) {
                at += aceSize;
                continue;  // entry kinds the registry does not keep
            }
            if (sidAt + kSidHeader > aceSize) return static_cast<LONG>(ERROR_INVALID_ACL);
            size_t sl = sidSize(ace + sidAt);
            if (!sl || sidAt + sl > aceSize) return static_cast<LONG>(ERROR_INVALID_SID);
            std::vector<BYTE> sid(ace + sidAt, ace + sidAt + sl);
            std::string text = registry::sidText(sid.data());
            // Any failure above returns before RegSetKeyAcl is called, so a bad list leaves the
            // key's own list as it was.
            entries.push_back(registry::makeAce(ace[0], ace[1], getU32(ace + 4), text.c_str()));
            at += aceSize;
        }
        if (entries.empty()) {
            // An empty list grants nothing; the key keeps a list of its own
            // that no one matches.
            entries.push_back(registry::makeAce(ACCESS_DENIED_ACE_TYPE, 0, 0, "S-1-0-0"));
        }
    }
    return RegSetKeyAcl(key, entries.data(), static_cast<DWORD>(entries.size()));
}
