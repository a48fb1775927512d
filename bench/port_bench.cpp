// k3820-port-bench: port throughput and command latency through Portshare,
// on a fresh machine with the simulated device's daemon and the real port
// host, on both roads: directly in this process (no monitor) and through
// the host's reader and writer threads (a window registered for alerts).
//   k3820-port-bench [--bytes N] [--commands N]
// Prints, per road, the seconds a print stream of N bytes takes and its
// rate, and the 50th, 90th and 99th percentiles of a busy question's round
// trip; then the host road's rate as a share of the direct road's. It finds
// the build's modules and programs beside its own folder, as the other
// programs of the build do.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/ipc/process.h"
#include "platform/window/window.h"
#include "portshare/portshare.h"
#include "sim/daemon_process.h"
#include "tools/portstress/stress_run.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

bool startHost() {
    if (!launch("Portshare.exe -i").hProcess) return false;
    for (int i = 0; i < 1000; ++i) {
        HWND h = portHostWindow();
        if (h && IsWindow(h)) return true;
        Sleep(10);
    }
    return false;
}

void stopHost() {
    PROCESS_INFORMATION pi = launch("Portshare.exe -u");
    if (pi.hProcess) {
        for (int i = 0; i < 500; ++i) {
            DWORD code = STILL_ACTIVE;
            GetExitCodeProcess(pi.hProcess, &code);
            if (code != STILL_ACTIVE) break;
            Sleep(10);
        }
    }
}

struct Figures {
    double grantMs = 0;  // median of a request and release pair
    double streamSeconds = 0;
    double p50Ms = 0;
    double p90Ms = 0;
    double p99Ms = 0;
    int failures = 0;
};

// The value below which `share` of the sorted figures lie (nearest rank).
double percentile(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) return 0;
    size_t rank = size_t(share * double(sorted.size()) + 0.999999);
    return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

double median(std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    return percentile(ms, 0.5);
}

Figures measure(HWND window, const std::vector<BYTE>& stream, int commands) {
    Figures f;
    std::vector<double> grants;
    for (int i = 0; i < commands; ++i) {
        auto t = Clock::now();
        DWORD h = RequestCommPriority(window, "Torvane K3820", 0);
        if (h >= 1 && h <= 5) ReleaseCommPriority(window, h);
        grants.push_back(seconds(t) * 1000);
    }
    f.grantMs = median(grants);
    DWORD h = RequestCommPriority(window, "Torvane K3820", 0);
    if (h < 1 || h > 5) {
        std::fprintf(stderr, "port not granted: %x\n", unsigned(h));
        f.failures = -1;
        return f;
    }
    BYTE reply[4096];
    auto t = Clock::now();
    LONG done = SendCommandPrinter(h, 0, stream.data(), LONG(stream.size()), reply, 0);
    f.streamSeconds = seconds(t);
    if (done != 0) ++f.failures;
    std::vector<double> ms;
    for (int i = 0; i < commands; ++i) {
        auto c = Clock::now();
        LONG n = SendCommand(h, MODE_PACKET, CMD_BUSY_QUERY, sizeof CMD_BUSY_QUERY, reply, sizeof reply);
        ms.push_back(seconds(c) * 1000);
        if (n != 8) ++f.failures;
    }
    ReleaseCommPriority(window, h);
    std::sort(ms.begin(), ms.end());
    f.p50Ms = percentile(ms, 0.5);
    f.p90Ms = percentile(ms, 0.9);
    f.p99Ms = percentile(ms, 0.99);
    return f;
}

double rateKBs(const Figures& f, size_t bytes) { return f.streamSeconds > 0 ? double(bytes) / 1024 / f.streamSeconds : 0.0; }

void print(const char* road, const Figures& f, size_t bytes) {
    std::printf("%-8s grant %.3f ms  stream %.3f s (%.0f KB/s)  command p50 %.3f ms, p90 %.3f ms, p99 %.3f ms  failures %d\n",
                road, f.grantMs, f.streamSeconds, rateKBs(f, bytes), f.p50Ms, f.p90Ms, f.p99Ms, f.failures);
}

LRESULT windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    // The build's modules and programs, beside this program's folder.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    setenv("K3820_MODULE_PATH", (exe.parent_path() / "modules").c_str(), 0);
    setenv("K3820_BIN_PATH", exe.c_str(), 0);
    size_t bytes = 2600000;
    int commands = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--bytes") == 0) bytes = size_t(std::strtoul(argv[i + 1], nullptr, 10));
        if (std::strcmp(argv[i], "--commands") == 0) commands = std::atoi(argv[i + 1]);
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "k3820-port-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 2;
    setenv("K3820_ROOT", tmpl.c_str(), 1);
    machine::setSetting("DeviceReadLimit", "300");
    int status = 0;
    {
        sim::DaemonProcess daemon;
        if (!daemon.running()) {
            std::fprintf(stderr, "k3820-sim did not start\n");
            return 3;
        }
        setUsbPort();
        if (!startHost()) {
            std::fprintf(stderr, "the port host did not start\n");
            return 4;
        }
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.lpszClassName = "PortBench";
        RegisterClassExA(&wc);
        HWND w = CreateWindowExA(0, "PortBench", "bench", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
        // Print data: an escape sequence start, never a packet's start mark.
        std::vector<BYTE> stream(bytes);
        for (size_t i = 0; i < bytes; ++i) stream[i] = BYTE(0x1B + (i * 7) % 0x80);
        Figures direct = measure(w, stream, commands);
        print("direct", direct, bytes);
        DWORD alerts = RegisterForAlert(w, "Torvane K3820", 0);
        Figures host = measure(w, stream, commands);
        print("host", host, bytes);
        double directRate = rateKBs(direct, bytes);
        if (directRate > 0) std::printf("host/direct stream rate %.2f\n", rateKBs(host, bytes) / directRate);
        UnRegisterForAlert(w, alerts);
        if (direct.failures || host.failures) status = 1;
        stopHost();
    }
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return status;
}
