/*
 * Loads the status library by name and fills one program-wide table of its eleven function
 * pointers, all or nothing. lib() hands that table to callers, and libLoaded() reports whether a
 * bind succeeded. Binding releases any earlier module first. Unbinding frees the module and clears
 * every pointer.
 */
#include "statuswindow/statuslib.h"

#include "platform/base/module.h"

namespace sw {

namespace {

StatusLibrary g_lib;

template <typename Fn>
bool bind(HMODULE m, const char* name, Fn& fn) {
    fn = procAs<Fn>(m, name);
    return fn != nullptr;
}

}  // namespace

StatusLibrary& lib() { return g_lib; }
bool libLoaded() { return g_lib.module != 0; }

bool BindStatusLibrary() {
    // Unbinding first means a second bind frees the module bound earlier before loading again.
    UnbindStatusLibrary();
    HMODULE m = LoadLibraryA(kStatusLibraryName);
    if (!m) return false;
    StatusLibrary l;
    l.module = m;
    // One missing export and the library is given back unbound.
    const bool all = bind(m, "GetDeviceInfo", l.GetDeviceInfo) && bind(m, "GetCartridgeInfo", l.GetCartridgeInfo) &&
                     bind(m, "SetCartridgeInfo", l.SetCartridgeInfo) &&
                     bind(m, "RegisterForAlerts", l.RegisterForAlerts) &&
                     bind(m, "UnRegisterAlerts", l.UnRegisterAlerts) &&
                     bind(m, "ReportExistingAlerts", l.ReportExistingAlerts) &&
                     bind(m, "SetCancelMode", l.SetCancelMode) && bind(m, "DownLoadFile", l.DownLoadFile) &&
                     bind(m, "DownLoadMemory", l.DownLoadMemory) && bind(m, "DownLoadMemory2", l.DownLoadMemory2) &&
                     bind(m, "GetPortType", l.GetPortType);
    if (!all) {
        FreeLibrary(m);
        return false;
    }
    // g_lib is written only after every export is found, so callers of lib() never see a partial
    // table.
    g_lib = l;
    return true;
}

void UnbindStatusLibrary() {
    if (g_lib.module) FreeLibrary(g_lib.module);
    g_lib = StatusLibrary{};
}

// Callers need not check first: without the library, the port type is 0.
WORD portTypeOf(const std::string& port) {
    return libLoaded() ? WORD(g_lib.GetPortType(port.c_str())) : 0;
}

}  // namespace sw
