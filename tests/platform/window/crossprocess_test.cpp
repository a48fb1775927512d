// Two real processes: posts, sends (with a send back while the sender
// waits), WM_COPYDATA, device-change broadcasts, and windows of a process
// that died.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/ipc/process.h"
#include "platform/ipc/sync.h"
#include "platform/window/window.h"
#include "tests/support/process.h"
#include "tests/support/testroot.h"

namespace {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<BYTE> bytes;
};
std::vector<Seen> g_seen;

LRESULT testProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m >= WM_USER || m == WM_COPYDATA || m == WM_DEVICECHANGE) {
        Seen s{h, m, w, l, {}};
        if (m == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
            const auto* p = static_cast<const BYTE*>(cds->lpData);
            s.bytes.assign(p, p + cds->cbData);
            s.lParam = static_cast<LPARAM>(cds->dwData);
        }
        g_seen.push_back(s);
        if (m == WM_USER + 11) return 100;
        if (m == WM_COPYDATA) return TRUE;
    }
    return DefWindowProcA(h, m, w, l);
}

class CrossProcess : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = testProc;
        wc.lpszClassName = "CrossTest";
        RegisterClassExA(&wc);
        self = CreateWindowExA(0, "CrossTest", "Test", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
        ASSERT_NE(self, 0u);
    }
    void TearDown() override {
        DestroyWindow(self);
        UnregisterClassA("CrossTest", 0);
        if (pi.hProcess) {
            DWORD code;
            GetExitCodeProcess(pi.hProcess, &code);
            if (code == STILL_ACTIVE) TerminateProcess(pi.hProcess, 1);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }

    // Starts the peer and returns its window (announced by WM_USER+1).
    HWND startPeer() {
        std::string cmd = "window_testpeer.exe " + std::to_string(self);
        if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) return 0;
        const Seen* hello = pumpUntil(WM_USER + 1);
        return hello ? static_cast<HWND>(hello->wParam) : 0;
    }

    // Dispatches until a message of that number reached the test window (two
    // minutes at most, a bound only a hang reaches).
    const Seen* pumpUntil(UINT message) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < end) {
            for (const Seen& s : g_seen)
                if (s.message == message) return &s;
            MSG msg;
            while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return nullptr;
    }

    TestRoot root;
    HWND self = 0;
    PROCESS_INFORMATION pi{};
};

