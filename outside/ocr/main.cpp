// Readiris, the OCR program the control centre starts from its App Paths
// entry ("Readiris.exe -nologo"): a hidden window of class "IrisOcrServer"
// that answers DDE conversations with service "IRIS" and topic "IOCR" and
// carries out the script commands posted to it (outside/ocr/script.h). It
// ends after "[ENDAPPLICATION]"; a WM_DDE_TERMINATE only ends that
// conversation, so a program that was already running stays for the next.
//
// Machine settings for tests: "ReadirisRefuse" names a command prefix that
// is refused (negative acknowledgement) and "ReadirisSilent" one whose
// commands are never answered; both are read for every command.
#include <sys/prctl.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "outside/ocr/script.h"
#include "platform/base/machine.h"
#include "platform/dde/dde.h"
#include "platform/ipc/atom.h"
#include "platform/ipc/globalmem.h"
#include "platform/ipc/liveness.h"
#include "platform/ipc/process.h"
#include "platform/window/window.h"

namespace {

struct Program {
    std::unique_ptr<ocr::Script> script;
    std::set<HWND> conversations;  // client windows
};
Program g_program;

bool startsWith(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// The atom's name, "" for atom 0 (any service or topic).
std::string atomName(ATOM atom) {
    char name[256] = {};
    if (!atom || !GlobalGetAtomNameA(atom, name, sizeof name)) return {};
    return name;
}

bool namesMatch(ATOM atom, const char* wanted) {
    if (!atom) return true;
    const std::string name = atomName(atom);
    if (name.size() != std::strlen(wanted)) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if ((name[i] | 0x20) != (wanted[i] | 0x20)) return false;
    return true;
}

// The command text of an execute block, however it ends (never past the block).
std::string commandText(HGLOBAL mem) {
    const char* p = static_cast<const char*>(GlobalLock(mem));
    if (!p) return {};
    std::string text(p, strnlen(p, GlobalSize(mem)));
    GlobalUnlock(mem);
    return text;
}

void onExecute(HWND self, HWND client, HGLOBAL mem) {
    const std::string command = commandText(mem);
    ocr::Script& script = *g_program.script;
    if (startsWith(command, machine::setting("ReadirisSilent", ""))) {
        script.note(command, "UNANSWERED");
        return;
    }
    bool ok;
    if (startsWith(command, machine::setting("ReadirisRefuse", ""))) {
        script.note(command, "REFUSED");
        ok = false;
    } else {
        ok = script.run(command);
    }
    PostMessageA(client, WM_DDE_ACK, self, PackDDElParam(WM_DDE_ACK, ok ? DDE_FACK : 0, mem));
    if (script.ended()) PostQuitMessage(0);
}

LRESULT serverProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_DDE_INITIATE: {
        const HWND client = static_cast<HWND>(w);
        if (namesMatch(LOWORD(l), ocr::kService) && namesMatch(HIWORD(l), ocr::kTopic) && IsWindow(client)) {
            g_program.conversations.insert(client);
            SendMessageA(client, WM_DDE_ACK, h, MAKELPARAM(GlobalAddAtomA(ocr::kService), GlobalAddAtomA(ocr::kTopic)));
        }
        return 0;
    }
    case WM_DDE_EXECUTE:
        onExecute(h, static_cast<HWND>(w), static_cast<HGLOBAL>(static_cast<uint64_t>(l)));
        return 0;
    case WM_DDE_TERMINATE:
        if (g_program.conversations.erase(static_cast<HWND>(w)))
            PostMessageA(static_cast<HWND>(w), WM_DDE_TERMINATE, h, 0);
        return 0;
    default:
        return DefWindowProcA(h, m, w, l);
    }
}

}  // namespace

int main() {
    // The program goes with the process that started it: a starter that
    // crashed (a test, say) leaves no OCR program waiting for messages.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // "-nologo" (no start-up picture) is the only switch; there is no picture anyway.
    g_program.script = std::make_unique<ocr::Script>(GetCurrentProcessId());
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = serverProc;
    wc.lpszClassName = ocr::kServerClass;
    if (!RegisterClassExA(&wc)) return 1;
    HWND self = CreateWindowExA(0, ocr::kServerClass, "Readiris", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, 0, 0, 0, nullptr);
    if (!self) return 1;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    if (!(si.dwFlags & STARTF_USESHOWWINDOW) || si.wShowWindow != SW_HIDE) ShowWindow(self, SW_SHOWNORMAL);
    MSG msg;
    while (GetMessageA(&msg, 0, 0, 0) > 0) DispatchMessageA(&msg);
    // Conversations still open are told that the program is gone.
    for (HWND client : g_program.conversations) PostMessageA(client, WM_DDE_TERMINATE, self, 0);
    DestroyWindow(self);
    g_program.script.reset();
    return 0;
}
