// Plug, unplug and hub moves reach top-level windows as WM_DEVICECHANGE,
// with the interface record naming the device.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/devices/setupapi.h"
#include "platform/window/window.h"
#include "sim/inprocess.h"
#include "tests/support/testroot.h"

namespace {

// One WM_DEVICECHANGE as the listener decoded it: the wParam event code, the record's type field
// (left 0 when lParam is null), and the path text (left empty when the record is too short to
// carry one).
struct Heard {
    WPARAM event;
    DWORD type;
    std::string path;
};
// Global because a window procedure has no capture; the test clears it just before the device
// actions, so only their messages are counted.
std::vector<Heard> g_heard;

// The record is read byte by byte with memcpy: the first 4 bytes are its size and the next 4 its
// type. The path is read as NUL-terminated text from offset 28, and only when the size says the
// record reaches past 28 bytes.
LRESULT listener(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE) {
        Heard h{wParam, 0, {}};
        const auto* rec = reinterpret_cast<const uint8_t*>(lParam);
        if (rec) {
            DWORD size = 0;
            std::memcpy(&size, rec, 4);
            std::memcpy(&h.type, rec + 4, 4);
            if (size > 28) h.path.assign(reinterpret_cast<const char*>(rec) + 28);
        }
        g_heard.push_back(h);
        // Returning TRUE reports the change as handled; every other message goes to the default
        // procedure.
        return TRUE;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

TEST(LinkWindow, DeviceChangesAreBroadcastToTopLevelWindows) {
    TestRoot root;
    sim::K3820Sim device;
    sim::InProcessDevice attach(device);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = listener;
    wc.lpszClassName = "DeviceListener";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    HWND hwnd = CreateWindowExA(0, "DeviceListener", "listener", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(hwnd, 0u);
    g_heard.clear();
    const std::string first = device.interfacePath(sim::Link::Usb);

    device.unplug();
    device.plug();
    device.moveToHubPort(4);
    // The notifications are only seen once the queue is pumped; with a null window handle,
    // PeekMessage drains every queued message for this thread.
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);

    // Four messages in all: a removal and an arrival from the unplug and plug, then another
    // removal and arrival for the hub move. The last path is checked against the current
    // interfacePath because a hub move changes the path.
    ASSERT_EQ(g_heard.size(), 4u);
    EXPECT_EQ(g_heard[0].event, DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(g_heard[0].type, DBT_DEVTYP_DEVICEINTERFACE);
    EXPECT_EQ(g_heard[0].path, first);
    EXPECT_EQ(g_heard[1].event, DBT_DEVICEARRIVAL);
    EXPECT_EQ(g_heard[1].path, first);
    EXPECT_EQ(g_heard[2].event, DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(g_heard[3].event, DBT_DEVICEARRIVAL);
    EXPECT_EQ(g_heard[3].path, device.interfacePath(sim::Link::Usb));
    DestroyWindow(hwnd);
}
