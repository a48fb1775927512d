// The device monitor: the host's entry points, the reader and writer
// threads (written as steps so that the same passes run in the host's
// threads and in tests on a stepping clock), the decoding of unsolicited
// packets into WM_PORT_ALERT messages, and the alert registrations.
#include <algorithm>
#include <cstring>

#include "formats/devicepacket.h"
#include "platform/base/clock.h"
#include "platform/ipc/version.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "portshare/debuglog.h"
#include "portshare/internal.h"
#include "portshare/portshare.h"
#include "portshare/regutil.h"
#include "portshare/state.h"

namespace portshare {
namespace {

bool validHandle(DWORD handle) { return handle >= 1 && handle <= DWORD(kPortEntries); }

void setOSClass() {
    OSVERSIONINFOEXA v{};
    v.dwOSVersionInfoSize = sizeof v;
    BOOL ok = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&v));
    if (!ok) {
        std::memset(&v, 0, sizeof v);
        v.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        ok = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&v));
    }
    if (!ok) return;
    if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        put(header().wOSClass, OS_WIN9X);
    else if (v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion <= 4)
        put(header().wOSClass, OS_NT4);
    else if (v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion == 5)
        put(header().wOSClass, OS_WIN2000);
}

bool anyLiveWindow(const MonitorRecord& r) {
    for (int i = 0; i < kAlertWindows; ++i) {
        HWND w = get(r.hwndAlert[i]);
        if (w && IsWindow(w)) return true;
    }
    return false;
}

// Forgets the entries and records, but keeps what live clients still hold
// across a restart of the host: a port granted to a live holder stays its
// own (so the next requester is not granted it too), and a record with live
// windows keeps watching (the new host starts its threads again). What the
// old host's threads had under way is dropped with them.
void clearTables() {
    ipc::MachineLock::Hold hold(g_portshare.tableLock);
    bool watched[kPortEntries] = {};
    for (int i = 0; i < kMonitorRecords; ++i) {
        MonitorRecord& r = record(i);
        clearBusy(i);
        if (get(r.wActive) == 1 && anyLiveWindow(r)) {
            watched[get(r.wPort) % kPortEntries] = true;
            put(r.wThreadState, 2);
        } else {
            put(r.wActive, 0);
        }
    }
    for (int i = 0; i < kPortEntries; ++i) {
        PortEntry& e = entry(i);
        // The old host's reader took the answers it read with it.
        forgetLinkTests(i);
        bool held = portHeld(i) && holderLive(i);
        if (get(e.wInUse) == 1 && (held || watched[i])) {
            clearTransferState(e);
            if (held) continue;
        } else {
            put(e.wInUse, 0);
        }
        forgetGrant(i);
        put(e.wFree, 1);
        put(e.hwndOwner, 0);
        put(e.wPrintStatus, 0);
    }
}

bool serialised(const PortEntry& e) { return get(e.wPortType) == PORTTYPE_LPT || is9x(); }

bool recordWatching(const MonitorRecord& r) {
    return get(r.wActive) == 1 && get(r.wPlay) != 0 && entry(int(get(r.wPort) % kPortEntries)).szDevice[0] != 0;
}

const char* eventName(DWORD event) {
    switch (event) {
        case DBT_QUERYCHANGECONFIG: return "DBT_QUERYCHANGECONFIG";
        case DBT_CONFIGCHANGED: return "DBT_CONFIGCHANGED";
        case DBT_CONFIGCHANGECANCELED: return "DBT_CONFIGCHANGECANCELED";
        case DBT_DEVICEQUERYREMOVE: return "DBT_DEVICEQUERYREMOVE";
        case DBT_DEVICEQUERYREMOVEFAILED: return "DBT_DEVICEQUERYREMOVEFAILED";
        case DBT_DEVICEREMOVEPENDING: return "DBT_DEVICEREMOVEPENDING";
        case DBT_DEVICEREMOVECOMPLETE: return "DBT_DEVICEREMOVECOMPLETE";
        case DBT_DEVICETYPESPECIFIC: return "DBT_DEVICETYPESPECIFIC";
        case DBT_USERDEFINED: return "DBT_USERDEFINED";
        default: return nullptr;
    }
}

}  // namespace

