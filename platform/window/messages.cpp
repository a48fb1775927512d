// Queues, posting, sending, retrieval, dispatch and timers.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/lasterror.h"
#include "platform/base/wstr.h"
#include "platform/ipc/atom.h"
#include "platform/ipc/liveness.h"
#include "platform/ipc/sync.h"
#include "platform/window/carrier.h"
#include "platform/window/internal.h"

namespace window::detail {

namespace {

// The queue of the calling thread; its windows die with the thread.
struct QueueHolder {
    // Implements each thread's message queue and the posting, sending, retrieval, dispatch and
    // timer calls built on it, for windows of this process and, through datagrams, of other
    // processes. A thread's Queue is made on first use by myQueue and registered in
    // process().queues; at thread exit its QueueHolder forgets the thread's windows and drops the
    // queue. Posts land in the posted or input deque directly or as kWirePost/kWireInput
    // datagrams, and sends become SentItems in the target thread's sent deque, while a waiting
    // sender keeps serving its own incoming sends until a reply keyed by its send id appears in
    // replies. nextMessage serves sent messages first, then posted, input, quit, paint and timer
    // messages, and onDatagram turns each arriving datagram into the same queue entries.
    std::shared_ptr<Queue> q;
    // Runs at thread exit. The thread's windows are collected under process().m and forgotten
    // after that hold ends, then the queue is erased so queueOf stops finding the thread and
    // replies or posts to it are dropped.
    ~QueueHolder() {
        if (!q) return;
        std::vector<HWND> mine;
        {
            std::lock_guard<std::recursive_mutex> hold(process().m);
            for (auto& [h, w] : process().windows)
                if (w->tid == q->tid) mine.push_back(h);
        }
        for (HWND h : mine) forgetWindow(h);
        std::lock_guard<std::recursive_mutex> hold(process().m);
        process().queues.erase(q->tid);
    }
};
thread_local QueueHolder t_holder;

// One counter serves sends and probes, so within this process a reply's id names exactly one of
// them.
std::atomic<uint64_t> g_nextSendId{1};
// Ids for thread timers (hwnd 0), issued in increasing order by SetTimer whatever id the caller
// passed.
std::atomic<UINT_PTR> g_nextThreadTimer{0x7FFF};

// A thread that has not taken its messages for this long is hung.
constexpr auto kHungAfter = std::chrono::seconds(5);
// How often a waiting sender asks the receiving thread whether it takes
// its messages.
constexpr auto kProbeEvery = std::chrono::milliseconds(250);

// The sends of this process that gave up waiting, until their late answer
// comes: a thread that has left one unanswered for kHungAfter is hung.
struct Unanswered {
    DWORD pid = 0;
    DWORD tid = 0;
    // The time the send began (realStart), not the time it gave up, so a send whose timeout was at
    // least kHungAfter marks its thread hung at once.
    std::chrono::steady_clock::time_point since;
};
std::mutex g_unansweredLock;
std::map<uint64_t, Unanswered> g_unanswered;

void rememberUnanswered(uint64_t id, const Unanswered& u) {
    std::lock_guard<std::mutex> hold(g_unansweredLock);
    g_unanswered[id] = u;
}

void forgetUnanswered(uint64_t id) {
    std::lock_guard<std::mutex> hold(g_unansweredLock);
    g_unanswered.erase(id);
}

// True when an abandoned send to this exact thread began at least kHungAfter ago and is still
// unanswered. A late reply removes the entry through forgetUnanswered, which clears the mark.
bool knownHung(DWORD pid, DWORD tid) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(g_unansweredLock);
    for (const auto& [id, u] : g_unanswered)
        if (u.pid == pid && u.tid == tid && now - u.since >= kHungAfter) return true;
    return false;
}

// Matching the start time as well as the pid keeps a row left by an earlier process with the same
// pid from counting as ours.
bool ownRecord(const WindowRecord& r) {
    return r.pid == GetCurrentProcessId() && r.pidStart == ipc::selfStartTime();
}

// The process a thread id belongs to (0 when there is no such thread).
DWORD processOfThread(DWORD tid) {
    // Reads the Tgid line of /proc/<tid>/status, the process the thread belongs to; a missing file
    // or line gives 0.
    std::ifstream f("/proc/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("Tgid:", 0) == 0) return static_cast<DWORD>(std::strtoul(line.c_str() + 5, nullptr, 10));
    return 0;
}

// Within the process the result goes straight into the sender's replies and wakes it. A sender
// whose thread has ended, or that gave up (its id in abandoned), gets nothing and its unanswered
// entry is cleared. Across processes a kWireReply datagram carries the result, and onDatagram
// applies the same rules there.
void reply(const SentItem& item, LRESULT result) {
    if (item.fromPid == GetCurrentProcessId()) {
        auto q = queueOf(item.fromTid);
        if (!q) {  // the sender's thread has ended
            forgetUnanswered(item.sendId);
            return;
        }
        std::lock_guard<std::mutex> hold(q->m);
        if (q->abandoned.erase(item.sendId)) {
            forgetUnanswered(item.sendId);
            return;
        }
        q->replies[item.sendId] = result;
        q->cv.notify_all();
        return;
    }
    WireHeader h{};
    h.kind = kWireReply;
    h.targetTid = item.fromTid;
    h.message = item.msg.message;
    h.senderPid = GetCurrentProcessId();
    h.senderTid = GetCurrentThreadId();
    h.sendId = item.sendId;
    h.result = result;
    transportSend(item.fromPid, h, nullptr, 0);
}

// Rebuilds lParam from the payload before the call: WM_COPYDATA gets a COPYDATASTRUCT pointing
// into the payload, kPayloadBytes gets the payload's address, and other kinds keep the lParam that
// came with the message. Both pointers point into item and are valid only during the call.
void deliverSent(Queue& q, SentItem& item) {
    if (item.payloadKind == kPayloadProbe) {  // the thread takes its messages
        reply(item, 1);
        return;
    }
    LPARAM l = item.msg.lParam;
    COPYDATASTRUCT cds{};
    if (item.payloadKind == kPayloadCopyData && item.payload.size() >= 8) {
        uint64_t data = 0;
        // The first 8 bytes are dwData least significant first, as sendCore writes them, so 01 00
        // 00 00 00 00 00 00 gives 1; the rest is cbData bytes.
        for (int i = 7; i >= 0; --i) data = (data << 8) | item.payload[static_cast<size_t>(i)];
        cds.dwData = static_cast<ULONG_PTR>(data);
        cds.cbData = static_cast<DWORD>(item.payload.size() - 8);
        cds.lpData = cds.cbData ? item.payload.data() + 8 : nullptr;
        l = reinterpret_cast<LPARAM>(&cds);
    } else if (item.payloadKind == kPayloadBytes) {
        l = item.payload.empty() ? 0 : reinterpret_cast<LPARAM>(item.payload.data());
    }
    LRESULT result = 0;
    auto lw = localWindow(item.msg.hwnd);
    // Only a window of this thread is called; a message for a window that is gone or belongs to
    // another thread still gets a reply of 0 when the sender waits.
    if (lw && lw->tid == GetCurrentThreadId()) {
        {
            std::lock_guard<std::mutex> hold(q.m);
            // inSend counts deliveries in progress so InSendMessage, which reads it under q.m,
            // reports TRUE inside the procedure, nested sends included.
            ++q.inSend;
        }
        result = callProc(item.msg.hwnd, item.msg.message, item.msg.wParam, l);
        std::lock_guard<std::mutex> hold(q.m);
        --q.inSend;
    }
    if (item.wantsReply) reply(item, result);
}

void pushPosted(Queue& q, const MSG& m, bool input) {
    std::lock_guard<std::mutex> hold(q.m);
    (input ? q.input : q.posted).push_back(m);
    // Wakes any wait on this queue, whether in nextMessage or in a sender's loop.
    q.cv.notify_all();
}

MSG makeMsg(HWND h, UINT m, WPARAM w, LPARAM l) {
    MSG msg{};
    msg.hwnd = h;
    msg.message = m;
    msg.wParam = w;
    msg.lParam = l;
    msg.time = GetTickCount();
    return msg;
}

bool liveRecord(HWND h, WindowRecord& r) {
    if (!tableRead(h, r) || !recordAlive(r)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

// Same-process posts go straight into the target thread's queue with lParam untouched, and posts
// to another process become datagrams. Only ordinary posts, not input, look for a carrier: pack
// may rewrite the travelling lParam and yield bytes sent as a kPayloadCarried payload. When pack
// refuses, the post fails with the last error pack set.
bool postTo(const WindowRecord& r, UINT m, WPARAM w, LPARAM l, bool input) {
    if (ownRecord(r)) {
        auto q = queueOf(r.tid);
        if (!q) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        pushPosted(*q, makeMsg(r.hwnd, m, w, l), input);
        return true;
    }
    WireHeader h{};
    h.kind = input ? kWireInput : kWirePost;
    h.targetHwnd = r.hwnd;
    h.targetTid = r.tid;
    h.message = m;
    h.wParam = w;
    h.lParam = l;
    h.senderPid = GetCurrentProcessId();
    h.senderTid = GetCurrentThreadId();
    h.time = GetTickCount();
    // The data a handle in lParam stands for travels with the post.
    std::vector<BYTE> carried;
    if (!input) {
        window::PostCarrier carrier = window::postCarrierFor(m);
        if (carrier.pack) {
            LPARAM travelling = l;
            if (!carrier.pack(window::CarriedPost{r.hwnd, m, w, h.senderPid, r.pid}, travelling, carried))
                return false;
            h.lParam = travelling;
            if (!carried.empty()) {
                h.payloadKind = kPayloadCarried;
                h.payloadSize = static_cast<DWORD>(carried.size());
            }
        }
    }
    if (!transportSend(r.pid, h, carried.data(), carried.size())) {
        // A failed datagram reports out of memory when the carried bytes exceed kMaxPayload and
        // out of quota otherwise.
        SetLastError(carried.size() > kMaxPayload ? ERROR_NOT_ENOUGH_MEMORY : ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    return true;
}

// The targets of HWND_BROADCAST: live rows of any process with no parent, no WS_CHILD style and
// not message-only, in the snapshot's creation order.
std::vector<WindowRecord> topLevelWindows() {
    std::vector<WindowRecord> out;
    for (const WindowRecord& r : tableSnapshot())
        if (r.parent == 0 && !(r.style & WS_CHILD) && !(r.flags & kMessageOnly) && recordAlive(r)) out.push_back(r);
    return out;
}

struct SendOutcome {
    bool ok = false;
    LRESULT value = 0;
};

// Asks the window's thread whether it takes its messages: the thread
// answers `id` whenever it next takes sent messages.
void sendProbe(const WindowRecord& r, uint64_t id) {
    // A probe carries no message; deliverSent answers it with 1 once the target thread next takes
    // sent messages, in nextMessage or in its own send loop. A thread with no queue gets no probe
    // and sends no answer, so the sender's lastSign stops advancing.
    if (ownRecord(r)) {
        auto tq = queueOf(r.tid);
        if (!tq) return;
        SentItem item;
        item.payloadKind = kPayloadProbe;
        item.wantsReply = true;
        item.fromPid = GetCurrentProcessId();
        item.fromTid = GetCurrentThreadId();
        item.sendId = id;
        std::lock_guard<std::mutex> hold(tq->m);
        tq->sent.push_back(std::move(item));
        tq->cv.notify_all();
        return;
    }
    WireHeader hd{};
    hd.kind = kWireProbe;
    hd.targetTid = r.tid;
    hd.senderPid = GetCurrentProcessId();
    hd.senderTid = GetCurrentThreadId();
    hd.sendId = id;
    transportSend(r.pid, hd, nullptr, 0);
}

enum class SendMode { Wait, Notify };

// Sends (or, as a notify, delivers without waiting); `flags` are the
// SMTO_* of SendMessageTimeout.
SendOutcome sendCore(HWND h, UINT m, WPARAM w, LPARAM l, SendMode mode, DWORD timeout, UINT flags,
                     const std::vector<BYTE>* bytes) {
    // Returns ok false with the last error set on failure. A target on the calling thread is
    // called directly. Otherwise the message becomes a SentItem in the target thread's queue or a
    // kWireSend/kWireNotify datagram, and a Wait send loops until its reply arrives, the timeout
    // or hang rule gives up, or the window disappears.
    WindowRecord r;
    if (!liveRecord(h, r)) return {};
    bool own = ownRecord(r);
    DWORD me = GetCurrentThreadId();
    // SMTO_ABORTIFHUNG gives up on a thread known or seen to be hung, and SMTO_NOTIMEOUTIFNOTHUNG
    // lets the timeout end the wait only once the thread also looks hung.
    const bool abortIfHung = (flags & SMTO_ABORTIFHUNG) != 0;
    const bool timeoutIfHung = (flags & SMTO_NOTIMEOUTIFNOTHUNG) != 0;
    // A thread already known hung fails before anything is queued, unless the target is on the
    // caller's own thread.
    if (abortIfHung && mode == SendMode::Wait && !(own && r.tid == me) && knownHung(r.pid, r.tid)) {
        SetLastError(ERROR_TIMEOUT);
        return {};
    }
    if (own && r.tid == me) {
        // Same thread: a direct call (bytes still reach the procedure as a copy).
        if (bytes) {
            std::vector<BYTE> copy(*bytes);
            return {true, callProc(h, m, w, copy.empty() ? 0 : reinterpret_cast<LPARAM>(copy.data()))};
        }
        return {true, callProc(h, m, w, l)};
    }
    DWORD kind = kPayloadNone;
    std::vector<BYTE> payload;
    if (bytes) {
        kind = kPayloadBytes;
        payload = *bytes;
    } else if (m == WM_COPYDATA && l) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        if (cds->cbData && !cds->lpData) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return {};
        }
        // This limit leaves room for the 8-byte prefix, so the payload never exceeds kMaxPayload:
        // a cbData of kMaxPayload - 8 is the largest accepted.
        if (cds->cbData > kMaxPayload - 8) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return {};
        }
        payload.resize(8 + cds->cbData);
        uint64_t data = cds->dwData;
        for (int i = 0; i < 8; ++i) payload[static_cast<size_t>(i)] = static_cast<BYTE>(data >> (8 * i));
        if (cds->cbData) std::memcpy(payload.data() + 8, cds->lpData, cds->cbData);
        kind = kPayloadCopyData;
        l = 0;
    }
    // Makes sure the caller has a queue: replies land in it, and sends reaching the caller while
    // it waits are served from it.
    auto q = myQueue();
    uint64_t id = g_nextSendId.fetch_add(1);
    bool wantsReply = mode == SendMode::Wait;
    if (own) {
        auto tq = queueOf(r.tid);
        if (!tq) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return {};
        }
        SentItem item;
        item.msg = makeMsg(h, m, w, l);
        item.payloadKind = kind;
        item.payload = std::move(payload);
        item.wantsReply = wantsReply;
        item.fromPid = GetCurrentProcessId();
        item.fromTid = me;
        item.sendId = id;
        std::lock_guard<std::mutex> hold(tq->m);
        tq->sent.push_back(std::move(item));
        tq->cv.notify_all();
    } else {
        WireHeader hd{};
        hd.kind = wantsReply ? kWireSend : kWireNotify;
        hd.targetHwnd = h;
        hd.targetTid = r.tid;
        hd.message = m;
        hd.wParam = w;
        hd.lParam = l;
        hd.senderPid = GetCurrentProcessId();
        hd.senderTid = me;
        hd.sendId = id;
        hd.time = GetTickCount();
        hd.payloadKind = kind;
        hd.payloadSize = static_cast<DWORD>(payload.size());
        if (!transportSend(r.pid, hd, payload.data(), payload.size())) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return {};
        }
    }
    // A notify succeeds once it is queued or handed to the transport, with result 0.
    if (!wantsReply) return {true, 0};

    // Wait for the answer, dispatching the sends that reach us meanwhile.
    // A send that cares whether the receiving thread hangs asks it now and
    // then whether it takes its messages: the last time it answered is the
    // last sign of it.
    DWORD start = GetTickCount();
    auto realStart = std::chrono::steady_clock::now();
    auto lastCheck = realStart;
    // lastSign starts at the send's start, so if no probe is ever answered the thread counts as
    // hung kHungAfter after the send began.
    auto lastSign = realStart;
    auto lastProbe = realStart;
    const bool watchHung = abortIfHung || timeoutIfHung;
    // The id of the single outstanding probe, 0 when none is waiting for an answer.
    uint64_t probe = 0;
    // Under a virtual clock a finite wait sleeps 1 ms on machineClock each round instead of
    // waiting 20 ms on the condition, so its GetTickCount timeout is measured in that clock's
    // time.
    bool virtualTime = timeout != INFINITE && ipc::clockIsVirtual();
    std::unique_lock<std::mutex> lk(q->m);
    // Gives up: an answer that comes later is dropped.
    auto giveUp = [&](DWORD error) {
        q->abandoned.insert(id);
        if (probe) q->abandoned.insert(probe);
        if (error == ERROR_TIMEOUT) rememberUnanswered(id, Unanswered{r.pid, r.tid, realStart});
        SetLastError(error);
        return SendOutcome{};
    };
    // Each round checks, in order, the reply, a probe's answer, incoming sends, a due probe, then
    // the give-up conditions, so a reply that has already arrived wins over a timeout.
    for (;;) {
        auto it = q->replies.find(id);
        if (it != q->replies.end()) {
            LRESULT v = it->second;
            q->replies.erase(it);
            // The probe's answer may still come; marking it abandoned drops it on arrival instead
            // of leaving it in replies.
            if (probe) q->abandoned.insert(probe);
            return {true, v};
        }
        if (probe) {
            auto answered = q->replies.find(probe);
            if (answered != q->replies.end()) {
                q->replies.erase(answered);
                probe = 0;
                lastSign = std::chrono::steady_clock::now();
            }
        }
        if (!q->sent.empty()) {
            SentItem item = std::move(q->sent.front());
            q->sent.pop_front();
            // q->m is released because deliverSent locks it to count inSend and the procedure may
            // itself send.
            lk.unlock();
            deliverSent(*q, item);
            lk.lock();
            continue;
        }
        auto now = std::chrono::steady_clock::now();
        // Only one probe is in flight at a time, and a new one goes out at most every kProbeEvery.
        if (watchHung && !probe && now - lastProbe >= kProbeEvery) {
            probe = g_nextSendId.fetch_add(1);
            lastProbe = now;
            lk.unlock();
            sendProbe(r, probe);
            lk.lock();
            continue;
        }
        const bool hungNow = watchHung && now - lastSign >= kHungAfter;
        // With a 1000 ms timeout and SMTO_NOTIMEOUTIFNOTHUNG, the send keeps waiting past 1000 ms
        // while probes are answered, and ends only once no answer has come for kHungAfter; the
        // unsigned tick difference survives a wrap.
        bool timedOut = timeout != INFINITE && GetTickCount() - start >= timeout && (!timeoutIfHung || hungNow);
        bool hung = abortIfHung && hungNow;
        bool gone = false;
        // About every 50 ms the table row is read outside q->m; a reply that arrived meanwhile
        // restarts the round, so it is taken instead of failing as a vanished window.
        if (now - lastCheck > std::chrono::milliseconds(50)) {
            lastCheck = now;
            lk.unlock();
            WindowRecord again;
            gone = !tableRead(h, again) || !recordAlive(again);
            lk.lock();
            if (q->replies.count(id)) continue;
        }
        if (timedOut || hung || gone) return giveUp(gone ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TIMEOUT);
        if (virtualTime) {
            q->cv.wait_for(lk, std::chrono::microseconds(200));
            machineClock().sleep(1);
        } else {
            q->cv.wait_for(lk, std::chrono::milliseconds(20));
        }
    }
}

// hwnd 0 becomes a thread message to the caller; a broadcast ignores each window's failure and
// returns TRUE.
BOOL postMessage(HWND h, UINT m, WPARAM w, LPARAM l, bool input) {
    if (h == 0 && !input) return PostThreadMessageA(GetCurrentThreadId(), m, w, l);
    if (h == HWND_BROADCAST) {
        for (const WindowRecord& r : topLevelWindows()) postTo(r, m, w, l, input);
        return TRUE;
    }
    WindowRecord r;
    if (!liveRecord(h, r)) return FALSE;
    return postTo(r, m, w, l, input) ? TRUE : FALSE;
}

// The windows a GetMessage filter admits: the window and its descendants.
std::set<HWND> filterSet(HWND filter) {
    // Grows the set one pass at a time until a pass adds nothing, so for A with child B and
    // grandchild C it ends as {A, B, C}; only WS_CHILD rows count, so owned windows are not
    // admitted.
    std::set<HWND> out{filter};
    bool grew = true;
    auto rows = tableSnapshot();
    while (grew) {
        grew = false;
        for (const WindowRecord& r : rows)
            if ((r.style & WS_CHILD) && out.count(r.parent) && !out.count(r.hwnd)) {
                out.insert(r.hwnd);
                grew = true;
            }
    }
    return out;
}

// Fetches the next message by the platform's order. 1: got one; 0: none
// (peek only); -1: bad filter window.
int nextMessage(MSG* out, HWND filter, UINT lo, UINT hi, UINT flags, bool wait) {
    auto q = myQueue();
    bool remove = (flags & PM_REMOVE) != 0;
    // A filter of 0xFFFFFFFF admits only messages with no window, and no WM_PAINT is made for it.
    bool threadOnly = filter == 0xFFFFFFFFu;
    std::set<HWND> admitted;
    if (filter && !threadOnly) {
        if (!IsWindow(filter)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        admitted = filterSet(filter);
    }
    // lo and hi both 0 admit every message.
    auto inRange = [&](UINT m) { return (lo == 0 && hi == 0) || (m >= lo && m <= hi); };
    auto admits = [&](HWND h) {
        if (threadOnly) return h == 0;
        return filter == 0 || admitted.count(h) != 0;
    };
    // Takes the first admitted message in range, not necessarily the oldest in the deque; without
    // PM_REMOVE it stays where it is.
    auto take = [&](std::deque<MSG>& d) {
        for (auto it = d.begin(); it != d.end(); ++it) {
            if (!admits(it->hwnd) || !inRange(it->message)) continue;
            *out = *it;
            if (remove) d.erase(it);
            return true;
        }
        return false;
    };
    for (;;) {
        std::unique_lock<std::mutex> lk(q->m);
        // Sent messages are delivered here and never returned, and the loop starts again after
        // each one, so a pending send always runs before any posted message is returned.
        if (!q->sent.empty()) {
            SentItem item = std::move(q->sent.front());
            q->sent.pop_front();
            lk.unlock();
            deliverSent(*q, item);
            continue;
        }
        if (take(q->posted) || take(q->input)) return 1;
        // The quit flag comes after posted and input messages and stays set under PM_NOREMOVE, so
        // a later GetMessage still sees it.
        if (q->quit && inRange(WM_QUIT)) {
            *out = makeMsg(0, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0);
            if (remove) q->quit = false;
            return 1;
        }
        lk.unlock();
        // WM_PAINT is made, not queued: the first visible invalid window of this thread that the
        // filter admits. It is offered again on each call until something clears invalid.
        if (inRange(WM_PAINT) && !threadOnly) {
            HWND paint = 0;
            DWORD me = GetCurrentThreadId();
            std::vector<HWND> candidates;
            {
                std::lock_guard<std::recursive_mutex> hold(process().m);
                for (auto& [h, w] : process().windows)
                    if (w->tid == me && w->invalid && admits(h)) candidates.push_back(h);
            }
            for (HWND h : candidates)
                if (IsWindowVisible(h)) {
                    paint = h;
                    break;
                }
            if (paint) {
                *out = makeMsg(paint, WM_PAINT, 0, 0);
                return 1;
            }
        }
        lk.lock();
        DWORD now = GetTickCount();
        long nextWait = -1;
        if (inRange(WM_TIMER)) {
            for (Timer& t : q->timers) {
                if (!admits(t.hwnd)) continue;
                // The tick difference is taken signed so a due time past the 32-bit wrap still
                // compares: due 5 at now 0xFFFFFFFE leaves 7.
                int32_t left = static_cast<int32_t>(t.due - now);
                if (left <= 0) {
                    *out = makeMsg(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
                    // One WM_TIMER however far behind: the next is a period from now.
                    if (remove) t.due = now + t.interval;
                    return 1;
                }
                // nextWait becomes the shortest time left among admitted timers, -1 when none.
                if (nextWait < 0 || left < nextWait) nextWait = left;
            }
        }
        if (!wait) return 0;
        auto pending = [&] { return !q->sent.empty() || !q->posted.empty() || !q->input.empty() || q->quit; };
        if (nextWait >= 0 && ipc::clockIsVirtual()) {
            // Only timers are ahead: give messages in flight a moment, then
            // move virtual time to the next due timer.
            if (!q->cv.wait_for(lk, std::chrono::milliseconds(2), pending)) {
                lk.unlock();
                machineClock().sleep(static_cast<DWORD>(nextWait));
            }
            continue;
        }
        // Otherwise waits for the nearest timer, or 100 ms when there is none, waking early for a
        // sent, posted, input or quit message; paint is re-checked only when the loop comes round.
        auto span = nextWait >= 0 ? std::chrono::milliseconds(nextWait) : std::chrono::milliseconds(100);
        q->cv.wait_for(lk, span, pending);
    }
}

}  // namespace

// Allocated once and never deleted, so queues and windows stay reachable while static objects are
// destroyed.
Process& process() {
    static auto* p = new Process;
    return *p;
}

std::shared_ptr<LocalWindow> localWindow(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> hold(process().m);
    auto it = process().windows.find(hwnd);
    return it == process().windows.end() ? nullptr : it->second;
}

std::shared_ptr<Queue> myQueue() {
    // Also starts the transport, so the thread can receive datagrams from the first call that
    // needs its queue.
    if (t_holder.q) return t_holder.q;
    auto q = std::make_shared<Queue>();
    q->tid = GetCurrentThreadId();
    {
        std::lock_guard<std::recursive_mutex> hold(process().m);
        process().queues[q->tid] = q;
    }
    t_holder.q = q;
    transportStart();
    return q;
}

std::shared_ptr<Queue> queueOf(DWORD tid) {
    std::lock_guard<std::recursive_mutex> hold(process().m);
    auto it = process().queues.find(tid);
    return it == process().queues.end() ? nullptr : it->second;
}

LRESULT callProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Hooks run only for windows this process holds; the procedure call follows whether or not a
    // hook ran.
    if (localWindow(hwnd)) runCallWndProcHooks(hwnd, message, wParam, lParam);
    return dispatchProc(hwnd, message, wParam, lParam);
}

// The procedure is copied under process().m and called after the hold ends, so other threads are
// not held up while it runs; an unknown window or a null procedure gives 0.
LRESULT dispatchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(process().m);
        auto it = process().windows.find(hwnd);
        if (it == process().windows.end()) return 0;
        proc = it->second->proc;
    }
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// A window's timers live in its owning thread's queue, found through the window's tid.
void killWindowTimers(HWND hwnd) {
    auto lw = localWindow(hwnd);
    auto q = lw ? queueOf(lw->tid) : nullptr;
    if (!q) return;
    std::lock_guard<std::mutex> hold(q->m);
    std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

void onDatagram(const WireHeader& h, std::vector<BYTE> payload) {
    switch (h.kind) {
    case kWirePost:
    case kWireInput: {
        auto lw = localWindow(h.targetHwnd);
        auto q = lw ? queueOf(lw->tid) : nullptr;
        // A post for a window this process no longer has, or whose thread has no queue, is
        // dropped.
        if (q) {
            MSG m = makeMsg(h.targetHwnd, h.message, static_cast<WPARAM>(h.wParam), static_cast<LPARAM>(h.lParam));
            m.time = h.time;
            if (h.kind == kWirePost && h.payloadKind == kPayloadCarried) {
                // Delivered only as its carrier rebuilds it.
                window::PostCarrier carrier = window::postCarrierFor(h.message);
                if (!carrier.unpack ||
                    !carrier.unpack(window::CarriedPost{h.targetHwnd, h.message, m.wParam, h.senderPid,
                                                        GetCurrentProcessId()},
                                    m.lParam, payload.data(), payload.size()))
                    break;
            }
            pushPosted(*q, m, h.kind == kWireInput);
        }
        break;
    }
    case kWireThreadPost: {
        // Thread posts carry no carrier payload; they are dropped when the target thread has no
        // queue.
        auto q = queueOf(h.targetTid);
        if (q) {
            MSG m = makeMsg(0, h.message, static_cast<WPARAM>(h.wParam), static_cast<LPARAM>(h.lParam));
            m.time = h.time;
            pushPosted(*q, m, false);
        }
        break;
    }
    case kWireSend:
    case kWireNotify: {
        SentItem item;
        item.msg = makeMsg(h.targetHwnd, h.message, static_cast<WPARAM>(h.wParam), static_cast<LPARAM>(h.lParam));
        item.payloadKind = h.payloadKind;
        item.payload = std::move(payload);
        item.wantsReply = h.kind == kWireSend;
        item.fromPid = h.senderPid;
        item.fromTid = h.senderTid;
        item.sendId = h.sendId;
        auto lw = localWindow(h.targetHwnd);
        auto q = lw ? queueOf(lw->tid) : nullptr;
        if (!q) {
            // The window is gone: a waiting sender gets 0 at once.
            if (item.wantsReply) reply(item, 0);
            break;
        }
        std::lock_guard<std::mutex> hold(q->m);
        q->sent.push_back(std::move(item));
        q->cv.notify_all();
        break;
    }
    case kWireProbe: {
        auto q = queueOf(h.targetTid);
        if (!q) break;  // the thread is gone: no answer
        SentItem item;
        item.payloadKind = kPayloadProbe;
        item.wantsReply = true;
        item.fromPid = h.senderPid;
        item.fromTid = h.senderTid;
        item.sendId = h.sendId;
        std::lock_guard<std::mutex> hold(q->m);
        q->sent.push_back(std::move(item));
        q->cv.notify_all();
        break;
    }
    // Same rules as reply() within the process: an ended thread or an abandoned id drops the
    // result and clears its unanswered entry.
    case kWireReply: {
        auto q = queueOf(h.targetTid);
        if (!q) {  // the sender's thread has ended
            forgetUnanswered(h.sendId);
            break;
        }
        std::lock_guard<std::mutex> hold(q->m);
        if (q->abandoned.erase(h.sendId)) {
            forgetUnanswered(h.sendId);
            break;
        }
        q->replies[h.sendId] = static_cast<LRESULT>(h.result);
        q->cv.notify_all();
        break;
    }
    default:
        break;
    }
}

}  // namespace window::detail

