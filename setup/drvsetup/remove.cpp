#include "setup/drvsetup/remove.h"

#include "platform/base/clock.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/files/fileapi.h"
#include "platform/ipc/process.h"
#include "platform/spooler/spooler.h"
#include "setup/drvsetup/filelists.h"
#include "setup/drvsetup/names.h"
#include "setup/drvsetup/programs.h"
#include "setup/drvsetup/report.h"
#include "setup/drvsetup/temporaries.h"

namespace drvsetup {

namespace {

// The per-printer settings key the printer's data names, read before the
// printer goes.
std::string printerKeyOf(HANDLE printer) {
    char name[301] = {};
    DWORD type = 0, needed = 0;
    if (GetPrinterDataA(printer, "OriginalFriendlyName", &type, reinterpret_cast<BYTE*>(name), sizeof name - 1,
                        &needed) != ERROR_SUCCESS ||
        type != REG_SZ)
        return "";
    name[needed < sizeof name - 1 ? needed : sizeof name - 1] = '\0';
    std::string s = name;
    // Only a plain key name is taken: the value comes from the printer's data.
    return s.find_first_of("\\/") == std::string::npos ? s : "";
}

void deleteDriverFiles() {
    const std::string system = machine::systemDirectory();
    for (const std::string& dir : {system + "\\" + kDriversFolder, system + "\\" + kVersionFolder})
        for (const char* name : kDriverFiles) DeleteFileA((dir + "\\" + name).c_str());
}

}  // namespace

void unintallPrinter() {
    debugLine("UnintallPrinter");
    startProgram(systemCommand("qrvbces.exe", "-u"), SW_HIDE);
    // The port host goes with its key: left running it would serve a
    // printer that is no longer there.
    stopPortHost();
    Sleep(200);
    // What an installer that died on its way left beside the files goes
    // with them.
    sweepInstallerTemporaries();

    std::string printerKey;
    HANDLE printer = 0;
    PRINTER_DEFAULTSA access{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER | DELETE};
    if (OpenPrinterA(const_cast<char*>(kPrinterName), &printer, &access)) {
        printerKey = printerKeyOf(printer);
        if (!DeletePrinter(printer)) debugLine("Failed Delete Printer");
        ClosePrinter(printer);
    } else {
        debugLine("Failed Delete Printer");
    }

    StillUsed used;
    if (!DeletePrinterDriverA(nullptr, const_cast<char*>(kEnvironment), const_cast<char*>(kDriverName))) {
        DWORD e = GetLastError();
        debugLine("Failed DeletePrinterDriver() - %li", static_cast<long>(e));
        used.driver = e == ERROR_PRINTER_DRIVER_IN_USE;
    }
    if (!DeleteMonitorA(nullptr, const_cast<char*>(kEnvironment), const_cast<char*>(kMonitorName))) {
        DWORD e = GetLastError();
        debugLine("Failed DeleteMonitor() - %li", static_cast<long>(e));
        used.monitor = e == ERROR_PRINT_MONITOR_IN_USE;
    }
    if (!DeletePrintProcessorA(nullptr, const_cast<char*>(kEnvironment), const_cast<char*>(kProcessorName)))
        debugLine("Failed DeletePrintProcessor() - %li", static_cast<long>(GetLastError()));

    cleanInstallRegistry(used, printerKey);
    deleteMyInf();
    // Printers that still use the driver keep its files.
    if (!used.driver) deleteDriverFiles();
    startProgram(systemCommand("qrvbces.exe", nullptr), SW_HIDE);
}

}  // namespace drvsetup
