/*
 * Tests the window layer within one process: class registration and the order of creation and
 * destruction messages, window words, properties, text and subclassing, the queue's message order
 * on a virtual clock, timers, sends across threads, and call-window-procedure hooks. The Windows
 * fixture registers "LogClass" with logProc and 12 extra bytes and records every window made
 * through make(). TearDown destroys the windows still alive and expects window::windowCount() to
 * be zero. logProc appends "title:name" to g_log for each message that name() knows, so tests
 * compare message order as lists of strings. The WindowThreads test registers its own "Echo" class
 * and makes its windows without the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/lasterror.h"
#include "platform/window/window.h"
#include "tests/support/testroot.h"

namespace {

// Entries as "title:name"; each test clears the log before the part it checks.
std::vector<std::string> g_log;

// An empty result means the message is not tracked and logProc skips it; user messages become
// "USER+n", so WM_USER + 9 gives "USER+9".
std::string name(UINT m) {
    switch (m) {
    case WM_NCCREATE: return "NCCREATE";
    case WM_CREATE: return "CREATE";
    case WM_DESTROY: return "DESTROY";
    case WM_NCDESTROY: return "NCDESTROY";
    case WM_PARENTNOTIFY: return "PARENTNOTIFY";
    case WM_PAINT: return "PAINT";
    case WM_TIMER: return "TIMER";
    case WM_KEYDOWN: return "KEYDOWN";
    default: return m >= WM_USER ? "USER+" + std::to_string(m - WM_USER) : "";
    }
}

LRESULT logProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    std::string n = name(m);
    if (!n.empty()) {
        char tag[32];
        // The title is read when the message arrives, so messages that come before the title is
        // set are logged with an empty tag.
        GetWindowTextA(h, tag, sizeof tag);
        g_log.push_back(std::string(tag) + ":" + n);
    }
    // Any non-null creation parameter makes WM_CREATE answer -1; make() always passes nullptr, so
    // only the direct call with &cancel is refused.
    if (m == WM_CREATE && l) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(l);
        if (cs->lpCreateParams) return -1;
    }
    return DefWindowProcA(h, m, w, l);
}

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = logProc;
        // Three 4-byte words of extra memory, offsets 0 to 11; the index checks in the words test
        // depend on this size.
        wc.cbWndExtra = 12;
        wc.lpszClassName = "LogClass";
        ASSERT_NE(RegisterClassExA(&wc), 0);
    }
    void TearDown() override {
        // Children already destroyed with their parent, or windows a test destroyed, are skipped
        // through IsWindow.
        for (HWND h : made)
            if (IsWindow(h)) DestroyWindow(h);
        UnregisterClassA("LogClass", 0);
        // Any window left alive past this point counts as a leak from the test.
        EXPECT_EQ(window::windowCount(), 0u);
    }
    // Every result is recorded, a failed creation's 0 included, and TearDown filters it out with
    // IsWindow.
    HWND make(const char* title, DWORD style = WS_OVERLAPPED, HWND parent = 0, HMENU id = 0) {
        HWND h = CreateWindowExA(0, "LogClass", title, style, 0, 0, 50, 40, parent, id, 0, nullptr);
        made.push_back(h);
        return h;
    }
    TestRoot root;
    std::vector<HWND> made;
};

TEST_F(Windows, CreationDestructionAndTheirMessageOrder) {
    WNDCLASSEXA dup{};
    dup.cbSize = sizeof dup;
    dup.lpfnWndProc = logProc;
    dup.lpszClassName = "logclass";
    // Class names compare without regard to case, so "logclass" collides with "LogClass".
    EXPECT_EQ(RegisterClassExA(&dup), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_EQ(CreateWindowExA(0, "NoClass", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // A WS_CHILD window with no parent is refused.
    EXPECT_EQ(CreateWindowExA(0, "LogClass", "", WS_CHILD, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);

    HWND top = make("top");
    ASSERT_NE(top, 0u);
    // Window handles carry 0x2 in their top four bits, unlike the non-window values checked at the
    // end of this test.
    EXPECT_EQ(top & 0xF0000000u, 0x20000000u);
    HWND child = make("child", WS_CHILD, top, 5);
    ASSERT_NE(child, 0u);
    // The title is set by DefWindowProc's WM_NCCREATE, after our log line.
    EXPECT_EQ(g_log, (std::vector<std::string>{":NCCREATE", "top:CREATE", ":NCCREATE", "child:CREATE",
                                               "top:PARENTNOTIFY"}));
    EXPECT_EQ(GetParent(child), top);
    EXPECT_TRUE(IsChild(top, child));
    EXPECT_EQ(GetDlgItem(top, 5), child);
    EXPECT_EQ(GetDlgCtrlID(child), 5);
    EXPECT_EQ(GetWindow(top, GW_CHILD), child);
    // Unregistering fails while any window of the class lives.
    EXPECT_EQ(UnregisterClassA("LogClass", 0), FALSE);  // still has windows

    // WM_CREATE answering -1 cancels the creation.
    int cancel = 1;
    EXPECT_EQ(CreateWindowExA(0, "LogClass", "no", 0, 0, 0, 1, 1, 0, 0, 0, &cancel), 0u);

    g_log.clear();
    ASSERT_TRUE(DestroyWindow(top));
    // WM_DESTROY goes parent first, then child; WM_NCDESTROY goes child first, then parent.
    EXPECT_EQ(g_log, (std::vector<std::string>{"top:DESTROY", "child:DESTROY", "child:NCDESTROY", "top:NCDESTROY"}));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(DestroyWindow(top));
    // Not windows: module, kernel and null handles.
    EXPECT_FALSE(IsWindow(0x40000004u));
    EXPECT_FALSE(IsWindow(0x100u));
    EXPECT_FALSE(IsWindow(0));
}

LRESULT subclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The previous procedure is kept in two 32-bit properties, low and high, and joined here;
    // 0x00007FF612345678 would be stored as 0x12345678 and 0x7FF6.
    auto previous = reinterpret_cast<WNDPROC>(GetPropA(h, "OldProc") | (static_cast<uintptr_t>(GetPropA(h, "OldProcHi")) << 32));
    // Adds 1000 to the previous procedure's answer; with answerProc beneath, WM_USER + 1 gives 7 +
    // 1000 = 1007.
    if (m == WM_USER + 1) return 1000 + CallWindowProcA(previous, h, m, w, l);
    return CallWindowProcA(previous, h, m, w, l);
}

LRESULT answerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 1) return 7;
    return logProc(h, m, w, l);
}

TEST_F(Windows, WordsPropertiesTextsAndSubclassing) {
    HWND h = make("words");
    // A set returns the old value, zero for fresh extra bytes.
    EXPECT_EQ(SetWindowLongA(h, 4, 0x12345678), 0);
    EXPECT_EQ(GetWindowLongA(h, 4), 0x12345678);
    EXPECT_EQ(SetWindowLongPtrA(h, 0, 0x0102030405060708), 0x1234567800000000);  // bytes 0..7, little-endian
    EXPECT_EQ(GetWindowLongPtrA(h, 0), 0x0102030405060708);
    // The 8-byte write at offset 0 placed its high half, 0x01020304, at offset 4.
    EXPECT_EQ(GetWindowLongA(h, 4), 0x01020304);
    EXPECT_EQ(GetWindowLongA(h, 8), 0);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongA(h, 9), 0);  // 9 + 4 > 12 extra bytes
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    // An 8-byte read at offset 8 also runs past the 12 bytes (8 + 8 > 12).
    EXPECT_EQ(GetWindowLongPtrA(h, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    SetWindowLongPtrA(h, GWLP_USERDATA, 0x7766554433221100);
    EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 0x7766554433221100);
    SetWindowLongA(h, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE)), WS_EX_TOOLWINDOW);

    EXPECT_TRUE(SetPropA(h, "Flat", 0x55));
    // Property names match without regard to case, across the A and W calls.
    EXPECT_EQ(GetPropA(h, "FLAT"), 0x55u);
    EXPECT_EQ(GetPropW(h, u"flat"), 0x55u);
    EXPECT_EQ(RemovePropA(h, "Flat"), 0x55u);
    EXPECT_EQ(GetPropA(h, "Flat"), 0u);

    EXPECT_TRUE(SetWindowTextA(h, "Renamed"));
    WCHAR wide[16];
    EXPECT_EQ(GetWindowTextW(h, wide, 16), 7);
    EXPECT_EQ(std::u16string(wide), u"Renamed");
    EXPECT_EQ(GetWindowTextLengthA(h), 7);
    char small[4];
    // Three characters plus the terminator fit, so the text is cut to "Ren" and the count is 3.
    EXPECT_EQ(GetWindowTextA(h, small, sizeof small), 3);
    EXPECT_STREQ(small, "Ren");
    // Class and title both match without regard to case.
    EXPECT_EQ(FindWindowA("LOGCLASS", "renamed"), h);
    EXPECT_EQ(FindWindowA("LogClass", "other"), 0u);

    // Subclassing: the new procedure sees messages first and passes them on.
    SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(answerProc));
    EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 7);
    auto previous = static_cast<uintptr_t>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
    EXPECT_EQ(previous, reinterpret_cast<uintptr_t>(answerProc));
    // Stored before the next send, because subclassProc reads both properties on every message.
    SetPropA(h, "OldProc", static_cast<HANDLE>(previous & 0xFFFFFFFFu));
    SetPropA(h, "OldProcHi", static_cast<HANDLE>(previous >> 32));
    EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 1007);
    EXPECT_EQ(GetWindowLongPtrA(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(subclassProc));

    // Registered messages are numbered from 0xC000 up, and a name maps to one number in any case
    // and either character set.
    UINT a = RegisterWindowMessageA("K3820_Message");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(u"k3820_message"), a);
    EXPECT_NE(RegisterWindowMessageA("K3820_Other"), a);
}

TEST_F(Windows, MessageOrderOnTheVirtualClock) {
    // Time is virtual within this scope, so the 100 ms timer comes due without real waiting.
    ScopedVirtualClock clock;
    HWND w = make("w", WS_OVERLAPPED | WS_VISIBLE);
    ASSERT_NE(SetTimer(w, 1, 100, nullptr), 0u);
    DWORD start = GetTickCount();
    PostMessageA(w, WM_USER + 1, 0, 0);
    // Input is queued apart from posted messages and is returned after them, as the expected order
    // below shows.
    window::postInput(w, WM_KEYDOWN, 0x41, 0);
    PostMessageA(w, WM_USER + 2, 0, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 3, 0, 0);
    // A send from another thread is dispatched before any posted message.
    std::thread other([w] { SendNotifyMessageA(w, WM_USER + 9, 0, 0); });
    other.join();

    g_log.clear();
    std::vector<std::string> got;
    MSG msg;
    for (int i = 0; i < 6; ++i) {
        ASSERT_GT(GetMessageA(&msg, 0, 0, 0), 0);
        // Thread messages carry no window and are tagged "thread:" to tell them apart.
        got.push_back(msg.hwnd ? name(msg.message) : "thread:" + name(msg.message));
        DispatchMessageA(&msg);
    }
    // Posted window and thread messages come in posting order, then input, then painting (the
    // window is visible), then the timer.
    EXPECT_EQ(got, (std::vector<std::string>{"USER+1", "USER+2", "thread:USER+3", "KEYDOWN", "PAINT", "TIMER"}));
    // The cross-thread send is handled inside the first GetMessage before any posted message is
    // returned, so it heads the freshly cleared log.
    EXPECT_EQ(g_log.front(), "w:USER+9");
    EXPECT_GE(GetTickCount() - start, 100u);  // GetMessage moved virtual time to the timer

    // WM_QUIT comes after posted messages, before painting and timers.
    InvalidateRect(w, nullptr, TRUE);
    PostMessageA(w, WM_USER + 4, 0, 0);
    PostQuitMessage(3);
    ASSERT_GT(GetMessageA(&msg, 0, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_USER + 4);
    // GetMessage returns 0 for WM_QUIT and puts the exit code 3 in wParam.
    EXPECT_EQ(GetMessageA(&msg, 0, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    DispatchMessageA(&msg);  // DefWindowProc validates
    // Dispatching WM_PAINT to DefWindowProc left no update region.
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));

    // Filters: a window filter skips thread messages; a range picks messages.
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 5, 0, 0);
    PostMessageA(w, WM_USER + 6, 0, 0);
    EXPECT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 6);
    EXPECT_TRUE(PeekMessageA(&msg, 0, WM_USER + 5, WM_USER + 5, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, 0u);
    // A handle that is not a window makes GetMessage return -1.
    EXPECT_EQ(GetMessageA(&msg, 0x40000004u, 0, 0), -1);
    KillTimer(w, 1);
}

int g_threadTimerCalls = 0;
void threadTimerProc(HWND, UINT, UINT_PTR, DWORD) { ++g_threadTimerCalls; }

TEST_F(Windows, TimersCoalesceAndThreadTimersCallTheirProcedure) {
    ScopedVirtualClock clock;
    HWND w = make("t");
    // A window timer answers with the id it was given.
    ASSERT_EQ(SetTimer(w, 7, 50, nullptr), 7u);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
    // Ten periods of 50 ms pass before the queue is checked.
    clock.clock().advance(500);  // ten periods behind
    ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));  // one WM_TIMER, not ten
    EXPECT_EQ(SetTimer(w, 7, 1000, nullptr), 7u);           // same id: replaced
    clock.clock().advance(999);
    EXPECT_FALSE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_TRUE(KillTimer(w, 7));
    EXPECT_FALSE(KillTimer(w, 7));
    clock.clock().advance(5000);
    EXPECT_FALSE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));

    // With no window, the returned id is the one WM_TIMER carries in wParam.
    UINT_PTR id = SetTimer(0, 0, 30, threadTimerProc);
    ASSERT_NE(id, 0u);
    g_threadTimerCalls = 0;
    ASSERT_GT(GetMessageA(&msg, 0, 0, 0), 0);
    EXPECT_EQ(msg.hwnd, 0u);
    EXPECT_EQ(msg.wParam, id);
    // Dispatching a WM_TIMER of a timer with a procedure calls that procedure once.
    DispatchMessageA(&msg);
    EXPECT_EQ(g_threadTimerCalls, 1);
    EXPECT_TRUE(KillTimer(0, id));
    DispatchMessageA(&msg);  // the timer is gone: its procedure no longer runs
    EXPECT_EQ(g_threadTimerCalls, 1);
    // SetTimer on a handle that is not a window returns 0.
    EXPECT_EQ(SetTimer(0x40000004u, 1, 10, nullptr), 0u);
}

LRESULT echoProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        // A copy: never the sender's own buffer.
        return cds->lpData != reinterpret_cast<void*>(w) ? static_cast<LRESULT>(cds->cbData) : -1;
    }
    // Sends back to the window in wParam, whose 41 plus 1 gives the 42 the test expects; the
    // sender must serve that nested send while it waits.
    if (m == WM_USER + 1) return SendMessageA(static_cast<HWND>(w), WM_USER + 2, 0, 0) + 1;
    if (m == WM_USER + 2) return 41;
    return DefWindowProcA(h, m, w, l);
}

TEST(WindowThreads, SendsAcrossThreadsAndWindowsDieWithTheirThread) {
    TestRoot root;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = echoProc;
    wc.lpszClassName = "Echo";
    RegisterClassExA(&wc);
    HWND mine = CreateWindowExA(0, "Echo", "mine", 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
    HWND theirs = 0;
    std::atomic<bool> ready{false}, stop{false};
    std::thread owner([&] {
        theirs = CreateWindowExA(0, "Echo", "theirs", 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
        ready = true;
        MSG msg;
        while (!stop) {
            while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Ends without destroying its window.
    });
    while (!ready) std::this_thread::yield();
    // The other thread's procedure sends back to us while we wait.
    EXPECT_EQ(SendMessageA(theirs, WM_USER + 1, mine, 0), 42);
    BYTE data[5] = {1, 2, 3, 4, 5};
    COPYDATASTRUCT cds{0, sizeof data, data};
    // The sender's own pointer goes in wParam, so echoProc can check that it got a separate copy;
    // it answers cbData, here 5.
    EXPECT_EQ(SendMessageA(theirs, WM_COPYDATA, reinterpret_cast<WPARAM>(data), reinterpret_cast<LPARAM>(&cds)), 5);
    EXPECT_FALSE(DestroyWindow(theirs));  // not the owning thread
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    DWORD pid = 0;
    // The returned value is the owning thread's id, which is not this thread's.
    EXPECT_NE(GetWindowThreadProcessId(theirs, &pid), GetCurrentThreadId());
    stop = true;
    owner.join();
    // The window went away when its thread ended, without DestroyWindow.
    EXPECT_FALSE(IsWindow(theirs));
    // A send to a dead window returns 0.
    EXPECT_EQ(SendMessageA(theirs, WM_USER + 2, 0, 0), 0);
    DestroyWindow(mine);
    UnregisterClassA("Echo", 0);
}

}  // namespace

namespace {

std::vector<UINT> g_hooked;
HHOOK g_hook = 0;
LRESULT recordHook(int code, WPARAM w, LPARAM l) {
    // The log procedure's own GetWindowText sends WM_GETTEXT(LENGTH): left out.
    UINT m = reinterpret_cast<const CWPSTRUCT*>(l)->message;
    // Only HC_ACTION calls are recorded; every call is still passed on with CallNextHookEx.
    if (code == HC_ACTION && m != WM_GETTEXT && m != WM_GETTEXTLENGTH) g_hooked.push_back(m);
    return CallNextHookEx(g_hook, code, w, l);
}

TEST_F(Windows, CallWndProcHooksSeeSentMessagesOnly) {
    g_hooked.clear();
    // A hook on this thread only, with no module.
    g_hook = SetWindowsHookExA(WH_CALLWNDPROC, recordHook, 0, GetCurrentThreadId());
    ASSERT_NE(g_hook, 0u);
    HWND top = make("hooked");
    SendMessageA(top, WM_USER + 7, 0, 0);
    PostMessageA(top, WM_USER + 8, 0, 0);
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_TRUE(UnhookWindowsHookEx(g_hook));
    // A second unhook of the same handle fails.
    EXPECT_FALSE(UnhookWindowsHookEx(g_hook));
    SendMessageA(top, WM_USER + 9, 0, 0);
    // The posted WM_USER + 8 and the send made after unhooking are both absent; only messages sent
    // while hooked appear.
    EXPECT_EQ(g_hooked, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_USER + 7}));
    EXPECT_EQ(SetWindowsHookExA(2, recordHook, 0, 0), 0u);  // other hook kinds are not built
}

}  // namespace
