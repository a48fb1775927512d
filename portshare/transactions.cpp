// Command transactions on a granted port: directly in the caller's process
// (open, write or read, close), or handed to the host's reader and writer
// threads through the shared entry while a monitor record watches the port.
#include <algorithm>
#include <cstring>

#include "platform/base/clock.h"
#include "portshare/debuglog.h"
#include "portshare/devicepacket.h"
#include "portshare/internal.h"
#include "portshare/portshare.h"

namespace portshare {
namespace {

bool validHandle(DWORD handle) { return handle >= 1 && handle <= DWORD(kPortEntries); }

// Waits (in sleeps of `step` ms, at most `tries`) until the word is nonzero.
bool waitNonzero(const DWORD& word, int tries, DWORD step) {
    for (int i = 0; i < tries; ++i) {
        if (get(word) != 0) return true;
        Sleep(step);
    }
    return get(word) != 0;
}

// What the reader left in ReadBuffer, copied out at once; never more than
// the buffer holds, whatever the shared count says.
size_t takeReceived(PortEntry& e, BYTE* out) {
    size_t n = std::min<size_t>(get(e.wReceived), kPortBuffer);
    std::memcpy(out, e.ReadBuffer, n);
    return n;
}

// Copies a piece of a reply into the caller's buffer at `at`. A caller that
// wants no reply may pass no buffer, so an empty piece touches nothing.
void copyReply(BYTE* reply, size_t at, const BYTE* piece, size_t size) {
    if (size) std::memcpy(reply + at, piece, size);
}

// Hands one piece to the writer thread; answers the count it wrote, or -1
// when it did not take the piece in time (the hand-over fields are cleared).
LONG queuePiece(PortEntry& e, const BYTE* data, size_t size, int tries, DWORD step) {
    put(e.wSent, 0);
    std::memcpy(e.WriteBuffer, data, size);
    put(e.wQueued, DWORD(size));
    bool taken = waitNonzero(e.wSent, tries, step);
    LONG sent = taken ? LONG(std::min<DWORD>(get(e.wSent), DWORD(size))) : -1;
    put(e.wQueued, 0);
    put(e.wSent, 0);
    return sent;
}

struct BusyGuard {
    MonitorRecord* r = nullptr;
    ~BusyGuard() {
        if (r) put(r->wBusy, 0);
    }
};

}  // namespace

void takeBusy(MonitorRecord& r) {
    for (int waited = 0; waited < kBusyWaitMs; waited += 5) {
        DWORD expected = 0;
        if (std::atomic_ref<DWORD>(r.wBusy).compare_exchange_strong(expected, 1)) return;
        Sleep(5);
    }
    // The transaction that set it never ended (its process died): take it over.
    DebugPrint("Portshare : transaction flag taken over\n");
    put(r.wBusy, 1);
}

void SendLoopback(int index) {
    BYTE scratch[256];
    SendCommand(DWORD(index + 1), MODE_SEND_ONLY, LOOPBACK_PROBE, sizeof LOOPBACK_PROBE, scratch, sizeof scratch);
}

BYTE QueryDeviceBusy(int index) {
    BYTE reply[256] = {};
    reply[7] = 1;
    SendCommand(DWORD(index + 1), MODE_PACKET, CMD_BUSY_QUERY, sizeof CMD_BUSY_QUERY, reply, sizeof reply);
    return reply[7];
}

}  // namespace portshare

using namespace portshare;

