// Cartridge data, page files and byte strings.
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "formats/devicepacket.h"
#include "outside/prnstat/device.h"
#include "outside/prnstat/qrvstat.h"
#include "platform/base/machine.h"

using qrvstat::Exchange;

namespace {

// Bytes from the status window go out as they are; a busy printer
// refuses them with QRV_PRINTING.
DWORD send(const BYTE* bytes, size_t length) {
    // Null bytes with a nonzero length are refused, but null with zero length goes on as an empty
    // send.
    if (!bytes && length) return QRV_FAILED;
    // The busy check is a separate status query made before the send.
    if (qrvstat::printing()) return QRV_PRINTING;
    return qrvstat::exchange(bytes, length, nullptr) == Exchange::Done ? 0 : QRV_FAILED;
}

}  // namespace

DWORD GetDeviceInfo(const char*, const char*, BYTE* buffer, DWORD size) {
    // The buffer gets an empty text, and the answer is always 0.
    if (buffer && size) buffer[0] = 0;
    return 0;
}

// The buffer (2048 bytes) gets 3 header bytes (E0 82 D0) and the record.
DWORD GetCartridgeInfo(const char*, const char*, BYTE* buffer) {
    if (!buffer) return QRV_FAILED;
    std::vector<BYTE> body;
    if (!qrvstat::query(qrvstat::kCartridgeGet, &body)) return QRV_FAILED;
    // Zeroing all 2048 bytes first leaves zeros after a short body; a longer body is cut at 2045
    // bytes.
    std::memset(buffer, 0, 2048);
    buffer[0] = 0xE0;
    buffer[1] = 0x82;
    buffer[2] = qrvstat::kCartridgeGet;
    std::memcpy(buffer + 3, body.data(), std::min<size_t>(body.size(), 2048 - 3));
    return 0;
}

DWORD SetCartridgeInfo(const char*, const char*, const BYTE* record, DWORD length) {
    // Records longer than 0xFFFF - 5 bytes are refused, so the 4 command bytes and the record come
    // to at most 0xFFFE bytes.
    if (!record || length > 0xFFFF - 5) return QRV_FAILED;
    std::vector<BYTE> body(std::begin(qrvstat::kCartridgeSet), std::end(qrvstat::kCartridgeSet));
    body.insert(body.end(), record, record + length);
    const std::vector<BYTE> packet = devicepacket::make(devicepacket::kOutside, body.data(), body.size());
    return send(packet.data(), packet.size());
}

DWORD SetCancelMode(const char*, const char*, DWORD) { return 0; }

// Page files lie in the driver directory's "2" folder.
DWORD DownLoadFile(const char*, const char*, const char* fileName, DWORD) {
    // Only a plain file name is accepted, with no slash, backslash, colon or "..", so the file
    // read lies in the "2" folder.
    if (!fileName || std::strpbrk(fileName, "\\/:") || std::strstr(fileName, "..")) return QRV_FAILED;
    auto path = machine::hostPath(machine::driverDirectory() + "\\2\\" + fileName);
    if (!path) return QRV_FAILED;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return QRV_FAILED;
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is read before the busy check, and a busy printer here answers QRV_ABANDONED rather
    // than send's QRV_PRINTING.
    if (qrvstat::printing()) return QRV_ABANDONED;
    return qrvstat::exchange(bytes.data(), bytes.size(), nullptr) == Exchange::Done ? 0 : QRV_FAILED;
}

DWORD DownLoadMemory(const char*, const char*, const BYTE* bytes, DWORD length, DWORD) {
    return send(bytes, length);
}

DWORD DownLoadMemory2(const char*, const char*, const BYTE* packet, DWORD length, DWORD) {
    return send(packet, length);
}

// The prefixes are matched case-sensitively, so "usb001" counts as other.
DWORD GetPortType(const char* port) {
    if (!port) return QRV_PORT_OTHER;
    if (std::strncmp(port, "\\\\", 2) == 0) return QRV_PORT_NETWORK;
    if (std::strncmp(port, "USB", 3) == 0) return QRV_PORT_USB;
    if (std::strncmp(port, "LPT", 3) == 0) return QRV_PORT_PARALLEL;
    return QRV_PORT_OTHER;
}
