// A client process for the multi-process tests: loads "Portshare.dll" by
// name as the suite's programs do and reports what it got in c:\<name>.txt.
//   ps_client hold NAME      request the port and keep it until killed
//   ps_client request NAME   request the port, release it, end
//   ps_client alerts NAME    register a window for alerts and write each
//                            WM_PORT_ALERT as "wParam lParam" (hex, decimal);
//                            WM_CLOSE unregisters and ends
//   ps_client ask NAME       request the port, report "granted", ask the
//                            busy question and report the reply's length
//   ps_client send NAME ROAD HEX WANTED [release]
//                            request the port, report "granted", send the
//                            command bytes HEX with SendCommand (ROAD
//                            "command", mode 0), SendCommandPrinter
//                            ("printer") or SendCommandScanner ("scanner"),
//                            report "reply N HEX" (with "release": release
//                            the port, report "released"), and stay until
//                            killed
//   ps_client stress NAME    request, command and release the port again and
//                            again, counting in the shared stress counters
//                            (stress.h) until the test says stop
//   ps_client churn NAME     register a window for alerts and unregister it
//                            again, in turn every 10 ms, reporting
//                            "churning" at the first; WM_CLOSE ends
//   ps_client claim NAME     claim the port for printing (RequestPrinter),
//                            report "claim H"; WM_CLOSE releases the claim
//                            (ReleasePrinter), reports "released" and ends
//   ps_client run NAME       request the port (asking again while another
//                            holds it), report "granted", then ask the busy
//                            question every 20 ms, a run of commands on the
//                            one grant, until WM_CLOSE; then release the
//                            port, report "released" and end
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/ipc/liveness.h"
#include "platform/ipc/section.h"
#include "platform/window/window.h"
#include "portshare/portalert.h"
#include "tools/portstress/stress.h"

