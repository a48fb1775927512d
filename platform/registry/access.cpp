// Key access lists: stored as 64-byte records, inherited from the nearest
// ancestor with a list of its own, checked against the machine's user.
#include <algorithm>
#include <cstring>

#include "platform/base/byteorder.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/registry/registry.h"
#include "platform/registry/store.h"

namespace registry {

// A null sid is stored as an empty string.
KeyAce makeAce(BYTE type, BYTE flags, DWORD mask, const char* sid) {
    KeyAce a{};
    a.type = type;
    a.flags = flags;
    a.mask = mask;
    strCopyBounded(a.sid, sizeof a.sid, sid ? sid : "");
    return a;
}

namespace {
// Depth of SystemAccess scopes on this thread. While it is positive, the thread holds every
// built-in SID.
thread_local int t_systemAccess = 0;
}

// Scopes nest: each constructor adds one and each destructor takes one away, so system access
// lasts until the outermost scope ends.
SystemAccess::SystemAccess() { ++t_systemAccess; }
SystemAccess::~SystemAccess() { --t_systemAccess; }
// Saves the depth and drops it to zero, so code inside a system scope runs with the configured
// user's rights until this scope restores the depth.
CallerAccess::CallerAccess() : saved_(t_systemAccess) { t_systemAccess = 0; }
CallerAccess::~CallerAccess() { t_systemAccess = saved_; }

bool currentUserIsAdministrator() {
    for (const std::string& s : currentUserSids())
        if (s == SID_ADMINISTRATORS || s == SID_LOCAL_SYSTEM) return true;
    return false;
}

std::vector<std::string> currentUserSids() {
    // Inside a system scope the caller has Everyone, LocalSystem and Administrators.
    if (t_systemAccess > 0) return {SID_EVERYONE, SID_LOCAL_SYSTEM, SID_ADMINISTRATORS};
    // The User setting defaults to Administrator and is compared case-insensitively; any other
    // name gets only Everyone and Users. Administrator lacks LocalSystem but still passes
    // currentUserIsAdministrator through Administrators.
    std::string user = machine::setting("User", "Administrator");
    if (strEqualNoCase(user, "SYSTEM")) return {SID_EVERYONE, SID_LOCAL_SYSTEM, SID_ADMINISTRATORS};
    if (strEqualNoCase(user, "Administrator")) return {SID_EVERYONE, SID_USERS, SID_ADMINISTRATORS};
    return {SID_EVERYONE, SID_USERS};
}

}  // namespace registry

namespace registry::detail {

namespace {

constexpr size_t kAceSize = sizeof(KeyAce);
constexpr DWORD kGenericRead = 0x80000000u;
constexpr DWORD kGenericWrite = 0x40000000u;
constexpr DWORD kSynchronize = 0x00100000u;

// Used when no key up to the hive root has a list of its own. A root with id kRootMachine gives
// read to everyone and full access to administrators and the system; any other root gives everyone
// full access.
std::vector<KeyAce> hiveDefault(int64_t root) {
    if (root == kRootMachine)
        return {makeAce(ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, KEY_READ, SID_EVERYONE),
                makeAce(ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, SID_ADMINISTRATORS),
                makeAce(ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, SID_LOCAL_SYSTEM)};
    return {makeAce(ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, SID_EVERYONE)};
}

// Generic bits are replaced by their key-right groups and specific bits pass through unchanged.
// Example: GENERIC_READ plus a specific right gives KEY_READ plus that right. The mapping is
// applied both to requests and to entry masks.
DWORD mapGeneric(DWORD mask) {
    DWORD m = mask & ~(GENERIC_ALL | kGenericRead | kGenericWrite | GENERIC_EXECUTE);
    if (mask & GENERIC_ALL) m |= KEY_ALL_ACCESS;
    if (mask & kGenericRead) m |= KEY_READ;
    if (mask & kGenericWrite) m |= KEY_WRITE;
    if (mask & GENERIC_EXECUTE) m |= KEY_EXECUTE;
    return m;
}

}  // namespace

// On the 9x platform no key has security, and every check grants what was asked.
bool securityChecked() { return machine::platform() != machine::Platform::Windows9x; }

std::vector<BYTE> encodeAcl(const KeyAce* entries, size_t count) {
    // Record layout: byte 0 is the type, byte 1 the flags, bytes 2 to 3 are zero, bytes 4 to 7 the
    // mask, and the sid starts at byte 8. The last byte is forced to zero.
    std::vector<BYTE> out(count * kAceSize, 0);
    for (size_t i = 0; i < count; ++i) {
        BYTE* p = out.data() + i * kAceSize;
        p[0] = entries[i].type;
        p[1] = entries[i].flags;
        putU32(p + 4, entries[i].mask);
        std::memcpy(p + 8, entries[i].sid, sizeof entries[i].sid);
        p[kAceSize - 1] = 0;
    }
    return out;
}

std::vector<KeyAce> decodeAcl(const std::vector<BYTE>& blob) {
    std::vector<KeyAce> out;
    // A trailing piece shorter than one record is ignored, and each sid is re-terminated so it is
    // always a terminated string.
    for (size_t off = 0; off + kAceSize <= blob.size(); off += kAceSize) {
        const BYTE* p = blob.data() + off;
        KeyAce a{};
        a.type = p[0];
        a.flags = p[1];
        a.mask = getU32(p + 4);
        std::memcpy(a.sid, p + 8, sizeof a.sid);
        a.sid[sizeof a.sid - 1] = 0;
        out.push_back(a);
    }
    return out;
}

std::vector<KeyAce> effectiveAcl(int64_t id) {
    int64_t cur = id;
    int64_t root = id;
    // Walks from the key toward its hive root, and the first key whose acl column is not NULL
    // decides. The guard stops a parent chain that loops.
    for (int guard = 0; cur != 0 && guard < 100000; ++guard) {
        Stmt s(db(), "SELECT parent, acl FROM keys WHERE id = ?");
        s.bind(1, cur);
        if (!s.step()) break;
        if (!s.isNull(1)) {
            std::vector<KeyAce> all = decodeAcl(s.blob(1));
            std::vector<KeyAce> out;
            for (KeyAce a : all) {
                // On the key itself every entry applies except inherit-only ones. From an ancestor
                // only container-inherit entries pass, marked inherited and no longer
                // inherit-only. An ancestor whose list has none of these gives an empty result.
                if (cur == id) {
                    if (!(a.flags & INHERIT_ONLY_ACE)) out.push_back(a);
                } else if (a.flags & CONTAINER_INHERIT_ACE) {
                    a.flags = static_cast<BYTE>((a.flags & ~INHERIT_ONLY_ACE) | INHERITED_ACE);
                    out.push_back(a);
                }
            }
            return out;
        }
        // root ends as the last key reached: the one whose parent is 0, or the last one found
        // before a missing row.
        root = cur;
        cur = s.integer(0);
    }
    std::vector<KeyAce> def = hiveDefault(root);
    // Defaults count as inherited on every key except the root itself.
    if (id != root)
        for (KeyAce& a : def) a.flags |= INHERITED_ACE;
    return def;
}

LONG checkAccess(int64_t id, REGSAM requested, REGSAM* granted) {
    // Generic rights are mapped first, and the WOW64 view bits and synchronize are never checked.
    REGSAM want = mapGeneric(requested) & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY | kSynchronize);
    bool maximum = (want & MAXIMUM_ALLOWED) != 0;
    want &= ~MAXIMUM_ALLOWED;
    // On 9x no list is read: MAXIMUM_ALLOWED gives KEY_ALL_ACCESS and KEY_READ gives KEY_READ.
    if (!securityChecked()) {
        *granted = maximum ? KEY_ALL_ACCESS : want;
        return ERROR_SUCCESS;
    }
    std::vector<std::string> sids = currentUserSids();
    // Entry order does not matter, because every matching allow and deny is gathered and denies
    // win. Entries of other types are ignored.
    DWORD allowed = 0, denied = 0;
    for (const KeyAce& a : effectiveAcl(id)) {
        if (std::find(sids.begin(), sids.end(), std::string(a.sid)) == sids.end()) continue;
        if (a.type == ACCESS_DENIED_ACE_TYPE)
            denied |= mapGeneric(a.mask);
        else if (a.type == ACCESS_ALLOWED_ACE_TYPE || a.type == ACCESS_ALLOWED_OBJECT_ACE_TYPE)
            allowed |= mapGeneric(a.mask);
    }
    DWORD have = allowed & ~denied;
    // Example: a plain user under the machine-hive default holds KEY_READ through Everyone, so
    // KEY_READ succeeds and KEY_ALL_ACCESS fails with nothing granted. MAXIMUM_ALLOWED grants
    // whatever is held, unless nothing is.
    if (want & ~have) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    if (maximum && have == 0) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    *granted = maximum ? have : want;
    return ERROR_SUCCESS;
}

}  // namespace registry::detail

