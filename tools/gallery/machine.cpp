#include "tools/gallery/machine.h"

#include "platform/base/machine.h"
#include "portshare/portshare.h"
#include "tools/install/install.h"

namespace gallery {

namespace {

constexpr const char* kHostClass = "K3820GalleryHost";

void registerHostClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kHostClass;
    RegisterClassExA(&wc);
}

}  // namespace

SimulatedMachine::Settings::Settings() {
    machine::setSetting("Platform", "2000");
    machine::setSetting("DeviceReadLimit", "2");
}

SimulatedMachine::SimulatedMachine() {
    PortshareReattach();
    fault_ = install::installK3820({});
    registerHostClass();
    host_ = CreateWindowExA(0, kHostClass, "Portshare", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    StartPortshare(host_);
}

SimulatedMachine::~SimulatedMachine() {
    EndPortshare(0);
    if (IsWindow(host_)) DestroyWindow(host_);
}

}  // namespace gallery
