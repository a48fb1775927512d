/*
 * Answers configuration-manager calls from the registry's Enum tree. allIds walks three levels of
 * subkeys to build "<enumerator>\<device>\<instance>" IDs, joinedList packs them into a list that
 * ends with a double terminator, and CM_Locate_DevNodeA turns a matching ID into a handle. Handles
 * come from g_nodes, a process-wide table guarded by g_nodeLock, where handle n names g_nodes[n -
 * 1], so zero is never a valid handle. Entries are only ever appended, so CM_Get_Device_IDA and
 * CM_Uninstall_DevNode accept exactly the handles the locate call has already handed out.
 */
#include "platform/devices/devnodes.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/registry/registry.h"

namespace {

constexpr const char* kEnum = "SYSTEM\\CurrentControlSet\\Enum";
constexpr const char* kClasses = "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses";

std::mutex g_nodeLock;
std::vector<std::string> g_nodes;  // DEVINST n is g_nodes[n - 1]

std::vector<std::string> subkeys(const std::string& path) { return registry::subkeyNames(HKEY_LOCAL_MACHINE, path); }

// Lists only keys exactly three levels below Enum, e.g. Enum\USB\VID_1234&PID_5678\7 gives
// "USB\VID_1234&PID_5678\7"; each ID is walked again on every call, so it reflects the registry as
// it is now.
std::vector<std::string> allIds() {
    std::vector<std::string> ids;
    const std::string root = kEnum;
    for (const auto& e : subkeys(root))
        for (const auto& d : subkeys(root + "\\" + e))
            for (const auto& i : subkeys(root + "\\" + e + "\\" + d)) ids.push_back(e + "\\" + d + "\\" + i);
    return ids;
}

// A missing key, a value of another type, a value larger than a DWORD or a zero value all read as
// not attached.
bool attached(const std::string& id) {
    HKEY key = 0;
    std::string path = std::string(kEnum) + "\\" + id + "\\Control";
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD ref = 0, size = sizeof ref, type = 0;
    bool on = RegQueryValueExA(key, "DeviceReference", nullptr, &type, reinterpret_cast<BYTE*>(&ref), &size) ==
                  ERROR_SUCCESS &&
              type == REG_DWORD && ref != 0;
    RegCloseKey(key);
    return on;
}

// The lookup ignores case, so "usb\a\1" and "USB\A\1" share one handle, spelled as first seen; a
// new ID gets the next number, e.g. the third distinct ID gets 3.
DEVINST handleFor(const std::string& id) {
    std::lock_guard<std::mutex> hold(g_nodeLock);
    for (size_t i = 0; i < g_nodes.size(); ++i)
        if (strEqualNoCase(g_nodes[i], id)) return static_cast<DEVINST>(i + 1);
    g_nodes.push_back(id);
    return static_cast<DEVINST>(g_nodes.size());
}

bool idOf(DEVINST node, std::string* id) {
    std::lock_guard<std::mutex> hold(g_nodeLock);
    // Handle 0 and numbers past the table, such as one made up by the caller, are refused here and
    // give CR_INVALID_DEVNODE.
    if (node == 0 || node > g_nodes.size()) return false;
    *id = g_nodes[node - 1];
    return true;
}

// IDs "A\b\1" and "C\d\2" give "A\b\1\0C\d\2\0\0"; with no IDs the list is one terminator, size 1.
std::string joinedList() {
    std::string list;
    for (const auto& id : allIds()) {
        list += id;
        list.push_back('\0');
    }
    list.push_back('\0');
    return list;
}

}  // namespace

CONFIGRET CM_Get_Device_ID_List_SizeA(ULONG* length, const char*, ULONG flags) {
    if (!length) return CR_INVALID_POINTER;
    if (flags != CM_GETIDLIST_FILTER_NONE) return CR_INVALID_FLAG;
    *length = static_cast<ULONG>(joinedList().size());
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_ID_ListA(const char*, char* buffer, ULONG length, ULONG flags) {
    if (!buffer || length == 0) return CR_INVALID_POINTER;
    if (flags != CM_GETIDLIST_FILTER_NONE) return CR_INVALID_FLAG;
    std::string list = joinedList();
    // Nothing is copied unless the whole list fits.
    if (list.size() > length) return CR_BUFFER_SMALL;
    std::memcpy(buffer, list.data(), list.size());
    return CR_SUCCESS;
}

CONFIGRET CM_Locate_DevNodeA(DEVINST* node, const char* deviceId, ULONG flags) {
    if (!node) return CR_INVALID_POINTER;
    *node = 0;
    if (flags & ~CM_LOCATE_DEVNODE_PHANTOM) return CR_INVALID_FLAG;
    if (!deviceId || !*deviceId) return CR_NO_SUCH_DEVNODE;
    for (const auto& id : allIds()) {
        if (!strEqualNoCase(id, deviceId)) continue;
        // A match that is not attached ends the search at once, without looking for another
        // spelling.
        if (!(flags & CM_LOCATE_DEVNODE_PHANTOM) && !attached(id)) return CR_NO_SUCH_DEVNODE;
        *node = handleFor(id);
        return CR_SUCCESS;
    }
    return CR_NO_SUCH_DEVNODE;
}

CONFIGRET CM_Get_Device_IDA(DEVINST node, char* buffer, ULONG length, ULONG) {
    std::string id;
    if (!idOf(node, &id)) return CR_INVALID_DEVNODE;
    if (!buffer) return CR_INVALID_POINTER;
    // The length must count the terminator: a 10-character ID needs length 11.
    if (id.size() + 1 > length) return CR_BUFFER_SMALL;
    std::memcpy(buffer, id.c_str(), id.size() + 1);
    return CR_SUCCESS;
}

CONFIGRET CM_Uninstall_DevNode(DEVINST node, ULONG) {
    std::string id;
    if (!idOf(node, &id)) return CR_INVALID_DEVNODE;
    const std::string path = std::string(kEnum) + "\\" + id;
    HKEY probe = 0;
    // Opening first tells an access denial apart from a missing key before anything is deleted.
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &probe);
    if (rc != ERROR_SUCCESS) return rc == LONG(ERROR_ACCESS_DENIED) ? CR_ACCESS_DENIED : CR_NO_SUCH_DEVNODE;
    RegCloseKey(probe);
    rc = SHDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
    if (rc != ERROR_SUCCESS) return rc == LONG(ERROR_ACCESS_DENIED) ? CR_ACCESS_DENIED : CR_REGISTRY_ERROR;
    // The node's interfaces go with it.
    const std::string classes = kClasses;
    // Interface keys that cannot be opened or lack DeviceInstance are left in place.
    for (const auto& cls : subkeys(classes))
        for (const auto& iface : subkeys(classes + "\\" + cls)) {
            std::string ifPath = classes + "\\" + cls + "\\" + iface;
            HKEY k = 0;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ifPath.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) continue;
            char owner[512] = {};
            // One byte is held back so the buffer stays terminated even when the stored value is
            // not.
            DWORD size = sizeof owner - 1, type = 0;
            bool mine = RegQueryValueExA(k, "DeviceInstance", nullptr, &type, reinterpret_cast<BYTE*>(owner), &size) ==
                            ERROR_SUCCESS &&
                        strEqualNoCase(std::string(owner), id);
            RegCloseKey(k);
            // A failed interface delete is ignored. The handle stays in the table, so later calls
            // with it pass idOf and then fail on the registry.
            if (mine) SHDeleteKeyA(HKEY_LOCAL_MACHINE, ifPath.c_str());
        }
    return CR_SUCCESS;
}
