// Connects the graphics system's printer DCs to the print spooler, as the
// platform does for every application: a printer DC opens the printer,
// and its documents become spooled jobs that the spooler prints through
// the printer's print processor to its port; the rendering driver's
// printer data reads and writes go to the spooler's printer and job.
#pragma once

namespace printlink {

// Installs the connection for this process (idempotent).
void connectPrinterDcsToSpooler();
// Removes it again (printer DCs then write to in-memory printers).
void disconnect();

}  // namespace printlink
