// Printer and program services: the printer's name, the system kind, paths
// beside the program, starting programs, the printer's properties dialog.
#include <cstring>
#include <memory>
#include <vector>

#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/programpath.h"
#include "controlcentre/services/strings.h"
#include "platform/base/handles.h"
#include "platform/base/machine.h"
#include "platform/ipc/process.h"
#include "platform/ipc/version.h"
#include "platform/spooler/spooler.h"
#include "platform/window/window.h"

namespace {
// DocumentProperties modes.
constexpr DWORD kDmUpdate = 1;
constexpr DWORD kDmOutBuffer = 2;
constexpr DWORD kDmInPrompt = 4;
constexpr DWORD kDmInBuffer = 8;
constexpr LONG kIdOk = 1;
}  // namespace

std::string CMFPServices::GetPrinterName() { return tvn::servicesString(tvn::IDS_PRINTER_NAME); }

// Calls the version query with the extended record, then with the plain record's size if that is
// refused; 0 when both fail. The 9x family gives 2 for 4.0, 3 below minor 90 and 4 from 90; NT
// gives 6 for major 5, 5 for 4 or below, and 0 for any later major such as 6.
int CMFPServices::GetOSKind() {
    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    OSVERSIONINFOA* v = reinterpret_cast<OSVERSIONINFOA*>(&ex);
    if (!GetVersionExA(v)) {
        std::memset(&ex, 0, sizeof ex);
        ex.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(v)) return 0;
    }
    switch (v->dwPlatformId) {
    case 0: return 1;  // Win32s
    case VER_PLATFORM_WIN32_WINDOWS:
        if (v->dwMajorVersion == 4 && v->dwMinorVersion == 0) return 2;
        return v->dwMinorVersion < 90 ? 3 : 4;
    case VER_PLATFORM_WIN32_NT:
        if (v->dwMajorVersion == 5) return 6;
        if (v->dwMajorVersion <= 4) return 5;
        return 0;
    default: return 0;
    }
}

// Only the file-name part of the argument is kept, so "sub\form.dat" gives the program's folder
// plus "form.dat".
std::string CMFPServices::GetProgramFilePath(const std::string& fileName) {
    return tvn::driveAndFolder(tvn::programPath()) + tvn::fileNameOf(fileName);
}

std::string CMFPServices::GetFormFilePath() { return GetProgramFilePath(tvn::servicesString(tvn::IDS_FORM_FILE)); }

// Starts the process without waiting for it. The command line goes into a writable,
// zero-terminated copy because the call may change it, and both returned handles are closed at
// once.
bool CMFPServices::RunProgram(const std::string& commandLine, const std::string& path, int show) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = WORD(show);
    PROCESS_INFORMATION pi{};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    // The working folder is the folder part of path; an empty result lets the new process inherit
    // the current one.
    std::string folder = tvn::driveAndFolder(path);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi))
        return false;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}

bool CMFPServices::StartControlProgram() {
    std::string system = machine::systemDirectory() + "\\";
    // The path is quoted below so that a system directory with spaces stays one word.
    std::string program = system + (GetOSKind() == 6 ? "spool\\drivers\\w32x86\\2\\kt38sw32.exe" : "kt38stmn.exe");
    return RunProgram("\"" + program + "\"", system, SW_SHOWNORMAL);
}

void CMFPServices::ShowPrinterProperties(const std::string& printerName) {
    std::string name = printerName.empty() ? GetPrinterName() : printerName;
    HANDLE printer = 0;
    if (!OpenPrinterA(name.c_str(), &printer, nullptr)) return;
    // The flag is set around the dialog calls, so a request arriving while they run only looks for
    // the open window by its title and focuses it; kinds without a title string do nothing.
    if (propertiesBusy_) {
        int kind = GetOSKind();
        UINT title = 0;
        if (kind == 5 || kind == 6) title = tvn::IDS_PROPERTIES_TITLE_NT;
        if (kind == 3 || kind == 4) title = tvn::IDS_PROPERTIES_TITLE_9X;
        if (title != 0) {
            HWND open = FindWindowA(nullptr, tvn::servicesString(title).c_str());
            if (open) SetFocus(open);
        }
    } else {
        propertiesBusy_ = 1;
        // With no buffers and mode 0, the call returns the size the settings buffer needs.
        LONG size = DocumentPropertiesA(alertWindow_, printer, name.c_str(), nullptr, nullptr, 0);
        if (size > 0) {
            std::vector<BYTE> out(size_t(size), 0);
            DEVMODEA* devmode = reinterpret_cast<DEVMODEA*>(out.data());
            LONG r = DocumentPropertiesA(alertWindow_, printer, name.c_str(), devmode, nullptr,
                                         kDmInPrompt | kDmOutBuffer);
            // Only an OK from the dialog writes the edited settings back, with the update mode,
            // through the same buffer.
            if (r == kIdOk)
                DocumentPropertiesA(alertWindow_, printer, name.c_str(), devmode, devmode,
                                    kDmInBuffer | kDmOutBuffer | kDmUpdate);
        }
        propertiesBusy_ = 0;
    }
    // Reached on every path after a successful open.
    ClosePrinter(printer);
}

bool CMFPServices::IsPrinterInstalled(const std::string& printerName) {
    std::string name = printerName.empty() ? GetPrinterName() : printerName;
    DWORD needed = 0, count = 0;
    // The first call only learns the buffer size; no bytes needed means no local printers or a
    // failed call.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count);
    if (needed == 0) return false;
    std::vector<BYTE> buffer(needed, 0);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, buffer.data(), needed, &needed, &count)) return false;
    // The records come first in the buffer; their texts follow them.
    if (size_t(count) * sizeof(PRINTER_INFO_5A) > buffer.size()) return false;
    for (DWORD i = 0; i < count; ++i) {
        PRINTER_INFO_5A info;
        // Record i starts at i times the record size, and its name pointer points into the same
        // buffer, which outlives the loop. The name must match exactly, case included.
        std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
        if (info.pPrinterName && name == info.pPrinterName) return true;
    }
    return false;
}