using namespace window::detail;

BOOL PostMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return postMessage(h, m, w, l, false); }
BOOL PostMessageW(HWND h, UINT m, WPARAM w, LPARAM l) { return postMessage(h, m, w, l, false); }

LRESULT SendMessageA(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Each top-level window gets a wait with no timeout but with SMTO_ABORTIFHUNG, so a thread
    // that answers no probe for kHungAfter is abandoned and cannot stall the broadcast; the result
    // is 0.
    if (h == HWND_BROADCAST) {
        for (const WindowRecord& r : topLevelWindows())
            sendCore(r.hwnd, m, w, l, SendMode::Wait, INFINITE, SMTO_ABORTIFHUNG, nullptr);
        return 0;
    }
    // Waits with no timeout and no hang check, until a reply comes or the window disappears.
    return sendCore(h, m, w, l, SendMode::Wait, INFINITE, 0, nullptr).value;
}
LRESULT SendMessageW(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessageA(h, m, w, l); }

LRESULT SendMessageTimeoutA(HWND h, UINT m, WPARAM w, LPARAM l, UINT flags, UINT timeout, DWORD_PTR* result) {
    // A broadcast reports TRUE and result 0 whatever each window answered.
    if (h == HWND_BROADCAST) {
        for (const WindowRecord& r : topLevelWindows())
            sendCore(r.hwnd, m, w, l, SendMode::Wait, timeout, flags, nullptr);
        if (result) *result = 0;
        return TRUE;
    }
    SendOutcome o = sendCore(h, m, w, l, SendMode::Wait, timeout, flags, nullptr);
    if (result) *result = static_cast<DWORD_PTR>(o.value);
    return o.ok ? TRUE : 0;
}
LRESULT SendMessageTimeoutW(HWND h, UINT m, WPARAM w, LPARAM l, UINT flags, UINT timeout, DWORD_PTR* result) {
    return SendMessageTimeoutA(h, m, w, l, flags, timeout, result);
}

