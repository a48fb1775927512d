/*
 * Builds and wires the process's one PortMachine: the constructor sets the machine settings,
 * attaches the in-process simulated device, installs the stepped clock as the machine clock,
 * writes the printer's Port value, registers the window class whose procedure is hostProc, and
 * starts Portshare on the host window. hostProc finds the instance through g_machine and handles
 * only the host window's monitor-start and device-change messages. monitorOn_ is true only inside
 * pass, and the monitor pass added in the constructor is handed that flag.
 */
#include "fuzz/portmachine.h"

#include "fuzz/machine.h"
#include "fuzz/require.h"
#include "platform/base/machine.h"
#include "platform/registry/registry.h"
#include "portshare/internal.h"
#include "portshare/portshare.h"
#include "portshare/host/passes.h"

namespace fuzz {

namespace {

PortMachine* g_machine = nullptr;

void setPrinterPort() {
    HKEY k = 0;
    std::string key = std::string("System\\CurrentControlSet\\Control\\Print\\Printers\\") + PortMachine::kPrinter;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    const char port[] = "USB001";
    // sizeof port counts the final zero, which REG_SZ data carries.
    RegSetValueExA(k, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(port), sizeof port);
    RegCloseKey(k);
}

HWND newWindow(const char* title) { return CreateWindowExA(0, "FuzzPortWindow", title, 0, 0, 0, 0, 0, 0, 0, 0, nullptr); }

}  // namespace

PortMachine& PortMachine::get() {
    if (!g_machine) g_machine = new PortMachine;
    return *g_machine;
}

PortMachine::PortMachine() {
    // Set here as well as in get, because get assigns only after the constructor returns, and
    // hostProc needs the instance for messages sent while windows are made and Portshare starts.
    g_machine = this;
    machineRoot();
    machine::setSetting("Platform", "2000");
    // Reads that wait for data give up after 2 ms of virtual time.
    machine::setSetting("DeviceReadLimit", "2");
    device_ = std::make_unique<sim::K3820Sim>();
    attach_ = std::make_unique<sim::InProcessDevice>(*device_);
    setMachineClock(&clock_);
    PortshareReattach();
    setPrinterPort();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = hostProc;
    wc.lpszClassName = "FuzzPortWindow";
    RegisterClassExA(&wc);
    host_ = newWindow("host");
    client_ = newWindow("client");
    watcher_ = newWindow("watcher");
    StartPortshare(host_);
    addMonitorPass(clock_, monitorOn_);
}

void PortMachine::watchAlerts() {
    require(RegisterForAlert(watcher_, kPrinter, 0) == 1, "the alert window registers");
    pass(600);
}

void PortMachine::pass(DWORD ms) {
    monitorOn_ = true;
    clock_.sleep(ms);
    monitorOn_ = false;
}

void PortMachine::drainDevice() {
    while (device_->pending(sim::Link::Usb)) device_->read(sim::Link::Usb, 1 << 16);
    device_->clearLog();
}

void PortMachine::drainQueue(HWND window) {
    MSG msg;
    // The empty body is deliberate: PM_REMOVE takes each message off the queue without dispatching
    // it.
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
    }
}

LRESULT PortMachine::hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_machine && hwnd == g_machine->host_) {
        if (message == WM_HOST_START_MONITOR) {
            addReaderWriterPasses(g_machine->clock_);
            return 0;
        }
        if (message == WM_DEVICECHANGE) return HandlePlugin(DWORD(wParam));
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace fuzz
