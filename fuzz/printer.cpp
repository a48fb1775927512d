/*
 * A lambda that initialises a function-local static installs and opens the printer once, after
 * making the machine root; every later call returns that same handle.
 */
#include "fuzz/printer.h"

#include "fuzz/machine.h"
#include "fuzz/require.h"
#include "platform/spooler/spooler.h"
#include "tools/install/install.h"

namespace fuzz {

HANDLE installedPrinter() {
    static HANDLE printer = [] {
        machineRoot();
        require(install::installK3820({}).empty(), "the printer installs");
        HANDLE h = 0;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        require(OpenPrinterW(kPrinterName, &h, &all), "the printer opens");
        return h;
    }();
    return printer;
}

}  // namespace fuzz
