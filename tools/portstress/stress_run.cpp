#include "tools/portstress/stress_run.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/ipc/section.h"
#include "platform/ipc/sync.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "portshare/regutil.h"
#include "sim/daemon_process.h"
#include "tools/portstress/stress.h"

PROCESS_INFORMATION launch(const std::string& commandLine) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string cmd = commandLine;
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) pi = {};
    return pi;
}

HWND portHostWindow() { return portshare::readDword(portshare::kPortshareKey, "hWndPortshare").value_or(0); }

HWND clientWindow(const char* title) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "PsTestClient";
    RegisterClassExA(&wc);  // a second registration of the class fails harmlessly
    return CreateWindowExA(0, "PsTestClient", title, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
}

void setUsbPort() {
    HKEY k = 0;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print\\Printers\\Torvane K3820", 0,
                    nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    const char port[] = "USB001";
    RegSetValueExA(k, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(port), sizeof port);
    RegCloseKey(k);
}

std::string readReport(const std::string& name) {
    auto p = machine::hostPath("c:\\" + name + ".txt");
    std::ifstream in(*p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool waitFor(const std::string& name, const std::string& text) {
    for (int i = 0; i < 12000; ++i) {
        if (readReport(name).find(text) != std::string::npos) return true;
        Sleep(10);
    }
    return false;
}

namespace {

uint32_t count(uint32_t& w) { return std::atomic_ref<uint32_t>(w).load(); }

// Waits for the process to end, at most two minutes, which only a hang
// reaches; false when it did not end (or never started).
bool waitExit(const PROCESS_INFORMATION& pi) {
    return pi.hProcess && WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0;
}

// Starts a host and waits (at most two minutes, which only a hang reaches)
// until it has published a window
// other than the one before; false when none came.
bool startHost(PROCESS_INFORMATION& host) {
    HWND before = portHostWindow();
    host = launch("Portshare.exe -i");
    if (!host.hProcess) return false;
    for (int i = 0; i < 12000; ++i) {
        HWND now = portHostWindow();
        if (now && now != before && IsWindow(now)) return true;
        Sleep(10);
    }
    return false;
}

// The alerts "1002 n" the watcher has reported, each n once.
std::set<int> delivered(bool* twice) {
    std::istringstream in(readReport("W"));
    std::string id;
    long value = 0;
    std::set<int> seen;
    while (in >> id >> value)
        if (id == "1002" && !seen.insert(int(value)).second) *twice = true;
    return seen;
}

// Waits (at most two minutes) until the watcher has reported every alert sent.
int waitDelivered(int sent, bool* twice) {
    int got = 0;
    for (int i = 0; i < 12000 && (got = int(delivered(twice).size())) < sent; ++i) Sleep(10);
    return got;
}

}  // namespace

StressFigures runStress(const StressPlan& plan) {
    StressFigures f;
    PROCESS_INFORMATION host{}, watcher{};
    // A run that cannot start ends what it started.
    auto fail = [&](const char* why) {
        for (PROCESS_INFORMATION* p : {&watcher, &host})
            if (p->hProcess) {
                TerminateProcess(p->hProcess, 9);
                waitExit(*p);
            }
        f.failure = why;
        return f;
    };
    // A read on the USB port waits at most this long in the driver.
    machine::setSetting("DeviceReadLimit", "300");
    sim::DaemonProcess daemon;
    if (!daemon.running()) return fail("the simulator's daemon did not start");
    setUsbPort();
    auto* c = static_cast<StressCounters*>(ipc::sectionAttach(kStressSection, sizeof(StressCounters)));
    if (!c) return fail("the counters cannot be mapped");
    if (!startHost(host)) return fail("the port host did not start");
    watcher = launch("ps_client.exe alerts W");
    if (!watcher.hProcess) return fail("the watcher did not start");
    if (!waitFor("W", "reg 1\n")) return fail("the watcher did not register");

    std::vector<PROCESS_INFORMATION> clients;
    for (int i = 0; i < plan.clients; ++i) {
        clients.push_back(launch("ps_client.exe stress S" + std::to_string(i)));
        if (!clients.back().hProcess) {
            f.failure = "a stress client did not start";
            break;
        }
    }
    auto started = std::chrono::steady_clock::now();

    std::mt19937 random(30);
    int sent = 0;
    bool watched = true;
    DWORD nextKill = GetTickCount() + 300;
    // Bounded only against a hang: a run ends after its grants.
    for (DWORD begin = GetTickCount(); f.failure.empty() && count(c->grants) < plan.grants && GetTickCount() - begin < 120000;) {
        Sleep(20 + random() % 60);
        if (watched && sent < 250 && daemon.control("alert 1 2 " + std::to_string(sent + 1)) == "ok") ++sent;
        if (int32_t(GetTickCount() - nextKill) >= 0) {
            size_t victim = random() % clients.size();
            TerminateProcess(clients[victim].hProcess, 9);
            waitExit(clients[victim]);
            clients[victim] = launch("ps_client.exe stress S" + std::to_string(victim));
            if (!clients[victim].hProcess) {
                f.failure = "a stress client did not start again";
                break;
            }
            ++f.kills;
            nextKill = GetTickCount() + 300 + random() % 700;
        }
        if (!f.restarted && count(c->grants) >= plan.restartAt) {
            // The host dies without ending; a new one takes the machine over.
            // What a killed host had read and not yet posted dies with it, so
            // the alerts sent so far are waited for first (bounded).
            f.sentBeforeRestart = sent;
            f.deliveredBeforeRestart = waitDelivered(sent, &f.deliveredTwice);
            TerminateProcess(host.hProcess, 9);
            waitExit(host);
            Sleep(200);
            if (!startHost(host)) {
                f.failure = "the port host did not start again";
                break;
            }
            f.restarted = true;
        }
        if (watched && count(c->grants) >= plan.directFrom) {
            // Every alert sent reaches the window (waited for, bounded), then
            // the window leaves and the transactions go directly.
            waitDelivered(sent, &f.deliveredTwice);
            HWND w = FindWindowA("PsClient", "W");
            if (!w) {
                f.failure = "the watcher's window is gone";
                break;
            }
            PostMessageA(w, WM_CLOSE, 0, 0);
            f.watcherLeft = waitExit(watcher);
            watched = false;
        }
    }
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::atomic_ref<uint32_t>(c->stop).store(1);
    for (auto& p : clients)
        if (!waitExit(p)) TerminateProcess(p.hProcess, 9);
    f.alertsSent = sent;
    f.alertsDelivered = int(delivered(&f.deliveredTwice).size());
    f.grants = count(c->grants);
    f.right = count(c->right);
    f.wrong = count(c->wrong);
    f.failed = count(c->failed);
    f.doubles = count(c->doubles);
    f.noHost = count(c->noHost);
    for (uint32_t& b : c->lastWrong) f.lastWrong.append(" ").append(std::to_string(count(b)));
    if (watched) TerminateProcess(watcher.hProcess, 9);
    PROCESS_INFORMATION stop = launch("Portshare.exe -u");
    waitExit(stop);
    waitExit(host);
    ipc::sectionDetach(c);
    return f;
}

std::string describe(const StressFigures& f, int clients) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "clients %d: %.1f s, grants %u, commands right %u / wrong %u / no reply %u, double grants %u, "
                  "no-host answers %u, kills %d, alerts sent %d / delivered %d%s",
                  clients, f.seconds, f.grants, f.right, f.wrong, f.failed, f.doubles, f.noHost, f.kills, f.alertsSent,
                  f.alertsDelivered, f.deliveredTwice ? " (some twice)" : "");
    return line;
}
