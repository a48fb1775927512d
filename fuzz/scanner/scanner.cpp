// A scan through Scanio's four exports, as the scanner's data source makes
// it, from the simulated K3820 on USB001 (a small picture on its glass):
// the window and mode records the caller hands over, the gamma value, and
// the device's own data made wrong the ways a device can be (answers cut
// short or too long, wrong counts, junk before each answer). The scan is
// read to its end or to a bound; every read stays inside the caller's
// buffer and answers no more than it holds.
//
// Input: the window record (80 bytes), the mode record (36 bytes), the
// gamma x 1000 (16 bits, little-endian), the device's faults (bytes cut,
// bytes added, count offset, junk length) and the junk; what is missing
// is zero.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/base/byteorder.h"
#include "fuzz/portmachine.h"
#include "fuzz/require.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/framework/script.h"
#include "scanio/exports.h"
#include "scanio/records.h"
#include "scanio/state.h"

namespace {

constexpr size_t kWindowBytes = 80, kModeBytes = 36;
constexpr size_t kMostScanBytes = 1 << 20;
constexpr DWORD kReadBuffer = 8192;

HMODULE g_module = 0;
ZD_OpenFn g_zdOpen;
ZD_CloseFn g_zdClose;
ZD_CommandFn g_zdCommand;
ZD_ReadFn g_zdRead;

scanio::ScanStatus fresh() {
    scanio::ScanStatus s{};
    s.size = sizeof s;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::PortMachine& m = fuzz::PortMachine::get();
    sim::Glass g;
    g.width = 120;
    g.height = 90;
    g.dpi = 300;
    g.rgb.resize(size_t(g.width) * size_t(g.height) * 3);
    for (size_t i = 0; i < g.rgb.size(); ++i) g.rgb[i] = BYTE(i * 37 % 251);
    m.device().scanner().setGlass(g);
    std::ofstream(*machine::hostPath(machine::windowsDirectory() + "\\WexdMSG.loc"))
        << "[PIMSEL MSG]\nMSGTitle=Scanner\nMSG8=m8\nMSG12=m12\nMSG14=m14\nMSG15=m15\nMSG16=m16\n";
    g_module = LoadLibraryA("Scanio.dll");
    fuzz::require(g_module != 0, "Scanio loads");
    g_zdOpen = procAs<ZD_OpenFn>(g_module, "ZD_Open");
    g_zdClose = procAs<ZD_CloseFn>(g_module, "ZD_Close");
    g_zdCommand = procAs<ZD_CommandFn>(g_module, "ZD_Command");
    g_zdRead = procAs<ZD_ReadFn>(g_module, "ZD_Read");
    fuzz::require(g_zdOpen && g_zdClose && g_zdCommand && g_zdRead, "Scanio's exports are there");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::PortMachine& m = fuzz::PortMachine::get();
    std::vector<uint8_t> in(kWindowBytes + kModeBytes + 6, 0);
    std::memcpy(in.data(), data, std::min(size, in.size()));
    const uint8_t* faultBytes = in.data() + kWindowBytes + kModeBytes + 2;
    sim::Faults f;
    f.shortBy = faultBytes[0] % 16;
    f.extraBytes = faultBytes[1] % 16;
    f.countDelta = int8_t(faultBytes[2]) % 8;
    const size_t junkAt = in.size(), junk = std::min<size_t>(faultBytes[3] % 32, size > junkAt ? size - junkAt : 0);
    f.junk.assign(data + junkAt, data + junkAt + junk);
    m.device().setFaults(f);

    std::vector<uint8_t> window(in.begin(), in.begin() + kWindowBytes);
    std::vector<uint8_t> mode(in.begin() + kWindowBytes, in.begin() + kWindowBytes + kModeBytes);
    scanio::resetModule();
    framework::script().reset();

    DWORD handle = 0;
    scanio::ScanStatus status = fresh();
    if (g_zdOpen(&handle, 0, &status) == 0) {
        scanio::ScanParams p{};
        p.size = sizeof p;
        p.gamma = LONG(getU16(in.data() + kWindowBytes + kModeBytes));
        p.window = window.data();
        p.mode = mode.data();
        status = fresh();
        if (g_zdCommand(handle, 0x21, &p, nullptr, &status) == 0) {
            status = fresh();
            if (g_zdCommand(handle, 0x31, nullptr, nullptr, &status) == 0) {
                std::vector<BYTE> buffer(kReadBuffer);
                size_t total = 0;
                for (;;) {
                    DWORD produced = 0;
                    status = fresh();
                    DWORD r = g_zdRead(handle, buffer.data(), kReadBuffer, &produced, &status);
                    fuzz::require(produced <= kReadBuffer, "a read answers no more than the buffer holds");
                    total += produced;
                    if (r || produced == 0 || total >= kMostScanBytes) break;
                }
                status = fresh();
                g_zdCommand(handle, 0x32, nullptr, nullptr, &status);
            }
        }
        status = fresh();
        g_zdClose(handle, &status);
    }
    m.device().setFaults(sim::Faults{});
    m.drainDevice();
    fuzz::PortMachine::drainQueue(m.client());
    framework::script().reset();
    return 0;
}
