// The device's link test (LOOPBACK_PROBE) on a port entry: its one writer,
// the count of its answers, and the two uses a transaction makes of it.
//
// The device answers in order, so a link test's answer comes after every
// reply to a command written before the test, and before every reply to
// one written after it. Each test written takes a ticket (the entry's
// count of tests written); each answer read, by whoever reads the port,
// moves the entry's count of answers on, in the order the answers were
// read: ticket n is answered once n answers were read. An answer thus
// belongs to the test it answers, whoever reads the port and however many
// other tests (a status probe, a registration's wake-up) were written
// beside it; nothing takes it away from its writer.
//
// An answer that never comes (the device went away, or dropped it) leaves
// the count behind. It catches up when a reply is known to be the answer
// to a command written after those tests (every answer owed before it has
// come or never will), and when the host starts again.
#include <algorithm>

#include "formats/devicepacket.h"
#include "portshare/debuglog.h"
#include "portshare/internal.h"

namespace portshare {
namespace {

DWORD& asked(int index) { return guards().linkAsked[index]; }
DWORD& answered(int index) { return guards().linkAnswered[index]; }

// Whether count a is at least b, the counts wrapping.
bool reached(DWORD a, DWORD b) { return int32_t(a - b) >= 0; }

// Moves the answers' count on to `to` (never back, never past the tests
// written); answers the count now.
DWORD raiseAnswered(int index, DWORD to) {
    DWORD now = get(answered(index));
    while (!reached(now, to)) {
        if (std::atomic_ref<DWORD>(answered(index)).compare_exchange_weak(now, to)) return to;
    }
    return now;
}

// The entry is back in step once the answer to its sync test came.
void settleStep(int index) {
    DWORD at = get(guards().inStepAt[index]);
    if (at != 0 && reached(get(answered(index)), at))
        std::atomic_ref<DWORD>(guards().inStepAt[index]).compare_exchange_strong(at, 0);
}

}  // namespace

DWORD linkTestsAsked(int index) { return get(asked(index)); }

bool linkAnswered(int index, DWORD ticket) { return ticket != 0 && reached(get(answered(index)), ticket); }

bool linkTestsOut(int index) { return get(asked(index)) != get(answered(index)); }

void linkAnswerSeen(int index) {
    DWORD now = get(answered(index));
    // An answer beyond the tests written is one whose test was counted as
    // never answered: it answers nothing now.
    while (now != get(asked(index))) {
        if (std::atomic_ref<DWORD>(answered(index)).compare_exchange_weak(now, now + 1)) break;
    }
    put(entry(index).wLoopback, LINK_ANSWERED);
    settleStep(index);
    DebugPrint("Portshare : link test answer %u of %u\n", unsigned(get(answered(index))), unsigned(get(asked(index))));
    wake(index, Wake::Received);
}

void linkAnswersPast(int index, DWORD askedBefore) {
    raiseAnswered(index, askedBefore);
    settleStep(index);
    DWORD mark = LINK_ASKED;
    if (!linkTestsOut(index)) std::atomic_ref<DWORD>(entry(index).wLoopback).compare_exchange_strong(mark, LINK_IDLE);
}

void forgetLinkTests(int index) {
    raiseAnswered(index, get(asked(index)));
    put(guards().inStepAt[index], 0);
    put(entry(index).wLoopback, LINK_IDLE);
}

bool takeLinkMark(int index) {
    DWORD mark = LINK_ANSWERED;
    return std::atomic_ref<DWORD>(entry(index).wLoopback).compare_exchange_strong(mark, LINK_IDLE);
}

DWORD writeLinkTest(int index, bool threads, bool sync) {
    // The ticket first: the answer of a quick device may be read before
    // the write returns.
    DWORD ticket = std::atomic_ref<DWORD>(asked(index)).fetch_add(1) + 1;
    if (ticket == 0) ticket = std::atomic_ref<DWORD>(asked(index)).fetch_add(1) + 1;  // 0 means none
    put(entry(index).wLoopback, LINK_ASKED);
    // The first sync test still unanswered marks the place (see bringInStep).
    DWORD none = 0;
    if (sync) std::atomic_ref<DWORD>(guards().inStepAt[index]).compare_exchange_strong(none, ticket);
    LONG written = threads ? queuePiece(index, LOOPBACK_PROBE, sizeof LOOPBACK_PROBE, 500)
                           : writeDirect(index, 0, LOOPBACK_PROBE, sizeof LOOPBACK_PROBE);
    if (written == LONG(sizeof LOOPBACK_PROBE)) return ticket;
    // Not written: no answer comes for this ticket. It is counted here, in
    // the place of the answer, so the later tickets keep their answers.
    DWORD now = get(answered(index));
    while (!std::atomic_ref<DWORD>(answered(index)).compare_exchange_weak(now, now + 1)) {
    }
    settleStep(index);
    return 0;
}

bool waitLinkAnswer(int index, DWORD ticket, DWORD ms) {
    return ticket != 0 && waitUntil([&] { return linkAnswered(index, ticket); }, index, Wake::Received, ms);
}

// --- LinkMark -------------------------------------------------------------

void LinkMark::askWhenUnsure(bool unsure) {
    if (!unsure || ticket_ != 0) return;
    DebugPrint("Portshare : the reply taken for one owed may be this command's own: link test\n");
    ticket_ = writeLinkTest(index_, threads_);
}

bool LinkMark::takesDirect(const BYTE* block, size_t n) {
    if (!isLoopbackAnswer(block, n)) return false;
    linkAnswerSeen(index_);
    return true;
}

size_t LinkMark::nextBlock(DWORD ms, BYTE* block, DWORD* at, const std::function<bool()>& giveUp) {
    PortEntry& e = entry(index_);
    // The answer is counted only once every block the reader read before
    // it was handed on, and a block stays in ReadBuffer until it is taken:
    // with the answer counted and ReadBuffer empty, nothing of before it
    // is left. A block handed on after the answer came after it.
    auto came = [&] { return seen() || get(e.wReceived) != 0 || (giveUp && giveUp()); };
    if (!waitUntil(came, index_, Wake::Received, ms)) return 0;
    const bool answeredFirst = seen();
    if (get(e.wReceived) == 0) return 0;
    size_t n = takeReceived(e, index_, block, at);
    const DWORD links = get(guards().handedLinks[index_]);
    put(e.wReceived, 0);
    DebugPrint("Portshare : SendCommand got %i bytes from ReadProc()\n", int(n));
    if (ticket_ != 0 && (answeredFirst || reached(links, ticket_))) {
        DebugPrint("Portshare : %i bytes after the link test's answer answer nothing asked\n", int(n));
        return 0;
    }
    return n;
}

// --- bringing an entry back in step --------------------------------------

namespace {

// Out of step: drops what is read directly until the sync test's answer.
bool drainDirect(int index, int alertRecord) {
    OpenReadHandle(index);
    BYTE block[kPortBuffer];
    int dropped = 0;
    for (int reads = 0; reads < 256 && get(guards().inStepAt[index]) != 0; ++reads) {
        LONG n = ReadDataPort(index, MODE_PACKET, block, LONG(sizeof block));
        if (n <= 0) break;
        if (isLoopbackAnswer(block, size_t(n))) {
            linkAnswerSeen(index);
            continue;
        }
        takeAlerts(alertRecord, block, size_t(n));
        ++dropped;
    }
    CloseReadHandle(index);
    if (dropped) DebugPrint("Portshare : %i reads before the link test's answer dropped\n", dropped);
    return get(guards().inStepAt[index]) == 0;
}

// The same through the host's threads: the blocks read before the answer.
bool drainThreads(int index, DWORD ms) {
    PortEntry& e = entry(index);
    BYTE block[kPortBuffer];
    auto inStep = [index] { return get(guards().inStepAt[index]) == 0; };
    while (!inStep()) {
        if (!waitUntil([&] { return inStep() || get(e.wReceived) != 0; }, index, Wake::Received, ms)) break;
        if (get(e.wReceived) == 0) continue;
        DWORD at = 0;
        size_t n = takeReceived(e, index, block, &at);
        DWORD links = get(guards().handedLinks[index]);
        DWORD step = get(guards().inStepAt[index]);
        if (step != 0 && reached(links, step)) break;  // read after the answer: left for the command
        put(e.wReceived, 0);
        DebugPrint("Portshare : %i bytes before the link test's answer dropped\n", int(n));
    }
    return inStep();
}

}  // namespace

bool bringInStep(int index, bool threads, int alertRecord, DWORD ms) {
    OwedReply* notes = guards().owed[index];
    if (get(guards().inStepAt[index]) == 0) {
        // A slot is free for this command's note: the notes tell the
        // replies apart.
        for (int slot = 0; slot < kOwedSlots; ++slot)
            if (get(notes[slot].pid) == 0) return true;
    }
    // More replies are owed than the notes hold. Every one of them comes
    // before the answer to a link test written now: the notes give way to
    // it, and what is read before its answer is dropped. While the entry
    // stays out of step no command is written, so the answer to any test
    // written since the first (late, or the first's own) marks the place.
    DebugPrint("Portshare : more replies owed than noted: the port is brought back in step\n");
    if (writeLinkTest(index, threads, true) == 0) return false;  // not written: the notes stay as they are
    for (int slot = 0; slot < kOwedSlots; ++slot) put(notes[slot].pid, 0);
    settleStep(index);
    return threads ? drainThreads(index, ms) : drainDirect(index, alertRecord);
}

}  // namespace portshare