// --- reader -------------------------------------------------------------
// Phases: 0 top of the loop, 1 after the one-second pause of a release on
// the older systems, 2 waiting for the writer to finish (shared parallel
// handle). The reader reads into blocks of its own and posts the alerts in
// them at once (also while the port is held); the rest it hands on in
// ReadBuffer only when the block before has been taken, so nothing nobody
// has taken is overwritten. A block nobody takes within kReceivedKeepMs is
// dropped, and a transaction about to write its command has the kept ones
// dropped, so no reply waits there for a later command. A loopback answer
// is recognised at once, also while a block waits, so a link test never
// waits for the consumer.

namespace {

void handOn(ReaderState& s, PortEntry& e) {
    // Blocks a transaction had dropped go; the places of link test answers
    // stay, since every answer is counted.
    DWORD discard = get(guards().discard[s.entry]);
    std::erase_if(s.pending, [discard](const ReaderState::Block& b) { return !b.linkAnswer && b.discard != discard; });
    if (get(e.wReceived) != 0) {
        if (GetTickCount() - s.handedAt < DWORD(kReceivedKeepMs)) return;
        DebugPrint("Portshare : ReadProc drops %i bytes nobody took\n", int(get(e.wReceived)));
        put(e.wReceived, 0);
    }
    // A link test's answer is counted once the blocks read before it were
    // taken: its writer, woken by the count, has every one of them then.
    while (!s.pending.empty() && s.pending.front().linkAnswer) {
        s.pending.pop_front();
        DebugPrint("Portshare : ReadProc got loopback\n");
        linkAnswerSeen(s.entry);
    }
    if (s.pending.empty()) return;
    std::vector<BYTE>& block = s.pending.front().bytes;
    std::memcpy(e.ReadBuffer, block.data(), block.size());
    put(guards().handedFrom[s.entry], s.pending.front().at);
    put(guards().handedLinks[s.entry], get(guards().linkAnswered[s.entry]));
    put(e.wReceived, DWORD(block.size()));
    s.pending.pop_front();
    s.handedAt = GetTickCount();
    wake(s.entry, Wake::Received);
}

// Notes a read that brought nothing (or, with `empty` false, data) in the
// run the clients count read limits from.
void noteSilence(int index, DWORD readNo, bool empty) {
    uint64_t& word = guards().silence[index];
    if (!empty) {
        if (get(word) != 0) put(word, 0);
        return;
    }
    uint64_t w = get(word);
    DWORD first = DWORD(w >> 32), run = DWORD(w);
    if (run == 0) first = readNo;
    put(word, uint64_t(first) << 32 | (run + 1));
    wake(index, Wake::Received);
}

// A reader that stops reading for a while closes the handle it kept open.
DWORD pauseReading(const ReaderState& s, DWORD ms) {
    if (ownsReadHandle(s.entry)) CloseReadHandle(s.entry);
    return ms;
}

}  // namespace

void readerBegin(ReaderState& s) {
    DebugPrint("Portshare : START READ THREAD\n");
    s.entry = int(get(record(0).wPort) % kPortEntries);
    put(entry(s.entry).hRead, kClosedHandle);
    s.phase = 0;
    s.waited = 0;
    s.handedAt = GetTickCount();
    s.pending.clear();
}

void readerEnd(ReaderState& s) {
    // The link test answers it read are counted, whatever it still kept.
    for (const ReaderState::Block& b : s.pending)
        if (b.linkAnswer) linkAnswerSeen(s.entry);
    s.pending.clear();
    if (ownsReadHandle(s.entry)) CloseReadHandle(s.entry);
    DebugPrint("Portshare : END READ THREAD\n");
}