namespace {

std::string g_text;
std::string g_name;

void report(const std::string& line) {
    g_text += line + "\n";
    auto path = machine::hostPath("c:\\" + g_name + ".txt");
    auto tmp = *path;
    tmp += ".tmp";
    std::ofstream(tmp) << g_text;
    std::filesystem::rename(tmp, *path);
}

using Unregister = DWORD (*)(HWND, DWORD);
Unregister g_unregister = nullptr;
DWORD g_registration = 0;

using Request = DWORD (*)(HWND, const char*, DWORD);
using Release = DWORD (*)(HWND, DWORD);
using Send = LONG (*)(DWORD, LONG, const BYTE*, LONG, BYTE*, LONG);

// The grant of "run": its commands on each timer tick, its release at WM_CLOSE.
struct Run {
    Release release = nullptr;
    Send send = nullptr;
    DWORD handle = 0;
    int commands = 0;
};
Run g_run;
constexpr UINT_PTR kRunTimer = 1;

// The registrations of "churn", one every timer tick, each undone at the next.
constexpr UINT_PTR kChurnTimer = 2;
Request g_register = nullptr;
HWND g_churnWindow = 0;

// The print claim of "claim", released at WM_CLOSE.
struct Claim {
    Release release = nullptr;
    DWORD handle = 0;
};
Claim g_claim;
constexpr BYTE kBusyQuery[7] = {0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0x03};

LRESULT proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kRunTimer && g_run.handle) {
        BYTE reply[256] = {};
        g_run.send(g_run.handle, 0, kBusyQuery, sizeof kBusyQuery, reply, sizeof reply);
        ++g_run.commands;
        return 0;
    }
    if (message == WM_TIMER && wParam == kChurnTimer) {
        if (g_registration) {
            g_unregister(g_churnWindow, g_registration);
            g_registration = 0;
        } else {
            g_registration = g_register(g_churnWindow, "Torvane K3820", 0);
        }
        return 0;
    }
    if (message == WM_CLOSE) {
        KillTimer(hwnd, kChurnTimer);
        // Leaves as a client does at its end: the registration first.
        if (g_unregister && g_registration) g_unregister(hwnd, g_registration);
        if (g_claim.release && g_claim.handle >= 1 && g_claim.handle <= 5) {
            report("released " + std::to_string(g_claim.release(0, g_claim.handle)));
            g_claim.handle = 0;
        }
        if (g_run.handle) {
            KillTimer(hwnd, kRunTimer);
            g_run.release(hwnd, g_run.handle);
            g_run.handle = 0;
            report("released after " + std::to_string(g_run.commands) + " commands");
        }
        DestroyWindow(hwnd);
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_PORT_ALERT) {
        char line[64];
        std::snprintf(line, sizeof line, "%x %ld", unsigned(wParam), long(lParam));
        report(line);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

std::atomic_ref<uint32_t> word(uint32_t& w) { return std::atomic_ref<uint32_t>(w); }

// The command bytes asked in turn, and what a right reply holds after its
// echo (E0 82 command): the busy flag 0, the firmware version "105".
struct Question {
    BYTE command;
    std::vector<BYTE> after;
};
const Question kQuestions[] = {{0x03, {0x00}}, {0x06, {'1', '0', '5'}}, {0xD1, {0x00}}, {0xD0, {}}};

bool rightReply(const Question& q, const BYTE* reply, LONG n) {
    if (n < 7 || reply[0] != 0xA5 || reply[4] != 0xE0 || reply[5] != 0x82 || reply[6] != q.command) return false;
    if (n < LONG(7 + q.after.size())) return false;
    return std::equal(q.after.begin(), q.after.end(), reply + 7);
}

int stress(Request request, Release release, Send send, HWND w) {
    auto* c = static_cast<StressCounters*>(ipc::sectionAttach(kStressSection, sizeof(StressCounters)));
    if (!c) return 5;
    DWORD self = GetCurrentProcessId();
    unsigned turn = self;
    while (word(c->stop).load() == 0) {
        DWORD h = request(w, "Torvane K3820", 0);
        if (h < 1 || h > 0xFFF) {
            if (h == 0x1100) word(c->noHost).fetch_add(1);
            Sleep(5 + turn++ % 16);
            continue;
        }
        word(c->grants).fetch_add(1);
        uint32_t before = word(c->holder).exchange(self);
        if (before != 0 && before != self && ipc::processAlive(before, 0)) word(c->doubles).fetch_add(1);
        for (int i = 0, n = 1 + int(turn % 3); i < n; ++i) {
            const Question& q = kQuestions[turn++ % 4];
            const BYTE packet[7] = {0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, q.command};
            BYTE reply[4096] = {};
            LONG got = send(h, 0, packet, 7, reply, sizeof reply);
            if (got <= 0) {
                word(c->failed).fetch_add(1);
            } else if (rightReply(q, reply, got)) {
                word(c->right).fetch_add(1);
            } else {
                word(c->wrong).fetch_add(1);
                for (size_t k = 0; k < 16; ++k) word(c->lastWrong[k]).store(k < size_t(got) ? reply[k] : 0);
            }
        }
        uint32_t mine = self;
        word(c->holder).compare_exchange_strong(mine, 0);
        release(w, h);
    }
    ipc::sectionDetach(c);
    return 0;
}

}  // namespace

