// Alert registrations: each asks the printer for its current alert once a
// second (a thread timer of the registering thread, so the registering
// program's message loops deliver it) and posts what changed.
#include <array>
#include <vector>

#include "outside/prnstat/device.h"
#include "outside/prnstat/qrvstat.h"
#include "platform/window/window.h"

namespace {

// last is the alert this window was last told about; updating it when a change is posted gives
// each window one message per change.
struct Registration {
    bool used = false;
    HWND window = 0;
    BYTE last = 0;
};

// No more than 8 registrations exist at once, and a handle is the index of its slot.
std::array<Registration, 8> g_registrations;
UINT_PTR g_timer = 0;

bool currentAlert(BYTE* alert) {
    std::vector<BYTE> body;
    if (!qrvstat::query(qrvstat::kPrinterAlert, &body) || body.empty()) return false;
    *alert = body[0];
    return true;
}

// A failed query posts nothing. Alert 0 means no alert: a change to 0 posts QRV_ERROR_CLEARED, and
// a change to 3 posts QRV_ALERT_BASE + 3.
void poll(HWND, UINT, UINT_PTR, DWORD) {
    BYTE now = 0;
    if (!currentAlert(&now)) return;
    for (auto& r : g_registrations) {
        if (!r.used || r.last == now) continue;
        r.last = now;
        PostMessageA(r.window, now ? QRV_ALERT_BASE + now : QRV_ERROR_CLEARED, 0, 0);
    }
}

}  // namespace

DWORD RegisterForAlerts(HWND window, const char*, const char*, LONG* handle) {
    if (!handle || !IsWindow(window)) return 0;
    BYTE now = 0;
    if (!currentAlert(&now)) return 0;
    for (size_t i = 0; i < g_registrations.size(); ++i) {
        if (g_registrations[i].used) continue;
        // The slot starts at the current alert, so an alert already showing is not posted;
        // ReportExistingAlerts answers for it.
        g_registrations[i] = {true, window, now};
        // All registrations share one timer.
        if (g_timer == 0) g_timer = SetTimer(0, 0, 1000, poll);
        *handle = LONG(i);
        return 1;
    }
    return 0;
}

DWORD UnRegisterAlerts(LONG handle) {
    // An out-of-range or free handle answers 1; removing the last registration stops the timer.
    if (handle < 0 || size_t(handle) >= g_registrations.size() || !g_registrations[size_t(handle)].used) return 1;
    g_registrations[size_t(handle)] = {};
    bool any = false;
    for (auto& r : g_registrations) any = any || r.used;
    if (!any && g_timer) {
        KillTimer(0, g_timer);
        g_timer = 0;
    }
    return 0;
}

DWORD ReportExistingAlerts(const char*, const char*) {
    BYTE now = 0;
    if (!currentAlert(&now) || now == 0) return 0;
    return QRV_ALERT_BASE + now;
}
