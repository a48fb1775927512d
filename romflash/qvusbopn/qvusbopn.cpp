// The USB I/O library: finds the device on the platform's USB printer
// class (Windows 2000) or on the maker's own driver (older systems) through
// the installation services, and moves bytes with the file API. Each call
// opens the device and closes it again, so no handle outlives a call.
#include "romflash/qvusbopn/qvusbopn.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/byteorder.h"
#include "platform/base/clock.h"
#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/devices/deviceio.h"
#include "platform/devices/paths.h"
#include "platform/devices/setupapi.h"
#include "platform/files/fileapi.h"

namespace {

struct Device {
    std::string path;   // the interface path
    bool maker = false; // the maker's driver: pipes for data
};

// The first present interface of a class, or "".
std::string firstInterface(const GUID& guid) {
    HDEVINFO set = SetupDiGetClassDevsA(&guid, nullptr, 0, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return "";
    std::string found;
    for (DWORD index = 0; found.empty(); ++index) {
        SP_DEVINFO_DATA info{sizeof(SP_DEVINFO_DATA), {}, 0, 0};
        if (!SetupDiEnumDeviceInfo(set, index, &info)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
            continue;
        }
        SP_DEVICE_INTERFACE_DATA data{sizeof(SP_DEVICE_INTERFACE_DATA), {}, 0, 0};
        if (!SetupDiEnumDeviceInterfaces(set, &info, &guid, 0, &data)) continue;
        DWORD need = 0;
        SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &need, nullptr);
        if (need <= sizeof(DWORD) || need > 4096) continue;
        std::vector<uint64_t> block((need + 7) / 8, 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, need, nullptr, nullptr)) continue;
        const char* text = reinterpret_cast<const char*>(block.data()) + sizeof(DWORD);
        found.assign(text, strnlen(text, need - sizeof(DWORD)));
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

bool findDevice(Device* d) {
    d->path = firstInterface(GUID_DEVINTERFACE_USBPRINT);
    d->maker = false;
    if (!d->path.empty()) return true;
    d->path = firstInterface(GUID_MAKER_USB_INTERFACE);
    d->maker = true;
    return !d->path.empty();
}

// Milliseconds from the decimal text (5000 when it holds no number).
DWORD timeoutOf(const char* text) {
    if (!text) return 5000;
    uint64_t v = 0;
    size_t i = 0;
    while (text[i] == ' ') ++i;
    size_t first = i;
    for (; text[i] >= '0' && text[i] <= '9' && v <= 0x7FFFFFFF; ++i) v = v * 10 + uint64_t(text[i] - '0');
    if (i == first || v > 0x7FFFFFFF) return 5000;
    return DWORD(v);
}

HANDLE openPath(const std::string& path, DWORD access) {
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, 0);
}

// The maker's driver takes its time-outs through the device path.
void setMakerTimeout(const Device& d, DWORD code, const char* timeout) {
    HANDLE h = openPath(d.path, GENERIC_READ | GENERIC_WRITE);
    if (h == INVALID_HANDLE_VALUE) return;
    std::string text = std::to_string(timeoutOf(timeout));
    DWORD got = 0;
    DeviceIoControl(h, code, text.c_str(), DWORD(text.size()), nullptr, 0, &got, nullptr);
    CloseHandle(h);
}

DWORD lastErrorOr(DWORD fallback) {
    DWORD e = GetLastError();
    return e ? e : fallback;
}

}  // namespace

BOOL GetDeviceID(char* buffer, DWORD* length) {
    if (length) *length = 0;
    if (!buffer) return 0;
    buffer[0] = '\0';
    Device d;
    if (!findDevice(&d)) return 0;
    HANDLE h = openPath(d.path, GENERIC_READ | GENERIC_WRITE);
    if (h == INVALID_HANDLE_VALUE) return 0;
    BYTE out[kDeviceIdBufferSize + 2] = {};
    DWORD got = 0;
    BOOL ok = DeviceIoControl(h, d.maker ? IOCTL_MAKER_GET_DEVICE_ID : IOCTL_USBPRINT_GET_1284_ID, nullptr, 0, out,
                              sizeof out, &got, nullptr);
    CloseHandle(h);
    if (!ok || got < 2) return 0;
    // Two big-endian bytes of length (counting themselves), then the text;
    // never more than the driver returned or the caller's buffer holds.
    size_t total = getBE16(out);
    size_t n = total >= 2 ? total - 2 : 0;
    if (n > got - 2) n = got - 2;
    if (n > kDeviceIdBufferSize - 1) n = kDeviceIdBufferSize - 1;
    std::memcpy(buffer, out + 2, n);
    buffer[n] = '\0';
    n = strnlen(buffer, n);
    if (length) *length = DWORD(n);
    return 1;
}

DWORD WriteToUsbPort(const BYTE* data, DWORD length, DWORD* written, const char* timeout) {
    if (written) *written = 0;
    if (!data && length) return ERROR_INVALID_PARAMETER;
    Device d;
    if (!findDevice(&d)) return ERROR_DEVICE_NOT_CONNECTED;
    if (d.maker) setMakerTimeout(d, IOCTL_MAKER_SET_WRITE_TIMEOUT, timeout);
    HANDLE h = openPath(d.maker ? d.path + devices::kWritePipe : d.path, GENERIC_WRITE);
    if (h == INVALID_HANDLE_VALUE) return lastErrorOr(ERROR_DEVICE_NOT_CONNECTED);
    DWORD done = 0;
    BOOL ok = WriteFile(h, data, length, &done, nullptr);
    DWORD error = ok ? 0 : lastErrorOr(ERROR_WRITE_FAULT);
    CloseHandle(h);
    if (written) *written = done;
    if (!error && done != length) error = ERROR_WRITE_FAULT;
    return error;
}

DWORD ReadFromUsbPort(BYTE* buffer, DWORD length, DWORD* read, const char* timeout) {
    if (read) *read = 0;
    if (!buffer && length) return ERROR_INVALID_PARAMETER;
    Device d;
    if (!findDevice(&d)) return ERROR_DEVICE_NOT_CONNECTED;
    if (d.maker) setMakerTimeout(d, IOCTL_MAKER_SET_READ_TIMEOUT, timeout);
    HANDLE h = openPath(d.maker ? d.path + devices::kReadPipe : d.path, GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) return lastErrorOr(ERROR_DEVICE_NOT_CONNECTED);
    // Transfers until the length is reached, a read brings nothing, or the
    // time-out has passed.
    const DWORD start = GetTickCount(), limit = timeoutOf(timeout);
    DWORD total = 0, error = 0;
    while (total < length) {
        DWORD done = 0;
        if (!ReadFile(h, buffer + total, length - total, &done, nullptr)) {
            error = lastErrorOr(ERROR_READ_FAULT);
            break;
        }
        if (done == 0) break;
        total += done > length - total ? length - total : done;
        if (GetTickCount() - start >= limit) break;
    }
    CloseHandle(h);
    if (read) *read = total;
    // Bytes that came count as success; the caller checks how many.
    return total ? 0 : error;
}

BOOL GetControlPortName(char* buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    std::string path = firstInterface(GUID_MAKER_USB_INTERFACE);
    if (path.empty() || path.size() + 1 > size) return 0;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}