std::vector<BYTE> fromHex(const std::string& text) {
    std::vector<BYTE> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(BYTE(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const BYTE* bytes, LONG n) {
    std::string out;
    char b[3];
    for (LONG i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", unsigned(bytes[i]));
        out += b;
    }
    return out;
}

// One command on the road asked; the asker waits for the test to kill it.
int sendOne(HMODULE lib, Request request, Release release, HWND w, const std::string& road, const std::string& hex,
            LONG wanted, bool releaseAfter) {
    const char* name = road == "printer" ? "SendCommandPrinter" : road == "scanner" ? "SendCommandScanner" : "SendCommand";
    auto send = procAs<Send>(lib, name);
    DWORD h = request(w, "Torvane K3820", 0);
    if (!send || h < 1 || h > 5) return 4;
    report("granted");
    std::vector<BYTE> command = fromHex(hex);
    std::vector<BYTE> reply(size_t(std::max<LONG>(wanted, 1)), 0);
    LONG n = send(h, 0, command.data(), LONG(command.size()), reply.data(), wanted);
    report("reply " + std::to_string(n) + " " + toHex(reply.data(), std::clamp<LONG>(n, 0, wanted)));
    if (releaseAfter) {
        release(w, h);
        report("released");
    }
    MSG msg;
    while (GetMessageA(&msg, 0, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string mode = argv[1];
    g_name = argv[2];
    HMODULE lib = LoadLibraryA("Portshare.dll");
    if (!lib) return 3;
    auto request = procAs<Request>(lib, "RequestCommPriority");
    auto release = procAs<Release>(lib, "ReleaseCommPriority");
    auto registerFor = procAs<Request>(lib, "RegisterForAlert");
    if (!request || !release || !registerFor) return 4;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "PsClient";
    RegisterClassExA(&wc);
    HWND w = CreateWindowExA(0, "PsClient", g_name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    if (mode == "stress") {
        auto send = procAs<Send>(lib, "SendCommand");
        return send ? stress(request, release, send, w) : 4;
    }
    if (mode == "send") {
        if (argc < 6) return 2;
        return sendOne(lib, request, release, w, argv[3], argv[4], std::atol(argv[5]),
                       argc > 6 && std::string(argv[6]) == "release");
    }
    if (mode == "run") {
        g_run.release = release;
        g_run.send = procAs<Send>(lib, "SendCommand");
        if (!g_run.send) return 4;
        DWORD h = 0;
        for (int tries = 0; tries < 6000; ++tries) {
            h = request(w, "Torvane K3820", 0);
            if (h >= 1 && h <= 5) break;
            Sleep(20);
        }
        if (h < 1 || h > 5) return 4;
        g_run.handle = h;
        report("granted");
        SetTimer(w, kRunTimer, 20, nullptr);
    } else if (mode == "ask") {
        auto send = procAs<Send>(lib, "SendCommand");
        DWORD h = request(w, "Torvane K3820", 0);
        if (!send || h < 1 || h > 5) return 4;
        report("granted");
        const BYTE packet[7] = {0xA5, 0x00, 0x04, 0x50, 0xE0, 0x82, 0x03};
        BYTE reply[256];
        report("reply " + std::to_string(send(h, 0, packet, 7, reply, sizeof reply)));
        return 0;
    }
    if (mode == "request") {
        DWORD r = request(w, "Torvane K3820", 0);
        report(std::to_string(r));
        if (r >= 1 && r <= 5) release(w, r);
        return 0;
    }
    if (mode == "churn") {
        g_unregister = procAs<Unregister>(lib, "UnRegisterForAlert");
        if (!g_unregister) return 4;
        g_register = registerFor;
        g_churnWindow = w;
        SetTimer(w, kChurnTimer, 10, nullptr);
        report("churning");
    } else if (mode == "claim") {
        auto claim = procAs<Request>(lib, "RequestPrinter");
        g_claim.release = procAs<Release>(lib, "ReleasePrinter");
        if (!claim || !g_claim.release) return 4;
        g_claim.handle = claim(w, "Torvane K3820", 0);
        report("claim " + std::to_string(g_claim.handle));
    } else if (mode == "hold")
        report(std::to_string(request(w, "Torvane K3820", 0)));
    else if (mode == "alerts") {
        g_unregister = procAs<Unregister>(lib, "UnRegisterForAlert");
        g_registration = registerFor(w, "Torvane K3820", 0);
        report("reg " + std::to_string(g_registration));
    }
    MSG msg;
    while (GetMessageA(&msg, 0, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}
