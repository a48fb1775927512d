#include "tools/gallery/machine.h"

#include "platform/base/machine.h"
#include "portshare/internal.h"
#include "portshare/portshare.h"
#include "tools/install/install.h"

namespace gallery {

namespace {

constexpr const char* kHostClass = "K3820GalleryHost";
constexpr DWORD kMonitorInterval = 100;
SimulatedMachine* gMachine = nullptr;

}  // namespace

SimulatedMachine::Settings::Settings() {
    machine::setSetting("Platform", "2000");
    machine::setSetting("DeviceReadLimit", "2");
}

SimulatedMachine::ClockInUse::ClockInUse(MachineClock* c) { setMachineClock(c); }
SimulatedMachine::ClockInUse::~ClockInUse() { setMachineClock(nullptr); }

LRESULT SimulatedMachine::hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (gMachine && hwnd == gMachine->host_) {
        if (message == WM_HOST_START_MONITOR) {
            gMachine->startThreads();
            return 0;
        }
        if (message == WM_DEVICECHANGE) return HandlePlugin(DWORD(wParam));
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The host's reader and writer, as passes of the clock.
void SimulatedMachine::startThreads() {
    if (served_) return;
    served_ = true;
    auto writer = std::make_shared<portshare::WriterState>();
    auto reader = std::make_shared<portshare::ReaderState>();
    auto begun = std::make_shared<std::pair<bool, bool>>(false, false);
    std::shared_ptr<bool> alive = alive_;
    clock_.add([writer, begun, alive] {
        if (!*alive) return SteppedClock::kEnd;
        if (!begun->first) portshare::writerBegin(*writer);
        begun->first = true;
        DWORD d = portshare::writerStep(*writer);
        if (d == portshare::kStepEnd) portshare::writerEnd(*writer);
        return d;
    });
    clock_.add([reader, begun, alive] {
        if (!*alive) return SteppedClock::kEnd;
        if (!begun->second) portshare::readerBegin(*reader);
        begun->second = true;
        DWORD d = portshare::readerStep(*reader);
        if (d == portshare::kStepEnd) portshare::readerEnd(*reader);
        return d;
    });
}

SimulatedMachine::SimulatedMachine() {
    PortshareReattach();
    fault_ = install::installK3820({});
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = hostProc;
    wc.lpszClassName = kHostClass;
    RegisterClassExA(&wc);
    gMachine = this;
    host_ = CreateWindowExA(0, kHostClass, "Portshare", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    StartPortshare(host_);
    std::shared_ptr<bool> alive = alive_;
    clock_.add([alive] {
        if (!*alive) return SteppedClock::kEnd;
        GlobalMonitor();
        return kMonitorInterval;
    });
    pass(600);
}

SimulatedMachine::~SimulatedMachine() {
    *alive_ = false;
    EndPortshare(0);
    if (IsWindow(host_)) DestroyWindow(host_);
    gMachine = nullptr;
}

}  // namespace gallery
