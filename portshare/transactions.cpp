// Command transactions on a granted port: directly in the caller's process
// (open, write or read, close), or handed to the host's reader and writer
// threads through the shared entry while a monitor record watches the port.
#include <algorithm>
#include <cstring>
#include <functional>

#include "formats/devicepacket.h"
#include "platform/base/clock.h"
#include "portshare/debuglog.h"
#include "portshare/internal.h"
#include "portshare/portshare.h"

namespace portshare {
namespace {

bool validHandle(DWORD handle) { return handle >= 1 && handle <= DWORD(kPortEntries); }

// How often a client waiting for the writer looks whether the host still lives.
constexpr DWORD kHostLookMs = 100;

// What the reader left in ReadBuffer, copied out at once; never more than
// the buffer holds, whatever the shared count says. `at` receives where the
// block starts in the reader's count of bytes read.
size_t takeReceived(PortEntry& e, int index, BYTE* out, DWORD* at = nullptr) {
    size_t n = std::min<size_t>(get(e.wReceived), kPortBuffer);
    if (at) *at = get(guards().handedFrom[index]);
    std::memcpy(out, e.ReadBuffer, n);
    return n;
}

// Copies a piece of a reply into the caller's buffer at `at`. A caller that
// wants no reply may pass no buffer, so an empty piece touches nothing.
void copyReply(BYTE* reply, size_t at, const BYTE* piece, size_t size) {
    if (size) std::memcpy(reply + at, piece, size);
}

// Hands one piece to the writer thread (and wakes it); answers the count it
// wrote (0 when it took the piece and its write failed), or -1 when it did
// not take the piece within ms (the hand-over fields are cleared). `mark`
// tells the writer the piece's transfer (see PortshareGuards::piece); with
// kPieceAhead the writer may take the piece ahead of its write, and then
// answers its size with `ahead` set: the count of such a piece is known
// only from the transfer's next hand-over.
LONG queuePiece(int index, const BYTE* data, size_t size, DWORD ms, DWORD mark = 0, bool* ahead = nullptr) {
    PortEntry& e = entry(index);
    put(e.wSent, 0);
    put(guards().taken[index], 0);
    std::memcpy(e.WriteBuffer, data, size);
    put(guards().piece[index], mark);
    put(e.wQueued, DWORD(size));
    wake(index, Wake::Queued);
    // The writer reports its count (or what it took ahead), then empties
    // the queue: an empty queue without either is a write that failed.
    auto answered = [&e] { return get(e.wSent) != 0 || get(e.wQueued) == 0; };
    // The writer of a host that died takes nothing: stop waiting for it then.
    bool taken = false;
    for (DWORD done = 0; done < ms && !taken; done += kHostLookMs) {
        taken = waitUntil(answered, index, Wake::Sent, std::min(kHostLookMs, ms - done));
        if (!taken && !hostAlive()) break;
    }
    // A piece the writer took just as the wait ended is not offered again.
    if (!taken) taken = answered();
    LONG sent = -1;
    if (taken) {
        sent = LONG(std::min<DWORD>(get(e.wSent), DWORD(size)));
        if (sent == 0 && get(guards().taken[index]) == DWORD(size)) {
            sent = LONG(size);
            if (ahead) *ahead = true;
        }
    }
    put(e.wQueued, 0);
    put(e.wSent, 0);
    put(guards().taken[index], 0);
    put(guards().piece[index], 0);
    return sent;
}

// A number for a transfer whose pieces may be taken ahead of their write.
DWORD newTransfer() {
    for (;;) {
        DWORD n = std::atomic_ref<DWORD>(guards().transfers).fetch_add(1) & ~kPieceAhead;
        if (n != 0) return n;
    }
}

// Holds a record's wBusy for one transaction and gives it back on every path.
struct BusyGuard {
    int rec = -1;
    void take(int r) {
        takeBusy(r);
        rec = r;
    }
    ~BusyGuard() {
        if (rec >= 0) giveBusy(rec);
    }
};

// What is left for a consumer is not the answer to the command about to be
// written: drop it, and have the reader drop the blocks it keeps.
void discardReceived(int index) {
    put(entry(index).wReceived, 0);
    std::atomic_ref<DWORD>(guards().discard[index]).fetch_add(1);
}

// Reads directly until the collector has its reply, a read brings nothing
// (the driver's wait passed) or the reads reach a bound. The reply owed to
// an asker that is gone comes first and is dropped.
void collectDirect(int index, LONG mode, ReplyCollector& c, OwedReplies& owed) {
    OpenReadHandle(index);
    BYTE block[kPortBuffer];
    for (int reads = 0; reads < 256 && !c.done(); ++reads) {
        LONG n = ReadDataPort(index, mode, block, LONG(sizeof block));
        if (n <= 0) break;
        size_t left = owed.take(block, size_t(n), OwedDrain::kNotCounted);
        if (left) c.feed(block, left);
    }
    CloseReadHandle(index);
}

LONG writeDirect(int index, LONG mode, const BYTE* command, LONG length) {
    OpenWriteHandle(index);
    LONG written = SendDataPort(index, mode, command, length);
    CloseWriteHandle(index);
    return written;
}

// Takes the blocks the reader hands on until the collector has its reply or
// a wait of ms ends without data; the reply owed to an asker that is gone
// is dropped first.
void collectThreads(int index, ReplyCollector& c, DWORD ms, OwedReplies& owed) {
    PortEntry& e = entry(index);
    BYTE block[kPortBuffer];
    for (int blocks = 0; blocks < 256 && !c.done(); ++blocks) {
        if (!waitWord(e.wReceived, index, Wake::Received, ms)) break;
        DWORD at = 0;
        size_t n = takeReceived(e, index, block, &at);
        put(e.wReceived, 0);
        DebugPrint("Portshare : SendCommand got %i bytes from ReadProc()\n", int(n));
        size_t left = owed.take(block, n, at);
        if (left) c.feed(block, left);
    }
}

bool isLoopbackAnswer(const BYTE* block, size_t n) { return n == 7 && block[4] == 0x03 && block[5] == 0x04; }

// Whether the owed reply taken may have been this command's own: it
// answers this command too, and nothing of the command's own came after it.
bool ownMaybeTaken(const ReplyCollector& c, const OwedReplies& owed) {
    const std::vector<BYTE>& r = owed.ownCandidate();
    return !c.done() && r.size() > 4 && c.answers(r.data() + 4, r.size() - 4);
}

// The device answers in the order of its commands: the link test written
// now is answered after every reply still to come. What is read before its
// answer passes the replies still owed and goes to `feed`; answers whether
// the test's answer came (within one wait of `ms`). Through the host's
// threads the reader takes the test's answer itself (wLoopback 2) and
// hands on only what came before it.
bool askLinkTest(int index, bool threads, DWORD ms, OwedReplies& owed,
                 const std::function<void(BYTE*, size_t)>& feed) {
    DebugPrint("Portshare : the reply taken for one given up on may be this command's own: link test\n");
    BYTE block[kPortBuffer];
    if (!threads) {
        if (writeDirect(index, 0, LOOPBACK_PROBE, sizeof LOOPBACK_PROBE) != LONG(sizeof LOOPBACK_PROBE)) return false;
        OpenReadHandle(index);
        bool answered = false;
        for (int reads = 0; reads < 256 && !answered; ++reads) {
            LONG n = ReadDataPort(index, 0, block, LONG(sizeof block));
            if (n <= 0) break;
            answered = isLoopbackAnswer(block, size_t(n));
            if (!answered) feed(block, owed.take(block, size_t(n), OwedDrain::kNotCounted));
        }
        CloseReadHandle(index);
        return answered;
    }
    PortEntry& e = entry(index);
    put(e.wLoopback, 1);
    if (queuePiece(index, LOOPBACK_PROBE, sizeof LOOPBACK_PROBE, 500) != LONG(sizeof LOOPBACK_PROBE)) {
        put(e.wLoopback, 0);
        return false;
    }
    auto takeBlock = [&] {
        DWORD at = 0;
        size_t n = takeReceived(e, index, block, &at);
        put(e.wReceived, 0);
        feed(block, owed.take(block, n, at));
    };
    bool answered = false;
    for (int blocks = 0; blocks < 256 && !answered; ++blocks) {
        auto came = [&e] { return get(e.wReceived) != 0 || get(e.wLoopback) == 2; };
        if (!waitUntil(came, index, Wake::Received, ms)) break;
        if (get(e.wReceived) != 0)
            takeBlock();
        else
            answered = true;
    }
    // A block read before the test's answer may still be on its way to ReadBuffer.
    if (answered)
        while (waitWord(e.wReceived, index, Wake::Received, 20)) takeBlock();
    put(e.wLoopback, 0);
    return answered;
}

// Nothing came after the owed reply taken, which answers this command too:
// the link test tells whose it was.
void settleOwnMaybeTaken(int index, bool threads, DWORD ms, ReplyCollector& c, OwedReplies& owed) {
    if (!ownMaybeTaken(c, owed)) return;
    bool answered = askLinkTest(index, threads, ms, owed, [&c](BYTE* b, size_t n) {
        if (n) c.feed(b, n);
    });
    if (!c.done() && answered) c.feed(owed.ownCandidate().data(), owed.ownCandidate().size());
}

}  // namespace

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
    if (!sectionsMapped()) return 0;
    if (!validHandle(handle) || length < 0 || replyLength < 0) return 0;
    int index = int(handle) - 1;
    PortEntry& e = entry(index);
    DWORD m = FindMonitor(e.szPrinter, index);
    int alertRecord = isMonitorIndex(m) ? int(m) : -1;
    BusyGuard busy;
    bool threads = false;
    if (alertRecord >= 0) {
        busy.take(alertRecord);
        threads = get(record(alertRecord).wPlay) == 1;
    }
    const bool asks = mode != MODE_SEND_ONLY;
    ReplyCollector c(command, size_t(length), mode, reply, size_t(replyLength), alertRecord);
    OwedReplies owed;
    if (asks) {
        owed = OwedReplies(index, alertRecord, &c);
        owed.note(command, size_t(length), 0);
    }
    LONG written = 0;
    if (threads) {
        if (asks) discardReceived(index);
        while (written < length) {
            size_t piece = std::min<size_t>(size_t(length - written), kPortBuffer);
            DebugPrint("Portshare : Set SENDDATA set %i\n", int(piece));
            LONG sent = queuePiece(index, command + written, piece, 10000);
            if (sent < 0) {
                DebugPrint("Portshare : SendCommand - write time out\n");
                if (asks) owed.settle(false, false);  // nothing was written whole: nothing is owed
                return -1;
            }
            if (sent == 0) break;
            written += sent;
        }
    } else {
        written = writeDirect(index, mode, command, length);
    }
    LONG answer = 0;
    if (written >= length && asks) {
        const DWORD wait = mode == MODE_RAW ? 2000 : 1000;
        if (!threads)
            collectDirect(index, mode, c, owed);
        else
            collectThreads(index, c, wait, owed);
        settleOwnMaybeTaken(index, threads, wait, c, owed);
        answer = c.finish(threads);
    }
    if (asks) owed.settle(written >= length, answer > 0);
    DebugPrint("Portshare : SendCommand returns %i bytes\n", int(answer));
    return answer;
}