DWORD readerStep(ReaderState& s) {
    MonitorRecord& r = record(0);
    PortEntry& e = entry(s.entry);
    if (get(r.wThreadState) == 0) return kStepEnd;
    handOn(s, e);
    switch (s.phase) {
        case 0:
            if (!recordWatching(r)) return pauseReading(s, 500);
            if (is9x() && get(e.wReleased)) {
                s.phase = 1;
                return 1000;
            }
            [[fallthrough]];
        case 1:
            if (s.phase == 1) {
                s.phase = 0;
                put(e.wReleased, 0);
                if (portHeld(s.entry)) return 1;
            }
            if (get(r.wPlay) != 1) return pauseReading(s, 500);
            // Off-line: look again after a pause, but read while a link
            // test waits for the device's answer, so the port can come back.
            if (get(e.wPortStatus) == 0 && !linkTestsOut(s.entry)) return pauseReading(s, 500);
            // With blocks waiting, read on only for a link test.
            if (!s.pending.empty() && (!linkTestsOut(s.entry) || s.pending.size() >= kReaderPending)) return 1;
            s.phase = 2;
            s.waited = 0;
            [[fallthrough]];
        case 2:
            if (serialised(e) && get(e.wWriting) && s.waited < 10000) {
                ++s.waited;
                return 1;
            }
            s.phase = 0;
            break;
    }
    // A client's transaction reads the port itself: its reply is its own.
    // Looked at before the read is marked (a mark left by a process that
    // died is cleared there), and again after, so that of the two marks set
    // at once, one side always sees the other's.
    if (directRunning(s.entry)) return pauseReading(s, 1);
    put(e.wReading, 1);
    if (get(guards().direct[s.entry]) != 0) {
        put(e.wReading, 0);
        return pauseReading(s, 1);
    }
    if (OpenReadHandle(s.entry) != 0 || !ownsReadHandle(s.entry)) {
        put(e.wReading, 0);
        return 500;
    }
    std::vector<BYTE> block(kPortBuffer);
    const DWORD readNo = std::atomic_ref<DWORD>(guards().readsBegun[s.entry]).fetch_add(1) + 1;
    LONG n = ReadDataPort(s.entry, 0, block.data(), LONG(block.size()));
    DWORD discard = get(guards().discard[s.entry]);
    noteSilence(s.entry, readNo, n <= 0);
    // As the writer's: kept open while reads bring data, but closed after
    // each read of a parallel port or of the older systems, and after a
    // read that brought nothing (a time-out, or a device that went away).
    if (serialised(e) || n <= 0) CloseReadHandle(s.entry);
    put(e.wReading, 0);
    if (n <= 0) {
        if (get(e.wPortType) == PORTTYPE_LPT) return 1000;
        if (is9x()) return 400;
        return 1;
    }
    // After a read that brought data the next one starts at once on a USB
    // port (it waits in the driver), so the reply to a command written just
    // after does not wait for the reader's pause. The shared parallel handle
    // keeps a pause between reads, in which the writer takes its turn.
    const DWORD next = serialised(e) ? 1 : 0;
    if (isLoopbackAnswer(block.data(), size_t(n))) {
        // Counted in its place among the blocks read (see handOn).
        s.pending.push_back({{}, discard, get(guards().arrived[s.entry]), true});
        handOn(s, e);
        return next;
    }
    n = LONG(takeAlerts(0, block.data(), size_t(n)));
    if (n == 0) return next;
    block.resize(size_t(n));
    DWORD at = std::atomic_ref<DWORD>(guards().arrived[s.entry]).fetch_add(DWORD(n));
    s.pending.push_back({std::move(block), discard, at});
    handOn(s, e);
    return next;
}

// --- writer -------------------------------------------------------------
// A piece is written from WriteBuffer and its count reported in wSent, and
// only then may its client queue the next. A client that marks its piece
// as one of a print transfer's with more to follow (kPieceAhead) lets the
// writer take it ahead of its write instead: the writer copies it to its
// stage, reports it taken and empties the queue at once, so the client
// copies its next piece while the device takes the ones before. The stage
// is written in one write when it is full, when a piece of another
// transfer or the transfer's last piece comes, or when no piece has come
// for kStageWaitMs. The last piece waits for its own write as every piece
// of a command does, so a transfer answers only once all of its bytes are
// written; when the stage could not be written, the transfer's next piece
// is given back unwritten, which fails the transfer at that hand-over.