LONG SendCommand(DWORD handle, LONG mode, const BYTE* command, LONG length, BYTE* reply, LONG replyLength) {
    if (!validHandle(handle) || length < 0 || replyLength < 0) return 0;
    int index = int(handle) - 1;
    PortEntry& e = entry(index);
    DWORD m = FindMonitor(e.szPrinter, index);
    BusyGuard busy;
    bool threads = false;
    if (isMonitorIndex(m)) {
        MonitorRecord& r = record(int(m));
        takeBusy(r);
        busy.r = &r;
        threads = get(r.wPlay) == 1;
    }
    LONG written = 0;
    if (threads) {
        while (written < length) {
            size_t piece = std::min<size_t>(size_t(length - written), kPortBuffer);
            DebugPrint("Portshare : Set SENDDATA set %i\n", int(piece));
            LONG sent = queuePiece(e, command + written, piece, 1000, 10);
            if (sent < 0) {
                DebugPrint("Portshare : SendCommand - write time out\n");
                return -1;
            }
            if (sent == 0) break;
            written += sent;
        }
    } else {
        OpenWriteHandle(index);
        written = SendDataPort(index, mode, command, length);
        CloseWriteHandle(index);
    }
    LONG answer = 0;
    if (written >= length && mode != MODE_SEND_ONLY) {
        if (!threads) {
            OpenReadHandle(index);
            answer = ReadDataPort(index, mode, reply, replyLength);
            CloseReadHandle(index);
        } else if (mode == MODE_RAW) {
            while (answer < replyLength) {
                if (!waitNonzero(e.wReceived, 2000, 1)) break;
                BYTE data[kPortBuffer];
                size_t n = takeReceived(e, data);
                size_t take = std::min<size_t>(n, size_t(replyLength - answer));
                copyReply(reply, size_t(answer), data, take);
                answer += LONG(take);
                put(e.wReceived, 0);
            }
        } else {
            // One packet, or a run of 'q' parts joined behind one header.
            size_t limit = size_t(replyLength);
            size_t joined = 0;
            bool parts = false, plain = false, more = true;
            while (more) {
                if (!waitNonzero(e.wReceived, 100, 10)) break;
                BYTE data[kPortBuffer];
                size_t n = takeReceived(e, data);
                if (n >= 4 && data[3] == devicepacket::kReplyPart) {
                    parts = true;
                    bool allParts = true;
                    size_t pos = 0;
                    while (pos < n) {
                        if (n - pos < 4) break;
                        unsigned count = devicepacket::count(data + pos);
                        if (count < 1) break;
                        size_t body = count - 1;
                        if (body > n - pos - 4) break;
                        if (data[pos + 3] != devicepacket::kReplyPart) allParts = false;
                        size_t at = 4 + joined;
                        size_t take = at < limit ? std::min(body, limit - at) : 0;
                        copyReply(reply, at, data + pos + 4, take);
                        joined += take;
                        pos += 4 + body;
                    }
                    more = allParts;
                } else if (!parts) {
                    size_t take = std::min(n, limit);
                    copyReply(reply, 0, data, take);
                    answer = LONG(take);
                    plain = true;
                    more = false;
                } else {
                    size_t body = n >= 4 ? n - 4 : 0;
                    size_t at = 4 + joined;
                    size_t take = at < limit ? std::min(body, limit - at) : 0;
                    copyReply(reply, at, data + 4, take);
                    joined += take;
                    more = false;
                }
                put(e.wReceived, 0);
                DebugPrint("Portshare : SendCommand got %i bytes from ReadProc()\n", int(n));
            }
            if (parts) answer = LONG(std::min(joined + 4, limit));
            if ((parts || plain) && limit >= 4) {
                reply[0] = devicepacket::kStart;
                reply[1] = BYTE((joined >> 8) & 0xFF);
                reply[2] = 0;
                reply[3] = devicepacket::kReply;
            }
        }
    }
    DebugPrint("Portshare : SendCommand returns %i bytes\n", int(answer));
    return answer;
}

LONG SendCommandScanner(DWORD handle, LONG mode, const BYTE* command, LONG length, BYTE* reply, LONG wanted) {
    DebugPrint("Portshare : SendCommandScanner - Requested size = %ld\n", long(wanted));
    if (!validHandle(handle) || length < 0 || wanted < 0) return 0;
    int index = int(handle) - 1;
    PortEntry& e = entry(index);
    DWORD m = FindMonitor(e.szPrinter, index);
    BusyGuard busy;
    bool threads = false;
    if (isMonitorIndex(m)) {
        MonitorRecord& r = record(int(m));
        takeBusy(r);
        busy.r = &r;
        // A paused monitor is not served by the threads: go directly then.
        threads = isNT() && get(r.wPlay) == 1;
    }
    LONG written = 0;
    if (threads) {
        // A loopback test under way ends within its own wait; one whose answer
        // was never taken does not hold the scanner back longer than that.
        for (int i = 0; i < 500 && get(e.wLoopback) != 0; ++i) Sleep(5);
        if (get(e.wLoopback) != 0) put(e.wLoopback, 0);
        size_t piece = std::min<size_t>(size_t(length), kPortBuffer);
        written = std::max<LONG>(queuePiece(e, command, piece, 100, 5), 0);
    } else {
        OpenWriteHandle(index);
        written = SendDataPort(index, mode, command, length);
        CloseWriteHandle(index);
    }
    LONG answer = 0;
    if (written == length) {
        if (!threads) {
            OpenReadHandle(index);
            answer = ReadDataPortExact(index, mode, reply, wanted);
            CloseReadHandle(index);
        } else {
            while (answer < wanted) {
                if (!waitNonzero(e.wReceived, 5000, 1)) break;
                BYTE data[kPortBuffer];
                size_t n = takeReceived(e, data);
                size_t take = std::min<size_t>(n, size_t(wanted - answer));
                copyReply(reply, size_t(answer), data, take);
                answer += LONG(take);
                put(e.wReceived, 0);
            }
        }
    }
    DebugPrint("Portshare : SendCommandScanner out returns %i bytes\n", int(answer));
    return answer;
}