LONG SendCommandScanner(DWORD handle, LONG mode, const BYTE* command, LONG length, BYTE* reply, LONG wanted) {
    if (!sectionsMapped()) return 0;
    DebugPrint("Portshare : SendCommandScanner - Requested size = %ld\n", long(wanted));
    if (!validHandle(handle) || length < 0 || wanted < 0) return 0;
    int index = int(handle) - 1;
    PortEntry& e = entry(index);
    DWORD m = FindMonitor(e.szPrinter, index);
    int alertRecord = isMonitorIndex(m) ? int(m) : -1;
    BusyGuard busy;
    bool threads = false;
    if (isMonitorIndex(m)) {
        busy.take(int(m));
        // A paused monitor is not served by the threads: go directly then.
        threads = isNT() && get(record(int(m)).wPlay) == 1;
    }
    // The answer has a known length: what is owed of it is exactly that.
    const bool asks = wanted > 0;
    OwedReplies owed;
    if (asks) {
        owed = OwedReplies(index, alertRecord, nullptr);
        owed.note(command, size_t(length), DWORD(wanted));
    }
    LONG written = 0;
    if (threads) {
        // A loopback test under way ends within its own wait; one whose answer
        // was never taken does not hold the scanner back longer than that.
        for (int i = 0; i < 500 && get(e.wLoopback) != 0; ++i) Sleep(5);
        if (get(e.wLoopback) != 0) put(e.wLoopback, 0);
        size_t piece = std::min<size_t>(size_t(length), kPortBuffer);
        discardReceived(index);
        written = std::max<LONG>(queuePiece(index, command, piece, 500), 0);
    } else {
        written = writeDirect(index, mode, command, length);
    }
    LONG answer = 0;
    if (written == length) {
        if (!threads) {
            OpenReadHandle(index);
            answer = ReadDataPortExact(index, mode, reply, wanted, &owed);
            CloseReadHandle(index);
        } else {
            while (answer < wanted) {
                if (!waitWord(e.wReceived, index, Wake::Received, 5000)) break;
                BYTE data[kPortBuffer];
                DWORD at = 0;
                size_t n = takeReceived(e, index, data, &at);
                put(e.wReceived, 0);
                // An alert that came as a block of its own is no image data.
                n = takeAlerts(int(m), data, n);
                n = owed.take(data, n, at);
                size_t take = std::min<size_t>(n, size_t(wanted - answer));
                copyReply(reply, size_t(answer), data, take);
                answer += LONG(take);
            }
        }
    }
    // Nothing came after an owed answer of this answer's length was taken:
    // the link test tells whose it was.
    if (written == length && answer == 0 && wanted > 0 && owed.ownCandidate().size() == size_t(wanted)) {
        bool answered = askLinkTest(index, threads, 5000, owed, [&](BYTE* b, size_t n) {
            n = takeAlerts(alertRecord, b, n);
            size_t take = std::min<size_t>(n, size_t(wanted - answer));
            copyReply(reply, size_t(answer), b, take);
            answer += LONG(take);
        });
        if (answer == 0 && answered) {
            copyReply(reply, 0, owed.ownCandidate().data(), size_t(wanted));
            answer = wanted;
        }
    }
    if (asks) owed.settle(written == length, answer == wanted);
    DebugPrint("Portshare : SendCommandScanner out returns %i bytes\n", int(answer));
    return answer;
}

