// Inner parts of the window layer shared by its source files.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace window::detail {

// One row of the machine-wide window table.
struct WindowRecord {
    DWORD hwnd;  // 0: free
    DWORD pid;
    DWORD tid;
    DWORD parent;
    DWORD owner;
    DWORD style;
    DWORD exStyle;
    DWORD id;
    LONG x;
    LONG y;
    LONG cx;
    LONG cy;
    uint64_t pidStart;
    DWORD seq;    // creation order
    DWORD flags;  // kMessageOnly
    WCHAR className[64];
    WCHAR title[128];
    DWORD generation;  // kept when the row is freed
    BYTE reserved[60];
};
static_assert(sizeof(WindowRecord) == 512);
static_assert(offsetof(WindowRecord, pidStart) == 48 && offsetof(WindowRecord, className) == 64 &&
              offsetof(WindowRecord, title) == 192 && offsetof(WindowRecord, generation) == 448);

constexpr DWORD kMessageOnly = 1;

HWND tableAllocate(WindowRecord& init);  // fills init.hwnd, seq; 0 when full
bool tableRead(HWND hwnd, WindowRecord& out);
bool tableUpdate(HWND hwnd, const std::function<void(WindowRecord&)>& change);
void tableRelease(HWND hwnd);
std::vector<WindowRecord> tableSnapshot();  // rows in use, creation order
bool recordAlive(const WindowRecord& r);
HWND tableForeground();
void tableSetForeground(HWND hwnd);

struct WindowClass {
    std::u16string name;
    WNDPROC proc = nullptr;
    UINT style = 0;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = 0;
    HICON icon = 0, iconSmall = 0;
    HCURSOR cursor = 0;
    HBRUSH background = 0;
    std::u16string menuName;
    bool unicode = false;
    int windows = 0;
};

struct LocalWindow {
    HWND hwnd = 0;
    DWORD tid = 0;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    std::vector<BYTE> extra;
    LONG_PTR userData = 0;
    HINSTANCE instance = 0;
    std::map<std::u16string, HANDLE> props;
    std::u16string title;
    bool unicode = false;
    bool invalid = false;
    RECT update{};
    bool destroying = false;
};

// A message sent to a window of this thread, waiting to be dispatched.
struct SentItem {
    MSG msg{};
    DWORD payloadKind = 0;
    std::vector<BYTE> payload;
    bool wantsReply = false;
    DWORD fromPid = 0;
    DWORD fromTid = 0;
    uint64_t sendId = 0;
};

constexpr DWORD kPayloadNone = 0;
constexpr DWORD kPayloadCopyData = 1;  // 8 bytes dwData + the bytes
constexpr DWORD kPayloadBytes = 2;     // lParam points at the bytes
constexpr DWORD kPayloadCarried = 3;   // a post's bytes for its carrier (carrier.h)
// A sender's question whether the thread takes its messages: answered (1)
// by the thread itself whenever it takes sent messages, reaching no window.
constexpr DWORD kPayloadProbe = 4;

struct Timer {
    HWND hwnd = 0;
    UINT_PTR id = 0;
    DWORD interval = 0;
    DWORD due = 0;
    TIMERPROC proc = nullptr;
};

struct Queue {
    DWORD tid = 0;
    std::mutex m;
    std::condition_variable cv;
    std::deque<SentItem> sent;
    std::deque<MSG> posted;
    std::deque<MSG> input;
    bool quit = false;
    int quitCode = 0;
    std::map<uint64_t, LRESULT> replies;
    std::vector<Timer> timers;
    HWND focus = 0;
    HWND active = 0;
    int inSend = 0;
    std::set<uint64_t> abandoned;  // sends that gave up waiting
};

// The process's windows, queues and classes. Lock order: Process::m may be
// held while the machine's window table is locked (table.cpp), never the
// other way round: the table's functions touch only its rows (and the
// liveness of their processes) under its lock, and call nothing of this
// layer. A window is published in the table and entered in `windows` under
// one hold of Process::m, so a lookup under Process::m never finds a row of
// this process's that the process does not know.
struct Process {
    std::recursive_mutex m;
    std::map<DWORD, std::shared_ptr<Queue>> queues;
    std::map<HWND, std::shared_ptr<LocalWindow>> windows;
    std::map<std::u16string, std::shared_ptr<WindowClass>> classes;  // key: lower-case name
};
Process& process();

std::shared_ptr<LocalWindow> localWindow(HWND hwnd);
std::shared_ptr<Queue> myQueue();
std::shared_ptr<Queue> queueOf(DWORD tid);
// Delivers a sent message: the thread's WH_CALLWNDPROC hooks, then the
// window's current procedure (the window must be this process's).
LRESULT callProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the procedure only (posted messages through DispatchMessage).
LRESULT dispatchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void runCallWndProcHooks(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void killWindowTimers(HWND hwnd);
// Forgets a window of this process (table row, local state).
void forgetWindow(HWND hwnd);

// The datagram between processes.
struct WireHeader {
    DWORD kind;
    DWORD targetHwnd;
    DWORD targetTid;
    DWORD message;
    uint64_t wParam;
    int64_t lParam;
    DWORD senderPid;
    DWORD senderTid;
    uint64_t sendId;
    int64_t result;
    DWORD time;
    DWORD payloadKind;
    DWORD payloadSize;
    DWORD reserved;
};
static_assert(sizeof(WireHeader) == 72);

constexpr DWORD kWirePost = 1;
constexpr DWORD kWireSend = 2;
constexpr DWORD kWireReply = 3;
constexpr DWORD kWireNotify = 4;
constexpr DWORD kWireThreadPost = 5;
constexpr DWORD kWireInput = 6;
constexpr DWORD kWireProbe = 7;  // a kPayloadProbe for the target thread; answered as a kWireReply
constexpr size_t kMaxPayload = 512 * 1024;

// Makes sure this process listens on its socket for the current root.
void transportStart();
// Sends one datagram to a process of the machine; false when it cannot be reached.
bool transportSend(DWORD pid, const WireHeader& h, const void* payload, size_t size);
// Called on the receiver thread for every datagram.
void onDatagram(const WireHeader& h, std::vector<BYTE> payload);

std::u16string lowerName(std::u16string_view s);

}  // namespace window::detail
