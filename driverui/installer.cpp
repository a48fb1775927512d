// The connection installer: started from the driver folder for a printer
// of this driver, and waited for with the thread's messages flowing.
#include <string>
#include <vector>

#include "driverui/library.h"
#include "driverui/printer_events.h"
#include "driverui/printer_info.h"
#include "platform/base/debug.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/ipc/process.h"
#include "platform/ipc/sync.h"
#include "platform/window/window.h"

namespace {

// Longer command lines are refused.
constexpr size_t kCommandMax = 999;

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

bool connectionInstallerCommand(const std::string& ownDir, const std::string& printerName, std::string* program,
                                std::string* commandLine) {
    // A double quote in the name would end the quoted -n argument early.
    if (printerName.find('"') != std::string::npos) return false;
    *program = ownDir + "QRVDRVIN.EXE";
    *commandLine = inQuotes(*program) + " -i " + inQuotes(ownDir + "KT38.INF") + " -d " + inQuotes("KT38UI.DLL") + " -n " +
                   inQuotes(printerName);
    // program is set even when the command is refused for its length.
    return commandLine->size() <= kCommandMax;
}

// Runs only when this library lies in the driver directory's "2" folder and the printer's driver
// name contains "K3820"; every failure just returns.
void RunConnectionInstaller(const std::u16string& printerName, HANDLE printer) {
    std::string module = ownModuleFileName();
    size_t cut = module.find_last_of(":\\");
    std::string ownDir = cut == std::string::npos ? "" : module.substr(0, cut + 1);
    // The installer runs only from the spooler's own driver folder.
    if (!strEqualNoCase(ownDir, machine::driverDirectory() + "\\2\\")) return;
    PrinterInfo info;
    if (!readPrinterInfo2(printer, &info)) return;
    if (!wcsContains(info.driverName, u"K3820")) return;
    std::string program, command;
    if (!connectionInstallerCommand(ownDir, toUtf8(printerName), &program, &command)) {
        OutputDebugStringA("PrtDrv : connection installer command refused\n");
        return;
    }
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    // The installer's window is shown without taking the focus.
    si.wShowWindow = SW_SHOWNOACTIVATE;
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into its command line, so the text is copied into a writable,
    // null-terminated buffer.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS | DETACHED_PROCESS,
                        nullptr, nullptr, &si, &pi)) {
        OutputDebugStringA("PrtDrv : connection installer did not start\n");
        return;
    }
    // Wait for it to end, keeping this thread's window messages flowing.
    while (WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT) {
        MSG msg{};
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
}