// A target on the caller's thread is called at once; other targets are queued without waiting.
BOOL SendNotifyMessageA(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (h == HWND_BROADCAST) {
        for (const WindowRecord& r : topLevelWindows()) sendCore(r.hwnd, m, w, l, SendMode::Notify, 0, 0, nullptr);
        return TRUE;
    }
    return sendCore(h, m, w, l, SendMode::Notify, 0, 0, nullptr).ok ? TRUE : FALSE;
}
BOOL SendNotifyMessageW(HWND h, UINT m, WPARAM w, LPARAM l) { return SendNotifyMessageA(h, m, w, l); }

// The local queue is tried first; otherwise the thread's process is looked up, and a thread of
// this process with no queue fails because no datagram is needed to reach it.
BOOL PostThreadMessageA(DWORD tid, UINT m, WPARAM w, LPARAM l) {
    if (auto q = queueOf(tid)) {
        pushPosted(*q, makeMsg(0, m, w, l), false);
        return TRUE;
    }
    DWORD pid = processOfThread(tid);
    if (pid == 0 || pid == GetCurrentProcessId()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    WireHeader h{};
    h.kind = kWireThreadPost;
    h.targetTid = tid;
    h.message = m;
    h.wParam = w;
    h.lParam = l;
    h.senderPid = GetCurrentProcessId();
    h.senderTid = GetCurrentThreadId();
    h.time = GetTickCount();
    if (!transportSend(pid, h, nullptr, 0)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}
BOOL PostThreadMessageW(DWORD tid, UINT m, WPARAM w, LPARAM l) { return PostThreadMessageA(tid, m, w, l); }

// -1 for a bad filter window, FALSE once WM_QUIT is taken (clearing the quit flag), TRUE
// otherwise.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi) {
    MSG local{};
    MSG* out = msg ? msg : &local;
    int r = nextMessage(out, hwnd, lo, hi, PM_REMOVE, true);
    if (r < 0) return -1;
    return out->message == WM_QUIT ? FALSE : TRUE;
}
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT lo, UINT hi) { return GetMessageA(msg, hwnd, lo, hi); }

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT flags) {
    MSG local{};
    return nextMessage(msg ? msg : &local, hwnd, lo, hi, flags, false) > 0 ? TRUE : FALSE;
}
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT flags) { return PeekMessageA(msg, hwnd, lo, hi, flags); }

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    // A non-zero lParam names the timer's procedure, called with the current tick count only if a
    // matching timer still exists; timers without a procedure reach the window procedure.
    if (msg->message == WM_TIMER && msg->lParam) {
        // A timer procedure runs only while its timer exists.
        auto q = myQueue();
        TIMERPROC proc = nullptr;
        {
            std::lock_guard<std::mutex> hold(q->m);
            for (const Timer& t : q->timers)
                if (t.hwnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam)
                    proc = t.proc;
        }
        if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    // Thread messages (hwnd 0) are not dispatched.
    if (!msg->hwnd) return 0;
    auto lw = localWindow(msg->hwnd);
    if (!lw) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Only the owning thread may dispatch to a window.
    if (lw->tid != GetCurrentThreadId()) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return 0;
    }
    return dispatchProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
