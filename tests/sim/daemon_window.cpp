// Window side of the daemon test: a top-level window of this process that
// hears the daemon's device-change broadcasts.
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/window/window.h"

namespace {
std::vector<unsigned> g_events;
LRESULT hear(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE) {
        g_events.push_back(unsigned(wParam));
        return TRUE;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
}  // namespace

// Runs `act` and pumps this thread's messages until `want` device-change
// events came (bounded by two minutes of real time, which only a hang
// reaches); answers the events heard.
std::vector<unsigned> deviceChangesDuring(const std::function<void()>& act, size_t want) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = hear;
    wc.lpszClassName = "DaemonListener";
    RegisterClassExA(&wc);
    HWND hwnd = CreateWindowExA(0, "DaemonListener", "listener", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    g_events.clear();
    act();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    MSG msg;
    while (g_events.size() < want && std::chrono::steady_clock::now() < until) {
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    DestroyWindow(hwnd);
    return g_events;
}
