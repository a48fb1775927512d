// Command transactions on a granted port: directly in the caller's process
// (open, write or read, close), or handed to the host's reader and writer
// threads through the shared entry while a monitor record watches the port.
#include <algorithm>
#include <cstring>

#include "formats/devicepacket.h"
#include "platform/base/clock.h"
#include "platform/devices/deviceio.h"
#include "portshare/debuglog.h"
#include "portshare/internal.h"
#include "portshare/portshare.h"

namespace portshare {
namespace {

bool validHandle(DWORD handle) { return handle >= 1 && handle <= DWORD(kPortEntries); }

// How often a client waiting for the writer looks whether the host still lives.
constexpr DWORD kHostLookMs = 100;
// A scanner answer is given up on after this many reads in a row that
// brought nothing, each a whole read limit of the driver, on both roads
// (ReadDataPortExact counts its own); through the host's threads a wait
// for the reader ends at the latest after kScannerHangMs (a reader that
// no longer reads).
constexpr DWORD kScannerSilenceReads = 3;
constexpr DWORD kScannerHangMs = 120000;

// Copies a piece of a reply into the caller's buffer at `at`. A caller that
// wants no reply may pass no buffer, so an empty piece touches nothing.
void copyReply(BYTE* reply, size_t at, const BYTE* piece, size_t size) {
    if (size) std::memcpy(reply + at, piece, size);
}

// A number for a transfer whose pieces may be taken ahead of their write.
DWORD newTransfer() {
    for (;;) {
        DWORD n = std::atomic_ref<DWORD>(guards().transfers).fetch_add(1) & ~kPieceAhead;
        if (n != 0) return n;
    }
}

// Holds a record's wBusy for one transaction through the threads, or the
// entry's direct mark for one that reads the port itself, and gives it
// back on every path.
struct BusyGuard {
    int rec = -1;
    int directIndex = -1;
    void take(int r) {
        takeBusy(r);
        rec = r;
    }
    void takeDirectRoad(int index) {
        takeDirect(index);
        directIndex = index;
    }
    ~BusyGuard() {
        if (directIndex >= 0) giveDirect(directIndex);
        if (rec >= 0) giveBusy(rec);
    }
};

// What is left for a consumer is not the answer to the command about to be
// written: drop it, and have the reader drop the blocks it keeps.
void discardReceived(int index) {
    put(entry(index).wReceived, 0);
    std::atomic_ref<DWORD>(guards().discard[index]).fetch_add(1);
}

// The owed reply taken last may be this command's own: it answers it too,
// and nothing of the command's own came after it.
bool unsure(const ReplyCollector& c, const OwedReplies& owed) {
    if (c.done()) return false;
    const std::vector<BYTE>& r = owed.ownCandidate();
    for (size_t at = 0; at + 4 < r.size(); ++at)
        if (r[at] == devicepacket::kStart && c.answers(r.data() + at + 4, r.size() - at - 4)) return true;
    return false;
}

// A reply is read on until it is complete and the link test's answer came
// (when one was written); a test's answer that came first ends the reading
// at once: nothing of this command's own reply is still to come then.
bool wantsMore(const ReplyCollector& c, const LinkMark& mark) { return (!c.done() && !mark.seen()) || mark.open(); }

// The reads the host's reader began after read number `since` that brought
// nothing, in the run of such reads going on now (see PortshareGuards::silence).
DWORD silentReadsSince(int index, DWORD since) {
    uint64_t w = get(guards().silence[index]);
    DWORD first = DWORD(w >> 32), run = DWORD(w);
    if (run == 0) return 0;
    DWORD last = first + run - 1;
    if (int32_t(last - since) <= 0) return 0;
    DWORD from = int32_t(first - since) > 0 ? first : since + 1;
    return last - from + 1;
}

// Reads directly until the collector has its reply (and the link test's
// answer came, when one was written), a read brings nothing (the driver's
// wait passed) or the reads reach a bound. The replies owed to askers that
// are gone come first and are dropped.
void collectDirect(int index, LONG mode, ReplyCollector& c, OwedReplies& owed, LinkMark& mark) {
    OpenReadHandle(index);
    BYTE block[kPortBuffer];
    // Link test answers (other programs write tests too) are no reply: a
    // run of them ends the reading once a read limit passed without one.
    const DWORD limit = devices::readLimit();
    DWORD quietFrom = GetTickCount();
    for (int reads = 0; reads < 256 && wantsMore(c, mark); ++reads) {
        LONG n = ReadDataPort(index, mode, block, LONG(sizeof block));
        if (n <= 0) break;
        if (mark.takesDirect(block, size_t(n))) {
            if (GetTickCount() - quietFrom >= limit) break;
            continue;
        }
        quietFrom = GetTickCount();
        size_t left = owed.take(block, size_t(n), OwedDrain::kNotCounted);
        if (left && !c.done()) c.feed(block, left);
        mark.askWhenUnsure(unsure(c, owed));
    }
    CloseReadHandle(index);
}

// Takes the blocks the reader hands on until the collector has its reply
// (and the link test's answer came) or a wait of ms ends without data; the
// replies owed to askers that are gone are dropped first.
void collectThreads(ReplyCollector& c, DWORD ms, OwedReplies& owed, LinkMark& mark) {
    BYTE block[kPortBuffer];
    for (int blocks = 0; blocks < 256 && wantsMore(c, mark); ++blocks) {
        DWORD at = 0;
        size_t n = mark.nextBlock(ms, block, &at);
        if (n == 0) break;
        size_t left = owed.take(block, n, at);
        if (left && !c.done()) c.feed(block, left);
        mark.askWhenUnsure(unsure(c, owed));
    }
}

// The link test's answer came before anything of the command's own after
// an owed reply that answers it too: that reply was its own. Its alerts
// were posted when it was taken: they are not posted again.
void takeOwnFromOwed(ReplyCollector& c, const OwedReplies& owed, const LinkMark& mark) {
    if (!mark.seen() || c.done() || owed.ownCandidate().empty()) return;
    std::vector<BYTE> r = owed.ownCandidate();
    r.resize(takeAlerts(-1, r.data(), r.size()));
    c.feed(r.data(), r.size());
}

// A scanner answer's reads pass the owed answers and the link test's
// answer; the test is written once an owed answer of this answer's length
// was taken and nothing of this answer came.
class ScannerFilter : public ReadFilter {
public:
    ScannerFilter(OwedReplies& owed, LinkMark& mark, LONG wanted) : owed_(owed), mark_(mark), wanted_(wanted) {}
    size_t take(BYTE* data, size_t size, LONG total) override {
        if (mark_.takesDirect(data, size)) return 0;
        size = owed_.take(data, size, OwedDrain::kNotCounted);
        mark_.askWhenUnsure(total == 0 && size == 0 && owed_.ownCandidate().size() == size_t(wanted_));
        return size;
    }
    bool ended() const override { return mark_.seen(); }

private:
    OwedReplies& owed_;
    LinkMark& mark_;
    LONG wanted_;
};

}  // namespace

size_t takeReceived(PortEntry& e, int index, BYTE* out, DWORD* at) {
    size_t n = std::min<size_t>(get(e.wReceived), kPortBuffer);
    if (at) *at = get(guards().handedFrom[index]);
    std::memcpy(out, e.ReadBuffer, n);
    return n;
}

LONG queuePiece(int index, const BYTE* data, size_t size, DWORD ms, DWORD mark, bool* ahead) {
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

LONG writeDirect(int index, LONG mode, const BYTE* command, LONG length) {
    OpenWriteHandle(index);
    LONG written = SendDataPort(index, mode, command, length);
    CloseWriteHandle(index);
    return written;
}

DWORD SendLoopback(int index) {
    if (!validIndex(index)) return 0;
    DWORD m = FindMonitor(entry(index).szPrinter, index);
    BusyGuard busy;
    bool threads = false;
    if (isMonitorIndex(m)) {
        busy.take(int(m));
        threads = get(record(int(m)).wPlay) == 1;
    }
    return writeLinkTest(index, threads);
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
    if (asks && !threads) busy.takeDirectRoad(index);
    ReplyCollector c(command, size_t(length), mode, reply, size_t(replyLength), alertRecord);
    OwedReplies owed;
    if (asks) {
        if (!bringInStep(index, threads, alertRecord, 1000)) return 0;
        owed = OwedReplies(index, alertRecord, &c);
        owed.note(command, size_t(length), 0);
    }
    const DWORD testsBefore = linkTestsAsked(index);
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
        LinkMark mark(index, threads);
        if (!threads)
            collectDirect(index, mode, c, owed, mark);
        else
            collectThreads(c, mode == MODE_RAW ? 2000 : 1000, owed, mark);
        takeOwnFromOwed(c, owed, mark);
        answer = c.finish(threads);
        if (answer > 0) linkAnswersPast(index, testsBefore);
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
    if (asks && !threads) busy.takeDirectRoad(index);
    OwedReplies owed;
    if (asks) {
        if (!bringInStep(index, threads, alertRecord, kScannerSilenceReads * 1000)) return 0;
        owed = OwedReplies(index, alertRecord, nullptr);
        owed.note(command, size_t(length), DWORD(wanted));
    }
    const DWORD testsBefore = linkTestsAsked(index);
    // The reads of the host's reader that began before the command was written.
    const DWORD readsBefore = get(guards().readsBegun[index]);
    LONG written = 0;
    if (threads) {
        size_t piece = std::min<size_t>(size_t(length), kPortBuffer);
        discardReceived(index);
        written = std::max<LONG>(queuePiece(index, command, piece, 500), 0);
    } else {
        written = writeDirect(index, mode, command, length);
    }
    LONG answer = 0;
    if (written == length && asks) {
        LinkMark mark(index, threads);
        if (!threads) {
            ScannerFilter filter(owed, mark, wanted);
            OpenReadHandle(index);
            answer = ReadDataPortExact(index, mode, reply, wanted, &filter);
            // What comes after the whole answer up to the test's answer is
            // no answer of this command.
            BYTE rest[kPortBuffer];
            for (int reads = 0; reads < 16 && answer == wanted && mark.open(); ++reads) {
                LONG n = ReadDataPort(index, mode, rest, LONG(sizeof rest));
                if (n <= 0) break;
                mark.takesDirect(rest, size_t(n));
            }
            CloseReadHandle(index);
        } else {
            // A device that does not answer is given up on after as many of
            // the reader's reads, each a whole read limit, as the direct
            // road gives it.
            auto silent = [index, readsBefore] {
                return silentReadsSince(index, readsBefore) >= kScannerSilenceReads || !hostAlive();
            };
            BYTE data[kPortBuffer];
            while (answer < wanted || mark.open()) {
                DWORD at = 0;
                size_t n = mark.nextBlock(kScannerHangMs, data, &at, silent);
                if (n == 0) break;
                // An alert that came as a block of its own is no image data.
                n = takeAlerts(int(m), data, n);
                n = owed.take(data, n, at);
                size_t take = std::min<size_t>(n, size_t(wanted - answer));
                copyReply(reply, size_t(answer), data, take);
                answer += LONG(take);
                mark.askWhenUnsure(answer == 0 && owed.ownCandidate().size() == size_t(wanted));
            }
        }
        // The test's answer came before anything of this answer after an
        // owed answer of its length: that answer was its own.
        if (mark.seen() && answer == 0 && owed.ownCandidate().size() == size_t(wanted)) {
            copyReply(reply, 0, owed.ownCandidate().data(), size_t(wanted));
            answer = wanted;
        }
        if (answer == wanted) linkAnswersPast(index, testsBefore);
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
        if (asks && !threads) busy.takeDirectRoad(index);
        // As for SendCommand: only the packet that answers this command is
        // the reply; alerts that come before it go to the alert windows.
        ReplyCollector c(data, size_t(length), mode, reply, size_t(replyLength), alertRecord);
        OwedReplies owed;
        const bool inStep = !asks || bringInStep(index, threads, alertRecord, 1000);
        if (asks && inStep) {
            owed = OwedReplies(index, alertRecord, &c);
            owed.note(data, size_t(length), 0);
        }
        const DWORD testsBefore = linkTestsAsked(index);
        LONG written = 0;
        if (!inStep) {
            // Not written: the reply could not be told from those owed.
        } else if (threads) {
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
            LinkMark mark(index, threads);
            if (!threads) {
                collectDirect(index, mode, c, owed, mark);
            } else {
                if (get(e.wReceived) == 0) DebugPrint("Portshare : Wait\n");
                collectThreads(c, 100, owed, mark);
            }
            takeOwnFromOwed(c, owed, mark);
            answer = c.finish(false);
            if (answer > 0) linkAnswersPast(index, testsBefore);
        }
        if (asks && inStep) owed.settle(written == length, answer > 0);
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
