/*
 * Keeps device information sets in g_sets, a process-wide map from handle to InfoSet guarded by
 * g_setLock. SetupDiGetClassDevsA fills a set with the backend's interface paths for the two known
 * interface classes and returns a new handle. The enumeration and detail calls then read a copy of
 * that set by handle, until SetupDiDestroyDeviceInfoList erases it. Each path serves both as a
 * device and as that device's only interface: device i gets DevInst kDevInstBase + i, and
 * interface data carry i in Reserved, which the detail call uses to find the path.
 */
#include "platform/devices/setupapi.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/wstr.h"
#include "platform/devices/backend.h"
#include "platform/devices/paths.h"

std::string guidToString(const GUID& g) {
    char buf[40];
    // Writes fixed-width lower-case hex, 38 characters; Data4[2..7] are written one byte at a time
    // in array order.
    std::snprintf(buf, sizeof buf, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", unsigned(g.Data1),
                  unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

bool guidFromString(const std::string& text, GUID* out) {
    // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    // Reads n hex digits starting at 'at', in either case, most significant first.
    auto hex = [&](size_t at, size_t n, uint64_t* v) {
        *v = 0;
        for (size_t i = 0; i < n; ++i) {
            char c = text[at + i];
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                     : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            *v = *v << 4 | uint64_t(d);
        }
        return true;
    };
    // The hyphens must sit at 9, 14, 19 and 24, the braced 8-4-4-4-12 layout.
    if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return false;
    uint64_t a, b, c, d, e;
    if (!hex(1, 8, &a) || !hex(10, 4, &b) || !hex(15, 4, &c) || !hex(20, 4, &d) || !hex(25, 12, &e)) return false;
    GUID g{DWORD(a), WORD(b), WORD(c), {}};
    // This mirrors guidToString, so text round-trips: "-901f-00c04fb951ed}" gives Data4 0x90 0x1F
    // 0x00 0xC0 0x4F 0xB9 0x51 0xED.
    g.Data4[0] = BYTE(d >> 8);
    g.Data4[1] = BYTE(d);
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = BYTE(e >> (8 * (5 - i)));
    *out = g;
    return true;
}

namespace {

// The device setup class of USB devices.
constexpr GUID kUsbSetupClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

struct InfoSet {
    GUID interfaceClass{};
    // Stays empty unless the class is a known interface class and a backend is attached.
    std::vector<std::string> paths;  // one device per interface
};

std::mutex g_setLock;
std::map<HDEVINFO, InfoSet> g_sets;
// Each new set takes the next handle, four apart; handles are not handed out twice.
HDEVINFO g_nextSet = 0x60000000u;

// Copies the set under the lock, so callers work without holding it and a concurrent destroy
// cannot change the set under them.
bool findSet(HDEVINFO h, InfoSet* copy) {
    std::lock_guard<std::mutex> hold(g_setLock);
    auto it = g_sets.find(h);
    if (it == g_sets.end()) return false;
    *copy = it->second;
    return true;
}

constexpr DWORD kDevInstBase = 0x1000;

}  // namespace

HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, const char*, HWND, DWORD flags) {
    // A null class is allowed only with DIGCF_ALLCLASSES, and such a set holds no devices.
    if (!classGuid && !(flags & DIGCF_ALLCLASSES)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    InfoSet set;
    if (classGuid) set.interfaceClass = *classGuid;
    // Only interface lists exist on this machine: the USB printer classes.
    if ((flags & DIGCF_DEVICEINTERFACE) && classGuid) {
        devices::PortKind kind{};
        bool known = true;
        if (*classGuid == GUID_DEVINTERFACE_USBPRINT)
            kind = devices::PortKind::Usb;
        else if (*classGuid == GUID_MAKER_USB_INTERFACE)
            kind = devices::PortKind::UsbMaker;
        else
            known = false;
        auto backend = devices::currentBackend();
        if (known && backend) set.paths = backend->interfaces(kind);
    }
    std::lock_guard<std::mutex> hold(g_setLock);
    HDEVINFO h = g_nextSet;
    g_nextSet += 4;
    g_sets.emplace(h, std::move(set));
    // Success clears the last error.
    SetLastError(ERROR_SUCCESS);
    return h;
}

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const WCHAR* enumerator, HWND parent, DWORD flags) {
    std::string e = enumerator ? toUtf8(enumerator) : std::string();
    // A null enumerator stays null rather than becoming "".
    return SetupDiGetClassDevsA(classGuid, enumerator ? e.c_str() : nullptr, parent, flags);
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO h, DWORD index, SP_DEVINFO_DATA* info) {
    InfoSet set;
    if (!findSet(h, &set)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!info || info->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // ERROR_NO_MORE_ITEMS ends a caller's loop over index 0, 1, 2 and so on.
    if (index >= set.paths.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    info->ClassGuid = kUsbSetupClass;
    info->DevInst = kDevInstBase + index;
    info->Reserved = index;
    return TRUE;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO h, SP_DEVINFO_DATA* info, const GUID* interfaceGuid, DWORD index,
                                 SP_DEVICE_INTERFACE_DATA* data) {
    InfoSet set;
    if (!findSet(h, &set)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
        (info && info->cbSize != sizeof(SP_DEVINFO_DATA))) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (!interfaceGuid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD member;
    if (info) {
        // Each device has exactly one interface of its class.
        DWORD dev = info->DevInst - kDevInstBase;
        // Only index 0 exists per device, and the class asked for must equal the class the set was
        // made for.
        if (dev >= set.paths.size() || index != 0 || !(*interfaceGuid == set.interfaceClass)) {
            SetLastError(ERROR_NO_MORE_ITEMS);
            return FALSE;
        }
        member = dev;
    } else {
        if (index >= set.paths.size() || !(*interfaceGuid == set.interfaceClass)) {
            SetLastError(ERROR_NO_MORE_ITEMS);
            return FALSE;
        }
        member = index;
    }
    data->InterfaceClassGuid = *interfaceGuid;
    data->Flags = SPINT_ACTIVE;
    // The detail call reads the path index from here.
    data->Reserved = member;
    return TRUE;
}

namespace {

// convert puts the path into the target character type: narrow copies it, wide converts it with
// toWide.
template <typename Detail, typename Char>
BOOL interfaceDetail(HDEVINFO h, SP_DEVICE_INTERFACE_DATA* data, Detail* detail, DWORD detailSize, DWORD* required,
                     SP_DEVINFO_DATA* info, const std::basic_string<Char>& (*convert)(const std::string&,
                                                                                       std::basic_string<Char>&)) {
    InfoSet set;
    if (!findSet(h, &set)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A Reserved index past this set's paths, such as one taken from another set's interface data,
    // is refused.
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || data->Reserved >= set.paths.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::basic_string<Char> path;
    convert(set.paths[data->Reserved], path);
    // A 60-character path needs 4 + 61 = 65 bytes in the A form and 4 + 61 * 2 = 126 bytes in the
    // W form.
    DWORD needed = DWORD(offsetof(Detail, DevicePath) + (path.size() + 1) * sizeof(Char));
    // The required size is set before any buffer check, so a size query gets it.
    if (required) *required = needed;
    // info is filled even when the call then fails for lack of a buffer.
    if (info) {
        if (info->cbSize != sizeof(SP_DEVINFO_DATA)) {
            SetLastError(ERROR_INVALID_USER_BUFFER);
            return FALSE;
        }
        info->ClassGuid = kUsbSetupClass;
        info->DevInst = kDevInstBase + data->Reserved;
        info->Reserved = data->Reserved;
    }
    // A null buffer with size 0 is the size query and gives ERROR_INSUFFICIENT_BUFFER; a null
    // buffer with a nonzero size is refused as invalid.
    if (!detail) {
        SetLastError(detailSize ? ERROR_INVALID_USER_BUFFER : ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // cbSize must hold the size of the fixed structure, not of the buffer; the buffer's size comes
    // in detailSize.
    if (detail->cbSize != sizeof(Detail)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (detailSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The path and its terminator go right after cbSize.
    std::memcpy(reinterpret_cast<uint8_t*>(detail) + offsetof(Detail, DevicePath), path.c_str(),
                (path.size() + 1) * sizeof(Char));
    return TRUE;
}

const std::string& narrow(const std::string& in, std::string& out) { return out = in; }
const std::u16string& wide(const std::string& in, std::u16string& out) { return out = toWide(in); }

}  // namespace

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD detailSize,
                                      DWORD* requiredSize, SP_DEVINFO_DATA* info) {
    return interfaceDetail<SP_DEVICE_INTERFACE_DETAIL_DATA_A, char>(set, data, detail, detailSize, requiredSize, info,
                                                                     narrow);
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                      DWORD* requiredSize, SP_DEVINFO_DATA* info) {
    return interfaceDetail<SP_DEVICE_INTERFACE_DETAIL_DATA_W, char16_t>(set, data, detail, detailSize, requiredSize,
                                                                         info, wide);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO h) {
    std::lock_guard<std::mutex> hold(g_setLock);
    // erase counts nothing for an unknown handle or one already destroyed.
    if (!g_sets.erase(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
