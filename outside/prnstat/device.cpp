#include "formats/devicepacket.h"
#include "outside/prnstat/device.h"
#include "portshare/portshare.h"

namespace qrvstat {

namespace {

bool isHandle(DWORD h) { return h >= 1 && h <= 0xFFF; }

}  // namespace

Exchange exchange(const BYTE* bytes, size_t length, std::vector<BYTE>* reply) {
    DWORD handle = RequestCommPriority(0, kDeviceName, 0);
    bool own = isHandle(handle);
    if (!own) {
        // A print claim (the status window's, or a job's) holds the port:
        // its holder is the one asking, so the claimed port is used.
        DWORD claim = CheckCPortStatus(kDeviceName);
        if (!isHandle(claim)) return Exchange::NoPort;
        handle = GetPrinterCID(kDeviceName, 0);
        if (!isHandle(handle)) return Exchange::NoPort;
    }
    Exchange result = Exchange::Done;
    if (reply) {
        reply->assign(4096, 0);
        LONG got = SendCommand(handle, MODE_PACKET, bytes, LONG(length), reply->data(), LONG(reply->size()));
        if (got < 4) {
            reply->clear();
            result = Exchange::Failed;
        } else {
            reply->resize(size_t(got));
        }
    } else {
        BYTE none[4] = {};
        LONG got = SendCommand(handle, MODE_SEND_ONLY, bytes, LONG(length), none, 0);
        if (got < 0) result = Exchange::Failed;
    }
    if (own) ReleaseCommPriority(0, handle);
    return result;
}

bool query(BYTE command, std::vector<BYTE>* body) {
    const std::vector<BYTE> packet = devicepacket::make(devicepacket::kCommand, {0xE0, 0x82, command});
    std::vector<BYTE> reply;
    if (exchange(packet.data(), packet.size(), &reply) != Exchange::Done) return false;
    // A5, three header bytes, E0 82 command, body. The body runs to the end
    // of what SendCommand answered: the header's bytes 1 to 3 are no length
    // (a reply handed on by the host's threads, or joined from parts, has
    // Portshare's own there).
    if (reply.size() < 7 || reply[0] != devicepacket::kStart || reply[4] != 0xE0 || reply[5] != 0x82 ||
        reply[6] != command)
        return false;
    body->assign(reply.begin() + 7, reply.end());
    return true;
}

bool printing() {
    std::vector<BYTE> body;
    return query(CMD_BUSY_QUERY[6], &body) && !body.empty() && body[0] != 0;
}

}  // namespace qrvstat
