#include "tools/gallery/machine.h"

#include "platform/base/machine.h"
#include "portshare/portshare.h"
#include "portshare/host/passes.h"
#include "tools/install/install.h"

namespace gallery {

namespace {

constexpr const char* kHostClass = "K3820GalleryHost";
SimulatedMachine* g_machine = nullptr;

}  // namespace

SimulatedMachine::Settings::Settings() {
    machine::setSetting("Platform", "2000");
    machine::setSetting("DeviceReadLimit", "2");
}

SimulatedMachine::ClockInUse::ClockInUse(MachineClock* c) { setMachineClock(c); }
SimulatedMachine::ClockInUse::~ClockInUse() { setMachineClock(nullptr); }

LRESULT SimulatedMachine::hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_machine && hwnd == g_machine->host_) {
        if (message == WM_HOST_START_MONITOR) {
            g_machine->startThreads();
            return 0;
        }
        if (message == WM_DEVICECHANGE) return HandlePlugin(DWORD(wParam));
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The host's reader and writer, as passes of the clock: once while they
// run (record 0 is served from then on), and again after the host ended
// them (its last client, a program of the gallery, let go).
void SimulatedMachine::startThreads() {
    if (served_) return;
    served_ = true;
    addReaderWriterPasses(clock_, [this] { served_ = false; });
}

SimulatedMachine::SimulatedMachine() {
    PortshareReattach();
    fault_ = install::installK3820({});
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = hostProc;
    wc.lpszClassName = kHostClass;
    RegisterClassExA(&wc);
    g_machine = this;
    host_ = CreateWindowExA(0, kHostClass, "Portshare", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    StartPortshare(host_);
    addMonitorPass(clock_, monitorOn_);
    pass(600);
}

void SimulatedMachine::letTimePass(DWORD ms) {
    pass(ms);
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) DispatchMessageA(&msg);
}

SimulatedMachine::~SimulatedMachine() {
    monitorOn_ = false;
    EndPortshare(0);
    if (IsWindow(host_)) DestroyWindow(host_);
    g_machine = nullptr;
}

}  // namespace gallery