TEST_F(CrossProcess, PostsSendsCopyDataAndBroadcasts) {
    HWND peer = startPeer();
    ASSERT_NE(peer, 0u);
    EXPECT_TRUE(IsWindow(peer));
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(peer, &pid), 0u);
    EXPECT_EQ(pid, pi.dwProcessId);
    EXPECT_EQ(FindWindowA("peerclass", nullptr), peer);
    EXPECT_EQ(FindWindowA(nullptr, "PEER"), peer);
    char text[16];
    EXPECT_EQ(GetWindowTextA(peer, text, sizeof text), 4);
    EXPECT_STREQ(text, "Peer");
    EXPECT_EQ(GetClassNameA(peer, text, sizeof text), 9);

    // A synchronous send; the peer sends back to us while we wait.
    g_seen.clear();
    EXPECT_EQ(SendMessageA(peer, WM_USER + 10, 5, 6), 111);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_USER + 11u);
    EXPECT_EQ(g_seen[0].wParam, 5u);

    // WM_COPYDATA carries its bytes both ways.
    g_seen.clear();
    BYTE bytes[] = {1, 2, 3, 250};
    COPYDATASTRUCT cds{7, sizeof bytes, bytes};
    EXPECT_EQ(SendMessageA(peer, WM_COPYDATA, self, reinterpret_cast<LPARAM>(&cds)), 7 + 256);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].bytes, (std::vector<BYTE>{250, 3, 2, 1}));
    EXPECT_EQ(g_seen[0].lParam, 8);
    EXPECT_EQ(g_seen[0].wParam, peer);
    COPYDATASTRUCT empty{3, 0, nullptr};
    EXPECT_EQ(SendMessageA(peer, WM_COPYDATA, self, reinterpret_cast<LPARAM>(&empty)), 3);

    // Posts both ways.
    g_seen.clear();
    ASSERT_TRUE(PostMessageA(peer, WM_USER + 20, 21, 0));
    const Seen* answer = pumpUntil(WM_USER + 21);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->wParam, 42u);

    // A thread message to the peer's thread.
    DWORD peerThread = GetWindowThreadProcessId(peer, nullptr);
    ASSERT_TRUE(PostThreadMessageA(peerThread, WM_USER + 70, 4, 0));
    const Seen* threadAnswer = pumpUntil(WM_USER + 71);
    ASSERT_NE(threadAnswer, nullptr);
    EXPECT_EQ(threadAnswer->wParam, 5u);

    // A device-change broadcast reaches every top-level window, ours too.
    g_seen.clear();
    DEV_BROADCAST_HDR hdr{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_DEVICEINTERFACE, 0};
    EXPECT_GE(window::broadcastDeviceChange(DBT_DEVICEARRIVAL, &hdr, sizeof hdr), 2);
    const Seen* arrival = pumpUntil(WM_USER + 40);
    ASSERT_NE(arrival, nullptr);
    EXPECT_EQ(arrival->wParam, DBT_DEVICEARRIVAL);
    EXPECT_EQ(arrival->lParam, 12);
    bool ours = false;
    for (const Seen& s : g_seen) ours = ours || (s.message == WM_DEVICECHANGE && s.wParam == DBT_DEVICEARRIVAL);
    EXPECT_TRUE(ours);

    // The peer ends with the code we give; its window goes with it.
    ASSERT_TRUE(PostMessageA(peer, WM_USER + 30, 7, 0));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 7u);
    EXPECT_FALSE(IsWindow(peer));
}

TEST_F(CrossProcess, WindowsOfADeadProcessAreDeadAndASendToThemReturns) {
    HWND peer = startPeer();
    ASSERT_NE(peer, 0u);
    // The peer dies inside our send: the send must come back, not hang.
    EXPECT_EQ(SendMessageA(peer, WM_USER + 50, 0, 0), 0);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 9u);
    EXPECT_FALSE(IsWindow(peer));
    EXPECT_EQ(FindWindowA("PeerClass", nullptr), 0u);
    EXPECT_FALSE(PostMessageA(peer, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(peer, WM_USER, 0, 0), 0);
    char text[8] = "x";
    EXPECT_EQ(GetWindowTextA(peer, text, sizeof text), 0);
}