namespace {

// The piece is given back unwritten (no count, the queue emptied), so its
// client fails at once instead of offering it again and again.
void giveBack(WriterState& s, PortEntry& e) {
    put(e.wWriting, 0);
    put(e.wSent, 0);
    put(guards().taken[s.entry], 0);
    put(e.wQueued, 0);
    wake(s.entry, Wake::Sent);
}

// Writes the bytes to the port, opening it when it is closed; answers the
// count written, or -1 when the port could not be opened. The parallel
// port's one handle is shared with the reader, and the older systems pace
// each transfer: it is closed after every write there. A failed write
// closes it too, so the next write opens the port anew (a device that came
// back on another path is found again).
LONG writeOut(WriterState& s, PortEntry& e, const BYTE* data, LONG size) {
    put(e.wWriting, 1);
    OpenWriteHandle(s.entry);
    if (!ownsWriteHandle(s.entry)) {
        put(e.wWriting, 0);
        return -1;
    }
    LONG n = SendDataPort(s.entry, 0, data, size);
    if (serialised(e) || n <= 0) CloseWriteHandle(s.entry);
    s.lastWrite = GetTickCount();
    put(e.wWriting, 0);
    return n;
}

// Writes the staged pieces; false when they were not all written (their
// transfer's next piece is then given back).
bool writeStage(WriterState& s, PortEntry& e) {
    if (s.stage.empty()) return true;
    const bool whole = writeOut(s, e, s.stage.data(), LONG(s.stage.size())) == LONG(s.stage.size());
    if (!whole) {
        // Cut short, the stage's write failed as a whole.
        if (ownsWriteHandle(s.entry)) CloseWriteHandle(s.entry);
        DebugPrint("Portshare : WriteProc could not write %i bytes taken ahead\n", int(s.stage.size()));
        s.failedFor = s.stageFor;
    }
    s.stage.clear();
    return whole;
}

}  // namespace

void writerBegin(WriterState& s) {
    DebugPrint("Portshare : START WRITE THREAD\n");
    s.entry = int(get(record(0).wPort) % kPortEntries);
    put(record(0).wThreadState, 1);
    put(entry(s.entry).hWrite, kClosedHandle);
    s.phase = 0;
    s.lastWrite = GetTickCount();
    s.stage.clear();
    s.stage.reserve(kStageBytes);
    s.failedFor = 0;
}

void writerEnd(WriterState& s) {
    // What was taken is written, as a piece taken is before the thread ends.
    writeStage(s, entry(s.entry));
    if (ownsWriteHandle(s.entry)) CloseWriteHandle(s.entry);
    DebugPrint("Portshare : END WRITE THREAD\n");
}

