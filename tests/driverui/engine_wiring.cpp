// Connects the graphics engine's printer calls to the spooler, as a
// printing process of the machine has them: the driver's EngWritePrinter
// goes into the spooler's job, EngGetPrinterData reads the printer's data.
// (Kept apart: the engine and registry headers each name the value types.)
#include "platform/engine/printer.h"

namespace spooler {
bool isPrinterHandle(HANDLE printer);
DWORD getPrinterData(HANDLE printer, const WCHAR* name, DWORD* type, BYTE* data, DWORD size, DWORD* needed);
BOOL writeToJob(HANDLE printer, const void* data, DWORD size, DWORD* written);
BOOL jobAborted(HANDLE printer);
}  // namespace spooler

void wireEngineToSpooler(bool on) {
    static const engine::PrinterService service{spooler::isPrinterHandle, spooler::getPrinterData, spooler::writeToJob,
                                                spooler::jobAborted};
    engine::setPrinterService(on ? &service : nullptr);
}