// A send with a time-out: a peer that works longer than the time-out
// fails it, unless the send waits while the peer takes its messages (as a
// dialog's loop does); a peer that takes none for 5 s is hung, and a send
// that gives up on hung threads fails then, and at once while the peer has
// not answered it. Once the peer answers again, so do the sends.
TEST_F(CrossProcess, ASendWithATimeOutTellsABusyThreadFromAHungOne) {
    HWND peer = startPeer();
    ASSERT_NE(peer, 0u);
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };
    DWORD_PTR result = 0;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutA(peer, WM_USER + 60, 1500, 0, SMTO_NORMAL, 300, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_NE(SendMessageTimeoutA(peer, WM_USER + 60, 1500, 0, SMTO_ABORTIFHUNG | SMTO_NOTIMEOUTIFNOTHUNG, 300,
                                  &result),
              0);
    EXPECT_EQ(result, 61u);

    // Hung: no message taken for 5 s.
    auto start = Clock::now();
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutA(peer, WM_USER + 62, 9000, 0, SMTO_ABORTIFHUNG | SMTO_NOTIMEOUTIFNOTHUNG, 300,
                                  &result),
              0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    const double gaveUp = seconds(start);
    EXPECT_GE(gaveUp, 4.9);
    EXPECT_LT(gaveUp, 9.0) << "given up before the peer answered";
    start = Clock::now();
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutA(peer, WM_USER + 60, 0, 0, SMTO_ABORTIFHUNG, 60000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_LT(seconds(start), 4.0) << "a thread known to be hung fails the send at once";
    // Answering again: its late answer came before this one.
    EXPECT_EQ(SendMessageA(peer, WM_USER + 60, 0, 0), 61);
    EXPECT_NE(SendMessageTimeoutA(peer, WM_USER + 60, 0, 0, SMTO_ABORTIFHUNG, 60000, &result), 0);
    EXPECT_EQ(result, 61u);

    ASSERT_TRUE(PostMessageA(peer, WM_USER + 30, 0, 0));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutA(peer, WM_USER + 60, 0, 0, SMTO_ABORTIFHUNG, 1000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// A send to a window still being made waits for it to be made, and is then
// answered by the window itself; meanwhile a second message to another
// window of the same process is answered.
TEST_F(CrossProcess, ASendToAWindowStillBeingMadeWaitsWithoutHoldingTheProcessesOtherMessages) {
    HWND peer = startPeer();
    ASSERT_NE(peer, 0u);
    ASSERT_TRUE(PostMessageA(peer, WM_USER + 80, 0, 0));
    const Seen* making = pumpUntil(WM_USER + 81);
    ASSERT_NE(making, nullptr);
    const HWND late = static_cast<HWND>(making->wParam);
    EXPECT_TRUE(IsWindow(late));

    std::atomic<bool> answered{false};
    LRESULT lateAnswer = -1;
    std::thread first([&] {
        lateAnswer = SendMessageA(late, WM_USER + 83, 41, 0);
        answered = true;
    });
    // The second message, beside the first: answered while the late
    // window's creation still waits for our word.
    EXPECT_EQ(SendMessageA(peer, WM_USER + 84, 5, 0), 15);
    EXPECT_FALSE(answered) << "the window was not made yet";
    EXPECT_EQ(SendMessageA(peer, WM_USER + 82, 0, 0), 0);  // let it be made
    first.join();
    EXPECT_EQ(lateAnswer, 42) << "answered by the window, once made";
    ASSERT_TRUE(PostMessageA(peer, WM_USER + 30, 0, 0));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
}

// Each process's socket under run/ goes with it: removed at its exit, or,
// when it ended without its exit steps, by the next process that starts.
TEST_F(CrossProcess, SocketsOfEndedProcessesAreRemoved) {
    const std::filesystem::path run = machine::root() / "run";
    auto socketOf = [&](DWORD pid) {
        std::string name = "p";
        name += std::to_string(pid);
        name += ".sock";
        return run / name;
    };
    auto ended = [](PROCESS_INFORMATION p, DWORD want) {
        DWORD code = STILL_ACTIVE;
        const bool exited = waitExit(p, &code);
        closeProcess(p);
        return exited && code == want;
    };
    HWND killed = startPeer();
    ASSERT_NE(killed, 0u);
    const PROCESS_INFORMATION first = pi;
    pi = PROCESS_INFORMATION{};
    EXPECT_TRUE(std::filesystem::exists(socketOf(first.dwProcessId)));
    EXPECT_EQ(SendMessageA(killed, WM_USER + 50, 0, 0), 0);  // ends without its exit steps
    ASSERT_TRUE(ended(first, 9));
    EXPECT_TRUE(std::filesystem::exists(socketOf(first.dwProcessId)));

    g_seen.clear();  // the next hello is the new peer's
    HWND peer = startPeer();
    ASSERT_NE(peer, 0u);
    EXPECT_FALSE(std::filesystem::exists(socketOf(first.dwProcessId))) << "the starting peer removed it";
    EXPECT_TRUE(std::filesystem::exists(socketOf(pi.dwProcessId)));
    EXPECT_TRUE(std::filesystem::exists(socketOf(GetCurrentProcessId())));
    const PROCESS_INFORMATION second = pi;
    pi = PROCESS_INFORMATION{};
    ASSERT_TRUE(PostMessageA(peer, WM_USER + 30, 0, 0));  // ends as a program does
    ASSERT_TRUE(ended(second, 0));
    EXPECT_FALSE(std::filesystem::exists(socketOf(second.dwProcessId)));
}

}  // namespace