DWORD writerStep(WriterState& s) {
    MonitorRecord& r = record(0);
    PortEntry& e = entry(s.entry);
    s.idle = false;
    if (get(r.wThreadState) == 0) return kStepEnd;
    if (!recordWatching(r)) {
        writeStage(s, e);
        if (ownsWriteHandle(s.entry)) CloseWriteHandle(s.entry);
        return 10;
    }
    DWORD queued = get(e.wQueued);
    if (queued == 0) {
        if (!s.stage.empty() && GetTickCount() - s.stagedAt >= kStageWaitMs) writeStage(s, e);
        // Between the pieces of a transfer the handle stays open; it is
        // closed once no piece has come for a while.
        if (s.stage.empty() && ownsWriteHandle(s.entry) && GetTickCount() - s.lastWrite >= DWORD(kWriteKeepOpenMs))
            CloseWriteHandle(s.entry);
        s.idle = true;
        return s.stage.empty() ? 5 : 1;
    }
    if (serialised(e) && get(e.wReading)) return 1;
    const DWORD mark = std::atomic_ref<DWORD>(guards().piece[s.entry]).exchange(0);
    const DWORD transfer = mark & ~kPieceAhead;
    if (s.failedFor != 0) {
        const bool failed = transfer == s.failedFor;
        s.failedFor = 0;
        if (failed) {
            giveBack(s, e);
            return 1;
        }
    }
    const DWORD size = std::min<DWORD>(queued, kPortBuffer);
    // Pieces of another transfer come after the staged ones: those go first.
    if (!s.stage.empty() && (transfer == 0 || transfer != s.stageFor)) writeStage(s, e);
    // The shared parallel handle and the older systems write each piece on
    // its own turn: there every piece waits for its write.
    if ((mark & kPieceAhead) && transfer != 0 && !serialised(e)) {
        s.stage.insert(s.stage.end(), e.WriteBuffer, e.WriteBuffer + size);
        s.stageFor = transfer;
        s.stagedAt = GetTickCount();
        put(guards().taken[s.entry], size);
        put(e.wQueued, 0);
        wake(s.entry, Wake::Sent);
        // A full stage is written while the client copies its next piece.
        if (s.stage.size() + kPortBuffer > kStageBytes) writeStage(s, e);
        s.idle = true;
        return 1;
    }
    // The transfer's last piece: what was taken of it before is written first.
    if (!s.stage.empty() && !writeStage(s, e)) {
        s.failedFor = 0;
        giveBack(s, e);
        return 1;
    }
    const LONG n = writeOut(s, e, e.WriteBuffer, LONG(size));
    if (n < 0) {
        // The next piece opens the port anew.
        DebugPrint("Portshare : Invalid Write Handle - Portshare will try again\n");
        giveBack(s, e);
        return 1;
    }
    // The count first, then the queue cleared: a client that sees the queue
    // empty with no count (and nothing taken ahead) knows the piece was
    // taken and nothing written.
    put(e.wSent, DWORD(n > 0 ? n : 0));
    put(e.wQueued, 0);
    wake(s.entry, Wake::Sent);
    s.idle = true;
    return 1;
}

// --- monitor ------------------------------------------------------------

DWORD PostAlert(int rec, DWORD alertId, LPARAM lParam) {
    MonitorRecord& r = record(rec);
    if (alertId == ALERT_PORT_STATUS) lParam = 1 - LPARAM(get(entry(int(get(r.wPort) % kPortEntries)).wPortStatus));
    if (get(r.wActive) != 1) return 0;
    for (int i = 0; i < kAlertWindows; ++i) {
        HWND w = get(r.hwndAlert[i]);
        if (!w) continue;
        PostMessageA(w, WM_PORT_ALERT, ALERT_BASE + alertId, lParam);
        DebugPrint("Portshare : PostAlert %x (%i) to %x\n", unsigned(ALERT_BASE + alertId), int(lParam), unsigned(w));
    }
    return 1;
}

void DecodeAlert(int rec, const BYTE* b, size_t size) {
    if (size < 6 || b[0] != 0x73 || b[1] != 0xFF || b[2] != 0x08) return;
    BYTE d1 = b[4], d2 = b[5];
    switch (b[3]) {
        case ALERTTYPE_USER_OPERATION:
            DebugPrint("Portshare : User Operation Notification DSA\n");
            PostAlert(rec, d1 == 7 ? 6 : d1, d2);
            break;
        case ALERTTYPE_DOT_COUNT: DebugPrint("Portshare : Dot Count Change Notification DSA\n"); break;
        case ALERTTYPE_COVER_OPEN: DebugPrint("Portshare : Cover Open DSA\n"); break;
        case ALERTTYPE_FAX_MEMORY_FULL: DebugPrint("Portshare : Fax Memory Full DSA\n"); break;
        case ALERTTYPE_SET_TIME:
            DebugPrint("Portshare : Set Time Alert DSA\n");
            PostAlert(rec, ALERT_SET_TIME, 0);
            break;
        case ALERTTYPE_MENU_POPULATION: {
            DebugPrint("Portshare : Menu Population Alert DSA\n");
            // The first data byte shifted left by 8 more bits than the second, kept to 31 bits.
            uint64_t v = unsigned(8 + d2) < 40 ? (uint64_t(d1) << (8 + d2)) : 0;
            PostAlert(rec, ALERT_MENU_POPULATION, LPARAM(v & 0x7FFFFFFF));
            break;
        }
        default: break;
    }
}