LRESULT DispatchMessageW(const MSG* msg) { return DispatchMessageA(msg); }

BOOL TranslateMessage(const MSG*) { return FALSE; }

// Peeks without removing, so it returns once a posted, input, quit, paint or timer message is
// available; sent messages are delivered meanwhile.
BOOL WaitMessage() {
    MSG m;
    return nextMessage(&m, 0, 0, 0, PM_NOREMOVE, true) > 0 ? TRUE : FALSE;
}

// Sets a flag rather than queuing a message; a second call before retrieval replaces the exit
// code.
void PostQuitMessage(int exitCode) {
    auto q = myQueue();
    std::lock_guard<std::mutex> hold(q->m);
    q->quit = true;
    q->quitCode = exitCode;
    q->cv.notify_all();
}

BOOL InSendMessage() {
    auto q = myQueue();
    std::lock_guard<std::mutex> hold(q->m);
    return q->inSend > 0 ? TRUE : FALSE;
}

// A timer with the same hwnd and id is reset in place, except for a thread timer with id 0. A
// window timer with id 0 returns 1, and each new thread timer gets a fresh counter id whatever id
// is passed.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    auto q = myQueue();
    if (hwnd) {
        auto lw = localWindow(hwnd);
        if (!lw) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (lw->tid != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    // The interval is clamped into [USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM].
    if (elapse < USER_TIMER_MINIMUM) elapse = USER_TIMER_MINIMUM;
    if (elapse > USER_TIMER_MAXIMUM) elapse = USER_TIMER_MAXIMUM;
    DWORD now = GetTickCount();
    std::lock_guard<std::mutex> hold(q->m);
    for (Timer& t : q->timers) {
        if (t.hwnd == hwnd && t.id == id && (hwnd || id)) {
            t.interval = elapse;
            t.due = now + elapse;
            t.proc = proc;
            return hwnd ? (id ? id : 1) : id;
        }
    }
    Timer t;
    t.hwnd = hwnd;
    t.id = hwnd ? id : g_nextThreadTimer.fetch_add(1);
    t.interval = elapse;
    t.due = now + elapse;
    t.proc = proc;
    q->timers.push_back(t);
    return hwnd ? (id ? id : 1) : t.id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    auto q = myQueue();
    std::lock_guard<std::mutex> hold(q->m);
    for (auto it = q->timers.begin(); it != q->timers.end(); ++it) {
        if (it->hwnd == hwnd && it->id == id) {
            q->timers.erase(it);
            // A WM_TIMER of it is never queued, so none can follow.
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

UINT RegisterWindowMessageW(LPCWSTR name) { return ipc::registerAtom(name); }
UINT RegisterWindowMessageA(LPCSTR name) {
    // A null name gives 0; otherwise the name is widened and registered like the W form.
    if (!name) return 0;
    std::u16string w = toWide(name);
    return ipc::registerAtom(w.c_str());
}

namespace window {

// Notifies each top-level window with the bytes as a kPayloadBytes payload, lParam pointing at the
// receiver's copy, and returns how many notifications were queued or sent.
int broadcastDeviceChange(WPARAM event, const void* data, size_t size) {
    std::vector<BYTE> bytes;
    if (data && size) bytes.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    int delivered = 0;
    for (const WindowRecord& r : topLevelWindows())
        if (sendCore(r.hwnd, WM_DEVICECHANGE, event, 0, SendMode::Notify, 0, 0, &bytes).ok) ++delivered;
    return delivered;
}

// Input goes to the input deque, read after posted messages, and never uses a carrier; hwnd 0 is
// refused rather than becoming a thread post.
BOOL postInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return postMessage(hwnd, message, wParam, lParam, true);
}

size_t windowCount() {
    std::lock_guard<std::recursive_mutex> hold(process().m);
    return process().windows.size();
}

}  // namespace window