LONG SendCommandPrinter(DWORD handle, LONG mode, const BYTE* data, LONG length, BYTE* reply, LONG replyLength) {
    if (!validHandle(handle) || length < 0 || replyLength < 0) return 0;
    put(flags().wPrinterCommand, 1);
    int index = int(handle) - 1;
    PortEntry& e = entry(index);
    DWORD m = FindMonitor(e.szPrinter, index);
    LONG answer = 0;
    {
        BusyGuard busy;
        bool threads = false;
        if (isMonitorIndex(m)) {
            takeBusy(record(int(m)));
            busy.r = &record(int(m));
            threads = true;
        }
        LONG written = 0;
        if (threads) {
            // Each piece is offered again while the writer does not take it,
            // for at most 20 offers (10 seconds), then the write ends short.
            int offers = 0;
            while (written < length && offers < 20) {
                size_t piece = std::min<size_t>(size_t(length - written), kPortBuffer);
                LONG sent = queuePiece(e, data + written, piece, 100, 5);
                if (sent <= 0) {
                    ++offers;
                    continue;
                }
                offers = 0;
                written += sent;
            }
        } else {
            OpenWriteHandle(index);
            written = SendDataPort(index, mode, data, length);
            CloseWriteHandle(index);
        }
        if (written == length && length > 3 && data[3] == devicepacket::kCommand && mode == MODE_PACKET) {
            if (!threads) {
                OpenReadHandle(index);
                answer = ReadDataPort(index, mode, reply, replyLength);
                CloseReadHandle(index);
            } else {
                for (int i = 0; i < 10 && get(e.wReceived) == 0; ++i) {
                    DebugPrint("Portshare : Wait\n");
                    Sleep(10);
                }
                BYTE got[kPortBuffer];
                size_t n = takeReceived(e, got);
                size_t take = std::min<size_t>(n, size_t(replyLength));
                copyReply(reply, 0, got, take);
                answer = LONG(take);
                if (n) put(e.wReceived, 0);
            }
        }
    }
    put(flags().wPrinterCommand, 0);
    return answer;
}

LONG SendDataBlock(DWORD handle, LONG mode, const BYTE* data, LONG length) {
    if (!validHandle(handle)) return 0;
    int index = int(handle) - 1;
    // Only a handle this process opened can be written.
    if (!ownsWriteHandle(index)) return 0;
    return SendDataPort(index, mode, data, length);
}

LONG ReadDataBlock(DWORD handle, LONG mode, BYTE* buffer, LONG length) {
    if (!validHandle(handle) || length < 0) return 0;
    int index = int(handle) - 1;
    PortEntry& e = entry(index);
    DWORD m = FindMonitor(e.szPrinter, index);
    if (!isMonitorIndex(m)) {
        if (!ownsReadHandle(index)) return 0;
        return ReadDataPort(index, mode, buffer, length);
    }
    // Bounded: a device that never answers gives 0 after 10 seconds.
    if (!waitNonzero(e.wReceived, 1000, 10)) return 0;
    BYTE got[kPortBuffer];
    size_t n = takeReceived(e, got);
    size_t take = std::min<size_t>(n, size_t(length));
    copyReply(buffer, 0, got, take);
    put(e.wReceived, 0);
    return LONG(take);
}