void ParseAlertBuffer(int rec) {
    MonitorRecord& r = record(rec);
    const BYTE* data = r.AlertBuffer;
    size_t n = std::min<size_t>(get(r.wAlertBytes), kPortBuffer);
    size_t pos = 0;
    while (pos < n && data[pos] != devicepacket::kStart) {
        DebugPrint(" [%02x]", unsigned(data[pos]));
        ++pos;
    }
    while (pos < n) {
        size_t end = pos + 1;
        while (end < n && data[end] != devicepacket::kStart) ++end;
        size_t len = end - pos;
        bool cut = false;
        if (len > 255) {
            len = 255;
            cut = true;
        }
        // Bytes 5 to 10 are decoded: shorter packets are ignored.
        if (len >= 11 && data[pos + 3] == devicepacket::kAlert) DecodeAlert(rec, data + pos + 5, len - 5);
        if (cut) break;
        pos = end;
    }
}

DWORD CheckPort(int rec) {
    MonitorRecord& r = record(rec);
    int index = int(get(r.wPort) % kPortEntries);
    PortEntry& e = entry(index);
    DebugPrint("CheckPort entry %i\n", int(get(e.wLoopback)));
    // One pause after a release; the older systems' reader clears the
    // marker itself, elsewhere it is cleared here, so the pause never repeats.
    if (get(e.wReleased)) {
        Sleep(1000);
        if (!is9x()) put(e.wReleased, 0);
    }
    // What the reader hands on while the port is held is the holder's (the
    // alerts in it are posted by the reader itself). A parallel port is
    // tested through the port itself, which is the holder's then; a USB
    // port's link state is the device's presence, watched (and each change
    // posted) also while a client holds the port.
    bool held = portHeld(index);
    if (held && get(e.wPortType) != PORTTYPE_USB) return 0;
    DWORD received = held ? 0 : get(e.wReceived);
    if (received > 0) {
        size_t n = std::min<size_t>(received, kPortBuffer);
        std::memcpy(r.AlertBuffer, e.ReadBuffer, n);
        put(r.wAlertBytes, DWORD(n));
        put(e.wReceived, 0);
        return DWORD(n);
    }
    // A parallel port is tested with the link test: not while one is out.
    if (get(e.wPortType) != PORTTYPE_LPT || !linkTestsOut(index)) {
        // One step, so that of the monitor and a device arrival seeing the
        // same change only one posts it.
        DWORD now = GetPortStatus(index);
        DWORD old = std::atomic_ref<DWORD>(e.wPortStatus).exchange(now);
        if (now != old) {
            DebugPrint("Portshare : wPortStatus = %i\n", int(now));
            if (is9x() && get(e.wPortType) == PORTTYPE_USB && now == 1) SendLoopback(index);
            if (get(r.wActive) == 1) PostAlert(rec, ALERT_PORT_STATUS, 0);
        }
    }
    // A link test's answer was read (its writer has it counted as its own):
    // the device answers, so the port is on-line.
    if (takeLinkMark(index)) {
        DebugPrint("Portshare : wCheckPort : I got an Loopback command\n");
        DWORD old = std::atomic_ref<DWORD>(e.wPortStatus).exchange(1);
        if (old != 1 && get(r.wActive) == 1) PostAlert(rec, ALERT_PORT_STATUS, 0);
    }
    return 0;
}

}  // namespace portshare

using namespace portshare;

