// A second process for the window tests: "window_testpeer <test window>".
// It makes the top-level window "Peer" of class "PeerClass", posts
// WM_USER+1 (its window, its pid) to the test window, and answers:
//   WM_USER+10 (sent):  sends WM_USER+11 (w) back while the test waits; returns w + l + that answer
//   WM_COPYDATA:        sends the bytes reversed back (dwData + 1); returns dwData + sum of bytes
//   WM_USER+20:         posts WM_USER+21 (2 * w) to the test window
//   WM_DEVICECHANGE:    posts WM_USER+40 (event, size of the record) to the test window
//   WM_USER+70 (a thread message): posts WM_USER+71 (w + 1) to the test window
//   WM_USER+60 (sent):  works w ms taking its messages meanwhile (as a dialog's loop does); returns 61
//   WM_USER+62 (sent):  works w ms taking no messages; returns 63
//   WM_USER+30:         ends with exit code w
//   WM_USER+50:         dies at once with exit code 9, its windows left behind
//   WM_USER+80 (posted): makes the window "Late" on a thread of its own; while
//                       that window is still being made (inside its WM_CREATE)
//                       it posts WM_USER+81 (the new window) to the test window
//                       and waits until the peer's window is sent WM_USER+82;
//                       made, it answers WM_USER+83 with w + 1
//   WM_USER+84 (sent):  returns w * 3
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ipc/liveness.h"
#include "platform/window/window.h"

namespace {

HWND g_test = 0;

// The late window's creation waits for the test's word.
std::mutex g_lateMutex;
std::condition_variable g_lateGo;
bool g_lateMayFinish = false;

LRESULT lateProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_CREATE: {
        PostMessageA(g_test, WM_USER + 81, h, 0);
        std::unique_lock<std::mutex> lk(g_lateMutex);
        g_lateGo.wait(lk, [] { return g_lateMayFinish; });
        return 0;
    }
    case WM_USER + 83: return static_cast<LRESULT>(w) + 1;
    default: return DefWindowProcA(h, m, w, l);
    }
}

void makeLateWindow() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = lateProc;
    wc.lpszClassName = "PeerLate";
    RegisterClassExA(&wc);
    std::thread([] {
        if (!CreateWindowExA(0, "PeerLate", "Late", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr)) return;
        MSG msg;
        while (GetMessageA(&msg, 0, 0, 0) > 0) DispatchMessageA(&msg);
    }).detach();
}

LRESULT peerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_USER + 10: {
        LRESULT back = SendMessageA(g_test, WM_USER + 11, w, 0);
        return static_cast<LRESULT>(w) + l + back;
    }
    case WM_COPYDATA: {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        const auto* bytes = static_cast<const BYTE*>(cds->lpData);
        LRESULT sum = static_cast<LRESULT>(cds->dwData);
        std::vector<BYTE> reversed;
        for (DWORD i = 0; i < cds->cbData; ++i) {
            sum += bytes[i];
            reversed.insert(reversed.begin(), bytes[i]);
        }
        COPYDATASTRUCT back{cds->dwData + 1, static_cast<DWORD>(reversed.size()), reversed.data()};
        SendMessageA(static_cast<HWND>(w), WM_COPYDATA, h, reinterpret_cast<LPARAM>(&back));
        return sum;
    }
    case WM_USER + 20:
        PostMessageA(g_test, WM_USER + 21, w * 2, 0);
        return 0;
    case WM_DEVICECHANGE: {
        LPARAM size = 0;
        if (l) size = static_cast<LPARAM>(reinterpret_cast<const DEV_BROADCAST_HDR*>(l)->dbch_size);
        PostMessageA(g_test, WM_USER + 40, w, size);
        return TRUE;
    }
    case WM_USER + 60: {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(w);
        while (std::chrono::steady_clock::now() < end) {
            MSG msg;
            while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            usleep(2000);
        }
        return 61;
    }
    case WM_USER + 62:
        usleep(static_cast<useconds_t>(w) * 1000);
        return 63;
    case WM_USER + 30:
        PostQuitMessage(static_cast<int>(w));
        return 0;
    case WM_USER + 50:
        _exit(9);
    case WM_USER + 80:
        makeLateWindow();
        return 0;
    case WM_USER + 82: {
        std::lock_guard<std::mutex> hold(g_lateMutex);
        g_lateMayFinish = true;
        g_lateGo.notify_all();
        return 0;
    }
    case WM_USER + 84:
        return static_cast<LRESULT>(w) * 3;
    default:
        return DefWindowProcA(h, m, w, l);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    g_test = static_cast<HWND>(std::strtoul(argv[1], nullptr, 10));
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = peerProc;
    wc.lpszClassName = "PeerClass";
    if (!RegisterClassExA(&wc)) return 101;
    HWND h = CreateWindowExA(0, "PeerClass", "Peer", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
    if (!h) return 102;
    PostMessageA(g_test, WM_USER + 1, h, static_cast<LPARAM>(GetCurrentProcessId()));
    MSG msg;
    while (GetMessageA(&msg, 0, 0, 0) > 0) {
        if (msg.hwnd == 0 && msg.message == WM_USER + 70) PostMessageA(g_test, WM_USER + 71, msg.wParam + 1, 0);
        DispatchMessageA(&msg);
    }
    DestroyWindow(h);
    return static_cast<int>(msg.wParam);
}
