// Usbname: finds the USB device whose IEEE 1284 device ID holds a text,
// and the USB printer instance number of a printer.
#include "portshare/usbname/usbname.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/files/fileapi.h"
#include "platform/registry/registry.h"
#include "portshare/debuglog.h"

namespace {

// Debug switch taken from the registry. It is always read and written through atomic_ref, so calls
// on any thread see a whole value.
DWORD g_debugLog = 0;

void usbDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The switch decides whether debugLine writes the formatted line.
void usbDebug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    portshare::debugLine(std::atomic_ref<DWORD>(g_debugLog).load() != 0, format, args);
    va_end(args);
}

// A DebugLog value of type REG_DWORD becomes the switch. A missing value, or one of another type,
// is overwritten with 0 and the switch is 0. If the key cannot be opened or made, the switch keeps
// its earlier value.
void readSetting() {
    HKEY key = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Portshare", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExA(key, "DebugLog", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD) {
        std::atomic_ref<DWORD>(g_debugLog).store(value);
    } else {
        DWORD zero = 0;
        RegSetValueExA(key, "DebugLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
        std::atomic_ref<DWORD>(g_debugLog).store(0);
    }
    RegCloseKey(key);
}

// The ID text as it is compared: the zero bytes of the 2-byte length (and
// any others in the first 12 bytes) become blanks, and the text is cut at
// the first ';' after "DES".
std::string idText(BYTE* out) {
    for (int i = 0; i < 12; ++i)
        if (out[i] == 0) out[i] = ' ';
    // Forces a terminator inside the 256-byte buffer, so the string below never reads past it. A
    // zero byte after the first 12 still ends the text.
    out[255] = 0;
    std::string text(reinterpret_cast<const char*>(out));
    // Example: "...MDL:X;DES:Foo Bar;CID:Y" is cut to "...DES:Foo Bar". Without "DES", or without
    // a ';' after it, the whole text stays.
    size_t des = text.find("DES");
    if (des != std::string::npos) {
        size_t semi = text.find(';', des);
        if (semi != std::string::npos) text.resize(semi);
    }
    return text;
}

// Runs at load so the setting is read once. DllMain ignores its arguments.
__attribute__((constructor)) void onLoad() { DllMain(0, 1, nullptr); }

}  // namespace

BOOL DllMain(HMODULE, DWORD, void*) {
    readSetting();
    return TRUE;
}

int GetUSBPortName(const char* text, char* path, const GUID* guid, DWORD code) {
    HDEVINFO set = SetupDiGetClassDevsA(guid, nullptr, 0, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        usbDebug("Usbname : UsbDeviceInfo == INVALID_HANDLE_VALUE\n");
        return 0;
    }
    int found = 0;
    // Walks devices by index until one matches. Failures other than ERROR_NO_MORE_ITEMS only skip
    // that index.
    for (DWORD index = 0; !found; ++index) {
        SP_DEVINFO_DATA info{sizeof(SP_DEVINFO_DATA), {}, 0, 0};
        if (!SetupDiEnumDeviceInfo(set, index, &info)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
            continue;
        }
        SP_DEVICE_INTERFACE_DATA data{sizeof(SP_DEVICE_INTERFACE_DATA), {}, 0, 0};
        // Only the device's first interface of the class is looked at.
        if (!SetupDiEnumDeviceInterfaces(set, &info, guid, 0, &data)) continue;
        DWORD need = 0;
        // A first call with no buffer only learns the size needed.
        SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &need, nullptr);
        if (need < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
        // uint64_t storage gives an 8-byte aligned block, rounded up: need 13 gives 2 words, 16
        // bytes.
        std::vector<uint64_t> block((need + 7) / 8, 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.data());
        // cbSize must be the structure's size, not the block's.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, need, nullptr, nullptr)) continue;
        // DevicePath follows the 4-byte cbSize field. strnlen bounded by need - 4 stops at the
        // block's end even without a terminator.
        const char* devicePath = reinterpret_cast<const char*>(block.data()) + 4;
        std::string device(devicePath, strnlen(devicePath, need - 4));
        HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
        if (h == INVALID_HANDLE_VALUE) {
            usbDebug("Usbname : cannot open %s - %ld\n", device.c_str(), long(GetLastError()));
            continue;
        }
        // The zero-filled output means a short reply still ends in zeros.
        BYTE in[256] = {}, out[256] = {};
        DWORD got = 0;
        if (DeviceIoControl(h, code, in, sizeof in, out, sizeof out, &got, nullptr)) {
            std::string id = idText(out);
            usbDebug("Usbname : device ID %s\n", id.c_str());
            // The match is a case-sensitive substring. A path of 1024 bytes or more cannot fit
            // with its terminator, so that device is passed over and the search goes on.
            if (id.find(text) != std::string::npos && device.size() < 1024) {
                std::memcpy(path, device.c_str(), device.size() + 1);
                found = 1;
            }
        }
        CloseHandle(h);
    }
    // Reached on every path once the list exists, found or not.
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

int GetUSBPortNumber2k(const char* printer) {
    // A null printer gives an empty pattern, which strstr finds in every name, so the first key
    // then matches.
    std::string pattern = printer ? printer : "";
    // Blanks become '_' to match how instance keys carry the printer's name.
    for (char& c : pattern)
        if (c == ' ') c = '_';
    HKEY root = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Enum\\USBPRINT", 0, KEY_READ, &root) !=
        ERROR_SUCCESS)
        return 0;
    int n = 0;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof name;
        if (RegEnumKeyExA(root, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (!std::strstr(name, pattern.c_str())) continue;
        HKEY device = 0;
        if (RegOpenKeyExA(root, name, 0, KEY_READ, &device) == ERROR_SUCCESS) {
            char inst[256];
            // Instances are searched only until one gives a number.
            for (DWORD j = 0; n == 0; ++j) {
                DWORD ilen = sizeof inst;
                if (RegEnumKeyExA(device, j, inst, &ilen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
                std::string control = std::string(inst) + "\\Control";
                HKEY ctl = 0;
                if (RegOpenKeyExA(device, control.c_str(), 0, KEY_READ, &ctl) != ERROR_SUCCESS) continue;
                DWORD ref = 0, size = sizeof ref, type = 0;
                // Only a nonzero REG_DWORD DeviceReference marks the instance in use.
                if (RegQueryValueExA(ctl, "DeviceReference", nullptr, &type, reinterpret_cast<BYTE*>(&ref), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_DWORD && ref != 0) {
                    size_t l = std::strlen(inst);
                    // The last character of the instance name is the digit. Example: "USB002"
                    // gives 2.
                    n = l ? inst[l - 1] - '0' : 0;
                }
                RegCloseKey(ctl);
            }
            RegCloseKey(device);
        }
        // Only the first key that matches is searched, whether or not it gave a number.
        break;
    }
    RegCloseKey(root);
    return n;
}