LONG SendCommandPrinter(DWORD handle, LONG mode, const BYTE* data, LONG length, BYTE* reply, LONG replyLength) {
    if (!sectionsMapped()) return 0;
    if (!validHandle(handle) || length < 0 || replyLength < 0) return 0;
    put(flags().wPrinterCommand, 1);
    int index = int(handle) - 1;
    PortEntry& e = entry(index);
    DWORD m = FindMonitor(e.szPrinter, index);
    int alertRecord = isMonitorIndex(m) ? int(m) : -1;
    LONG answer = 0;
    {
        BusyGuard busy;
        bool threads = false;
        if (isMonitorIndex(m)) {
            busy.take(int(m));
            threads = true;
        }
        const bool asks = length > 3 && data[3] == devicepacket::kCommand && mode == MODE_PACKET;
        // As for SendCommand: only the packet that answers this command is
        // the reply; alerts that come before it go to the alert windows.
        ReplyCollector c(data, size_t(length), mode, reply, size_t(replyLength), alertRecord);
        OwedReplies owed;
        if (asks) {
            owed = OwedReplies(index, alertRecord, &c);
            owed.note(data, size_t(length), 0);
        }
        LONG written = 0;
        if (threads) {
            if (asks) discardReceived(index);
            // Each piece is offered again while the writer does not take it,
            // for at most 20 offers (10 seconds), then the write ends short;
            // a piece the writer took and could not write ends it at once.
            // Every piece but the last may be taken ahead of its write: those
            // count as written once a later piece is, since the writer gives
            // back the piece after any that it could not write.
            const DWORD transfer = newTransfer();
            LONG ahead = 0;  // bytes taken ahead of their write, not yet known written
            int offers = 0;
            while (written + ahead < length && offers < 20) {
                const LONG at = written + ahead;
                size_t piece = std::min<size_t>(size_t(length - at), kPortBuffer);
                const bool more = size_t(length - at) > piece;
                bool tookAhead = false;
                LONG sent =
                    queuePiece(index, data + at, piece, 500, more ? transfer | kPieceAhead : transfer, &tookAhead);
                if (sent == 0) break;
                if (sent < 0) {
                    ++offers;
                    continue;
                }
                offers = 0;
                if (tookAhead) {
                    ahead += sent;
                } else {
                    written += ahead + sent;
                    ahead = 0;
                }
            }
        } else {
            written = writeDirect(index, mode, data, length);
        }
        if (written == length && asks) {
            if (!threads) {
                collectDirect(index, mode, c, owed);
            } else {
                if (get(e.wReceived) == 0) DebugPrint("Portshare : Wait\n");
                collectThreads(index, c, 100, owed);
            }
            settleOwnMaybeTaken(index, threads, 1000, c, owed);
            answer = c.finish(false);
        }
        if (asks) owed.settle(written == length, answer > 0);
    }
    put(flags().wPrinterCommand, 0);
    return answer;
}

