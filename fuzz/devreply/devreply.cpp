// Device replies and alert packets as Portshare reads them: the simulated
// K3820 on USB001, silenced, so every transfer the port brings is one of
// the input's; the port host's reader, writer and monitor passes running
// on a stepped virtual clock (Windows 2000, a monitor watching the port).
// One command transaction of the kind the input chooses is made on the
// granted port; the port is given back and time passes, so the reader and
// the monitor take what is left (alerts are parsed and posted to the
// registered window).
//
// Input: byte 0 the transaction (packet, raw, scanner, printer command,
// data block read), byte 1 the reply buffer's length / 4, then transfers,
// each a 16-bit big-endian length and its bytes.
#include <algorithm>
#include <vector>

#include "platform/base/byteorder.h"
#include "fuzz/portmachine.h"
#include "fuzz/require.h"
#include "portshare/internal.h"
#include "portshare/portshare.h"

namespace {

constexpr size_t kMostTransfers = 16;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::PortMachine& m = fuzz::PortMachine::get();
    m.watchAlerts();
    auto f = m.device().faults();
    f.silent = true;
    m.device().setFaults(f);
    m.drainDevice();
    fuzz::PortMachine::drainQueue(m.watcher());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::PortMachine& m = fuzz::PortMachine::get();
    if (size < 2) return 0;
    const int kind = data[0] % 5;
    const LONG length = LONG(data[1]) * 4;
    size_t at = 2;
    for (size_t n = 0; n < kMostTransfers && at + 2 <= size; ++n) {
        size_t len = getBE16(data + at);
        at += 2;
        len = std::min(len, size - at);
        m.device().pushUnsolicited(sim::Bytes(data + at, data + at + len));
        at += len;
    }

    fuzz::require(RequestCommPriority(m.client(), fuzz::PortMachine::kPrinter, 0) == 1, "the port is granted");
    std::vector<BYTE> reply(static_cast<size_t>(length));
    BYTE* out = length ? reply.data() : nullptr;
    const BYTE* cmd = CMD_BUSY_QUERY;
    LONG answer = 0;
    switch (kind) {
    case 0: answer = SendCommand(1, MODE_PACKET, cmd, 7, out, length); break;
    case 1: answer = SendCommand(1, MODE_RAW, cmd, 7, out, length); break;
    case 2: answer = SendCommandScanner(1, MODE_PACKET, cmd, 7, out, length); break;
    case 3: answer = SendCommandPrinter(1, MODE_PACKET, cmd, 7, out, length); break;
    default: answer = ReadDataBlock(1, MODE_RAW, out, length); break;
    }
    fuzz::require(answer >= -1 && answer <= length, "a reply fits the caller's buffer");
    fuzz::require(portshare::entry(0).wQueued == 0, "nothing is left queued for the writer");

    ReleaseCommPriority(m.client(), 1);

    // What the transaction left is taken by the reader and the monitor
    // (which reads alerts while nobody holds the port).
    m.pass(150);
    m.drainDevice();
    fuzz::PortMachine::drainQueue(m.watcher());
    fuzz::PortMachine::drainQueue(m.client());
    return 0;
}
