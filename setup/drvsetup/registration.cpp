/*
 * Registers the print processor, the print monitor and the printer driver with the local spooler,
 * in that order, and adds the printer on a given port. Failures of the processor and the monitor
 * are only logged. The driver result alone decides registerProcessorMonitorDriver's answer, and
 * addPrinter counts a printer that already exists as added. Every string comes from the shared
 * name constants and is cast to the plain char* that the ANSI structures declare.
 */
#include "setup/drvsetup/registration.h"

#include "platform/base/lasterror.h"
#include "platform/spooler/spooler.h"
#include "setup/drvsetup/filelists.h"
#include "setup/drvsetup/names.h"
#include "setup/drvsetup/report.h"

namespace drvsetup {

namespace {

char* text(const char* s) { return const_cast<char*>(s); }

}  // namespace

bool registerProcessorMonitorDriver() {
    if (!AddPrintProcessorA(nullptr, kEnvironment, kProcessorFile, kProcessorName))
        debugLine("Failed AddPrintProcessor() - %ld", static_cast<long>(GetLastError()));

    // Level-2 monitor information: the monitor's name, its environment and its DLL.
    MONITOR_INFO_2A monitor{text(kMonitorName), text(kEnvironment), text(kMonitorFile)};
    if (!AddMonitorA(nullptr, 2, reinterpret_cast<BYTE*>(&monitor)))
        debugLine("Failed AddMonitor() - %ld", static_cast<long>(GetLastError()));

    // pDependentFiles points into this string, so it must outlive the AddPrinterDriverA call.
    std::string dependents = dependentFileList();
    DRIVER_INFO_3A driver{};
    // Version 2 matches the "\\2" version folder where the spooler's copies of the driver files
    // are noted.
    driver.cVersion = 2;
    driver.pName = text(kDriverName);
    driver.pEnvironment = text(kEnvironment);
    // The driver and UI DLLs are both in kDriverFiles, so they are copied into the driver
    // directory beforehand.
    driver.pDriverPath = text("kt38driv.dll");
    driver.pDataFile = text("kt38ui.dll");
    driver.pConfigFile = text("kt38ui.dll");
    driver.pHelpFile = nullptr;
    driver.pDependentFiles = dependents.data();
    driver.pMonitorName = text(kMonitorName);
    driver.pDefaultDataType = text(kDatatype);
    if (!AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE*>(&driver))) {
        debugLine("Failed AddPrinterDriver() - %ld", static_cast<long>(GetLastError()));
        return false;
    }
    return true;
}

bool addPrinter(const std::string& port) {
    // The structure wants a modifiable char*, so the port name is copied into a local.
    std::string portName = port;
    PRINTER_INFO_2A p{};
    p.pPrinterName = text(kPrinterName);
    p.pPortName = portName.data();
    p.pDriverName = text(kDriverName);
    p.pPrintProcessor = text(kProcessorName);
    p.pDatatype = text(kDatatype);
    p.Attributes = PRINTER_ATTRIBUTE_DEFAULT;
    p.Priority = 1;
    p.Status = 0x80;
    HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&p));
    if (!printer) {
        DWORD error = GetLastError();
        debugLine("Failed AddPrinter() - %ld", static_cast<long>(error));
        // Only ERROR_PRINTER_ALREADY_EXISTS counts as added; any other error makes the
        // installation fail.
        return error == ERROR_PRINTER_ALREADY_EXISTS;
    }
    ClosePrinter(printer);
    return true;
}

}  // namespace drvsetup
