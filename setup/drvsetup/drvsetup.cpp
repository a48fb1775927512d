/*
 * Drives one run of the program. It registers a window class and creates a window, parses the
 * switches from the command tail, and then either removes the printer or installs it. The window
 * is created without WS_VISIBLE and lasts only for the run. Its procedure posts a quit message on
 * destruction, and run takes that message off again because no message loop follows. When no
 * source switch is given, the installation source is the directory of the program word.
 */
#include "setup/drvsetup/drvsetup.h"

#include "platform/base/machine.h"
#include "platform/ipc/cmdline.h"
#include "platform/framework/dialog.h"
#include "platform/framework/system.h"
#include "platform/window/window.h"
#include "setup/drvsetup/install.h"
#include "setup/drvsetup/remove.h"
#include "setup/drvsetup/report.h"
#include "setup/drvsetup/switches.h"

namespace drvsetup {

namespace {

constexpr const char* kClassName = "PrintClass";
constexpr int kIconId = 101;

// Only WM_DESTROY is handled; every other message gets the default processing.
LRESULT windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The directory of the program word, else the current directory.
std::string programDirectory(const std::string& commandLine) {
    std::string program = ipc::commandProgram(commandLine);
    size_t cut = program.find_last_of("\\/");
    // A program word without a drive colon, such as "drvsetup.exe" or "bin\\drvsetup.exe", falls
    // back to the current directory; "C:\\pkg\\drvsetup.exe" gives "C:\\pkg".
    if (cut == std::string::npos || program.find(':') == std::string::npos) return machine::currentDirectory();
    return program.substr(0, cut);
}

}  // namespace

int run(const std::string& commandLine) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    // The icon is registered under the same id before LoadIconA asks for it.
    framework::registerIcon(0, kIconId);
    wc.hIcon = LoadIconA(0, MAKEINTRESOURCEA(kIconId));
    wc.hCursor = LoadCursorA(0, MAKEINTRESOURCEA(static_cast<int>(IDC_ARROW)));
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);  // white in the classic scheme
    wc.lpszClassName = kClassName;
    RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, kClassName, "Printer Install Sample Application", 0, 0, 0, 100, 100, 0, 0, 0,
                                  nullptr);
    // A window that cannot be created ends the run with 0, the success code, before any install or
    // removal.
    if (!window) return 0;

    Switches s = parseSwitches(ipc::commandTail(commandLine));
    int exitCode = 0;
    if (s.remove) {
        // The removal answers nothing, so a removal run always exits with 0.
        unintallPrinter();
    } else {
        // An explicit source switch takes precedence over the program's directory.
        std::string source = s.source.empty() ? programDirectory(commandLine) : s.source;
        if (!installPrinter(s.copy, source)) {
            reportInstallFailed();
            exitCode = 1;
        }
    }
    DestroyWindow(window);
    // The program runs no message loop: the quit message its window posted
    // on destruction is taken off again.
    MSG msg;
    PeekMessageA(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE);
    return exitCode;
}

}  // namespace drvsetup