using namespace registry::detail;

LONG RegSetKeyAcl(HKEY hKey, const KeyAce* entries, DWORD count) {
    std::lock_guard<std::recursive_mutex> g(lock());
    KeyRef k;
    LONG rc = resolve(hKey, &k);
    if (rc != ERROR_SUCCESS) return rc;
    // Except on 9x, WRITE_DAC must have been granted when the handle was opened. The global
    // recursive lock is held for the whole call.
    if (securityChecked() && !(k.granted & WRITE_DAC)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    if (count > 0 && !entries) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    WriteScope w;
    if (!w.ok()) return w.error();
    Stmt s(db(), "UPDATE keys SET acl = ? WHERE id = ?");
    // An empty list stores NULL rather than an empty blob. An empty blob would be a list of the
    // key's own with no entries, which grants nothing.
    if (count == 0) {
        s.bind(2, k.id);  // parameter 1 stays NULL: the key inherits again
    } else {
        std::vector<BYTE> blob = encodeAcl(entries, count);
        s.bindBlob(1, blob.data(), blob.size()).bind(2, k.id);
    }
    s.step();
    if (s.failed() || !w.commit()) return static_cast<LONG>(ERROR_CANTWRITE);
    return ERROR_SUCCESS;
}

LONG RegGetKeyAcl(HKEY hKey, KeyAce* entries, DWORD* count) {
    std::lock_guard<std::recursive_mutex> g(lock());
    if (!count) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    KeyRef k;
    LONG rc = resolve(hKey, &k);
    if (rc != ERROR_SUCCESS) return rc;
    // Returns the effective list, inherited entries included, not only the key's own entries.
    if (securityChecked() && !(k.granted & READ_CONTROL)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    std::vector<KeyAce> acl = effectiveAcl(k.id);
    DWORD room = *count;
    *count = static_cast<DWORD>(acl.size());
    if (!entries || room < acl.size()) return static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER);
    std::copy(acl.begin(), acl.end(), entries);
    return ERROR_SUCCESS;
}

namespace registry {
// Asks for the count first and then fetches. Any failure, including missing READ_CONTROL, gives an
// empty list.
std::vector<KeyAce> keyAcl(HKEY key) {
    DWORD n = 0;
    RegGetKeyAcl(key, nullptr, &n);
    std::vector<KeyAce> out(n);
    if (n == 0 || RegGetKeyAcl(key, out.data(), &n) != ERROR_SUCCESS) return {};
    out.resize(n);
    return out;
}
}  // namespace registry
