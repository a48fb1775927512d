// Connects the graphics system's printer DCs to the print spooler, as the
// platform does for every application: a printer DC opens the printer,
// and its documents become spooled jobs that the spooler prints through
// the printer's print processor to its port; the rendering driver's
// printer data reads and writes go to the spooler's printer and job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace printlink {

// The printer's current settings record, as an application gets it from
// DocumentProperties (empty when the printer or its driver does not answer).
std::vector<uint8_t> printerDevmode(const std::u16string& printer);

// Installs the connection for this process (idempotent).
void connectPrinterDcsToSpooler();
// Removes it again (printer DCs then write to in-memory printers).
void disconnect();

}  // namespace printlink
