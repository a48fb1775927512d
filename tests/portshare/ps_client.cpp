// A client process for the multi-process tests: loads "Portshare.dll" by
// name as the suite's programs do and reports what it got in c:\<name>.txt.
//   ps_client hold NAME      request the port and keep it until killed
//   ps_client request NAME   request the port, release it, end
//   ps_client alerts NAME    register a window for alerts and write each
//                            WM_PORT_ALERT as "wParam lParam" (hex, decimal)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/window/window.h"
#include "portshare/portalert.h"

namespace {

std::string gText;
std::string gName;

void report(const std::string& line) {
    gText += line + "\n";
    auto path = machine::hostPath("c:\\" + gName + ".txt");
    auto tmp = *path;
    tmp += ".tmp";
    std::ofstream(tmp) << gText;
    std::filesystem::rename(tmp, *path);
}

LRESULT proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PORT_ALERT) {
        char line[64];
        std::snprintf(line, sizeof line, "%x %ld", unsigned(wParam), long(lParam));
        report(line);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string mode = argv[1];
    gName = argv[2];
    HMODULE lib = LoadLibraryA("Portshare.dll");
    if (!lib) return 3;
    using Request = DWORD (*)(HWND, const char*, DWORD);
    using Release = DWORD (*)(HWND, DWORD);
    auto request = procAs<Request>(lib, "RequestCommPriority");
    auto release = procAs<Release>(lib, "ReleaseCommPriority");
    auto registerFor = procAs<Request>(lib, "RegisterForAlert");
    if (!request || !release || !registerFor) return 4;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "PsClient";
    RegisterClassExA(&wc);
    HWND w = CreateWindowExA(0, "PsClient", gName.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    if (mode == "request") {
        DWORD r = request(w, "Torvane K3820", 0);
        report(std::to_string(r));
        if (r >= 1 && r <= 5) release(w, r);
        return 0;
    }
    if (mode == "hold")
        report(std::to_string(request(w, "Torvane K3820", 0)));
    else if (mode == "alerts")
        report("reg " + std::to_string(registerFor(w, "Torvane K3820", 0)));
    MSG msg;
    while (GetMessageA(&msg, 0, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}