DWORD StartPortshare(HWND host) {
    if (!sectionsMapped()) return 0;
    put(header().hwndHost, host);
    setOSClass();
    clearTables();
    HKEY key = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPortshareKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 0;
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExA(key, "DebugLog", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD) {
        put(header().wDebugLog, value);
    } else {
        DWORD zero = 0;
        RegSetValueExA(key, "DebugLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    }
    DWORD w = host;
    RegSetValueExA(key, "hWndPortshare", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&w), sizeof w);
    DebugPrint("Portshare : StartPortshare hWndPortshare = %x\n", unsigned(host));
    RegCloseKey(key);
    return 0;
}

DWORD EndPortshare(DWORD) {
    if (!sectionsMapped()) return 0;
    put(header().hwndHost, 0);
    clearTables();
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortshareKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        DWORD zero = 0;
        RegSetValueExA(key, "hWndPortshare", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
        RegCloseKey(key);
    }
    return 0;
}

DWORD ReadProc(DWORD) {
    if (!sectionsMapped()) return 0;
    ReaderState s;
    readerBegin(s);
    for (;;) {
        DWORD d = readerStep(s);
        if (d == kStepEnd) break;
        Sleep(d);
    }
    readerEnd(s);
    return 0;
}

DWORD WriteProc(DWORD) {
    if (!sectionsMapped()) return 0;
    WriterState s;
    writerBegin(s);
    for (;;) {
        DWORD d = writerStep(s);
        if (d == kStepEnd) break;
        if (!s.idle) {
            Sleep(d);
            continue;
        }
        // With nothing queued the writer sleeps until a client queues a
        // piece, or until staged pieces are to be written all the same.
        DWORD wait = kWriterIdleWaitMs;
        if (!s.stage.empty()) {
            DWORD staged = GetTickCount() - s.stagedAt;
            wait = staged < kStageWaitMs ? kStageWaitMs - staged : 0;
        }
        waitWord(entry(s.entry).wQueued, s.entry, Wake::Queued, wait);
    }
    writerEnd(s);
    return 0;
}

DWORD GlobalMonitor() {
    if (!sectionsMapped()) return 0;
    for (int i = 0; i < kMonitorRecords; ++i) {
        MonitorRecord& r = record(i);
        if (get(r.wActive) != 1 || get(r.wPlay) != 1) continue;
        if (CheckPort(i) > 0) {
            ParseAlertBuffer(i);
            put(r.wAlertBytes, 0);
        }
    }
    return 0;
}

DWORD HandlePlugin(DWORD event) {
    if (!sectionsMapped()) return 1;
    if (event == DBT_DEVICEARRIVAL) {
        DebugPrint("Portshare : WM_DEVICECHANGE - DBT_DEVICEARRIVAL\n");
        for (int i = 0; i < kPortEntries; ++i) {
            PortEntry& e = entry(i);
            if (get(e.wInUse) != 1 || get(e.wPortStatus) != 0) continue;
            char port[256];
            GetPortNameReg(e.szPrinter, port);
            copyText(e.szPortName, sizeof e.szPortName, port);
            ResolvePort(i, e.szPortName);
            DWORD now = GetPortStatus(i);
            DWORD old = std::atomic_ref<DWORD>(e.wPortStatus).exchange(now);
            DWORD m = FindMonitor(e.szPrinter, i);
            // A device that came back answers nothing asked before it went.
            if (old == 0 && now == 1) forgetLinkTests(i);
            if (old == 0 && now == 1 && isMonitorIndex(m)) PostAlert(int(m), ALERT_PORT_STATUS, 0);
        }
    } else if (const char* name = eventName(event)) {
        DebugPrint("Portshare : WM_DEVICECHANGE - %s\n", name);
    }
    return 1;
}

LRESULT SendError(DWORD, DWORD) {
    if (!sectionsMapped()) return 0;
    return SendMessageA(get(header().hwndHost), WM_HOST_ERROR, 0, 0);
}

DWORD PostError(DWORD, DWORD) {
    if (!sectionsMapped()) return 0;
    PostMessageA(get(header().hwndHost), WM_HOST_ERROR, 0, 0);
    return 0;
}

DWORD RegisterForAlert(HWND window, const char* printer, DWORD clientFlags) {
    if (!sectionsMapped()) return 0;
    DebugPrint("Portshare : RegisterForAlert for %s\n", printer ? printer : "");
    if (!hostAlive()) return 0;
    if (!printerNameFits(printer)) return PORT_NOSLOT;
    CreatePrinterKey(printer);
    put(header().wClientSeen, 1);
    char port[256];
    GetPortNameReg(printer, port);
    int e = FindPort(printer, port);
    if (e < 0) return PORT_NOSLOT;
    DWORD m = FindMonitor(printer, e);
    if (isMonitorIndex(m)) {
        MonitorRecord& r = record(int(m));
        // A window registers once: registering again (after a restart of
        // the host, say) keeps its one slot, so it gets each alert once.
        for (int i = 0; i < kAlertWindows; ++i)
            if (window != 0 && get(r.hwndAlert[i]) == window) return m + 1;
        for (int i = 0; i < kAlertWindows; ++i) {
            DWORD slot = get(r.hwndAlert[i]);
            // A slot of a window that died without unregistering counts as free.
            bool dead = slot != 0 && !IsWindow(slot);
            if (slot != 0 && !dead) continue;
            if (!std::atomic_ref<DWORD>(r.hwndAlert[i]).compare_exchange_strong(slot, window)) continue;
            if (!dead) put(r.wAlertWindows, get(r.wAlertWindows) + 1);
            return m + 1;
        }
        return 0;
    }
    if (m == PORT_MONITORED) return PORT_MONITORED;
    int rec = -1;
    for (int i = 0; i < kMonitorRecords && rec < 0; ++i) {
        DWORD inactive = 0;
        if (std::atomic_ref<DWORD>(record(i).wActive).compare_exchange_strong(inactive, 1)) rec = i;
    }
    if (rec < 0) return 6;
    MonitorRecord& r = record(rec);
    for (int i = 0; i < kAlertWindows; ++i) put(r.hwndAlert[i], 0);
    put(r.hwndAlert[0], window);
    put(r.wAlertWindows, 1);
    put(r.wPlay, 1);
    put(r.wClientFlags, clientFlags);
    put(entry(e).wClientFlags, clientFlags);
    copyText(r.szPrinter, sizeof r.szPrinter, printer);
    put(r.wPort, DWORD(e));
    clearBusy(rec);
    put(r.wAlertBytes, 0);
    put(r.wThreadState, 2);
    put(flags().wAlertFlag, 1);
    SendMessageA(get(header().hwndHost), WM_HOST_START_MONITOR, 0, 0);
    int i = 0;
    for (; i < 1000 && get(r.wThreadState) == 2; ++i) Sleep(1);
    DebugPrint(get(r.wThreadState) == 2 ? "Portshare : Timeout for waiting WRITE THREAD start\n"
                                        : "Portshare : Monitor is started\n");
    if (get(entry(e).wPortType) == PORTTYPE_USB) {
        if (is9x())
            SendLoopback(e);
        else if (isNT() && readDword(kPortshareKey, "KivUsbOpen", true).value_or(0) != 0)
            SendLoopback(e);
    }
    put(entry(e).wPortStatus, GetPortStatus(e));
    PostAlert(rec, ALERT_PORT_STATUS, 0);
    DebugPrint("Portshare : RegisterForAlert returns %x\n", unsigned(rec + 1));
    return DWORD(rec + 1);
}

DWORD UnRegisterForAlert(HWND window, DWORD handle) {
    if (!sectionsMapped()) return 0;
    if (get(header().hwndHost) == 0 || !validHandle(handle)) return 0;
    MonitorRecord& r = record(int(handle) - 1);
    if (get(r.wActive) != 1) return 0;
    if (get(r.wAlertWindows) > 1) {
        put(flags().wAlertFlag, 0);
        for (int i = 0; i < kAlertWindows; ++i) {
            if (get(r.hwndAlert[i]) == window) {
                put(r.hwndAlert[i], 0);
                put(r.wAlertWindows, get(r.wAlertWindows) - 1);
            }
        }
        return 2;
    }
    // A transaction through the threads ends before they do.
    takeBusy(int(handle) - 1);
    put(r.wActive, 0);
    put(r.wPlay, 0);
    put(r.wThreadState, 0);
    put(flags().wAlertFlag, 0);
    giveBusy(int(handle) - 1);
    int e = int(get(r.wPort) % kPortEntries);
    if (isNT() && get(entry(e).wPortType) == PORTTYPE_USB) {
        SendLoopback(e);
        Sleep(1000);
    }
    return 1;
}