LONG SendDataBlock(DWORD handle, LONG mode, const BYTE* data, LONG length) {
    if (!sectionsMapped()) return 0;
    if (!validHandle(handle)) return 0;
    int index = int(handle) - 1;
    // Only a handle this process opened can be written.
    if (!ownsWriteHandle(index)) return 0;
    return SendDataPort(index, mode, data, length);
}

LONG ReadDataBlock(DWORD handle, LONG mode, BYTE* buffer, LONG length) {
    if (!sectionsMapped()) return 0;
    if (!validHandle(handle) || length < 0) return 0;
    int index = int(handle) - 1;
    PortEntry& e = entry(index);
    DWORD m = FindMonitor(e.szPrinter, index);
    if (!isMonitorIndex(m)) {
        if (!ownsReadHandle(index)) return 0;
        return ReadDataPort(index, mode, buffer, length);
    }
    // Bounded: a device that never answers gives 0 after 10 seconds.
    if (!waitWord(e.wReceived, index, Wake::Received, 10000)) return 0;
    BYTE got[kPortBuffer];
    size_t n = takeReceived(e, index, got);
    size_t take = std::min<size_t>(n, size_t(length));
    copyReply(buffer, 0, got, take);
    put(e.wReceived, 0);
    return LONG(take);
}
