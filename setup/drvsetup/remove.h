// The removal ("-d"): the printer, its driver, monitor and print
// processor, their registry keys, the package's Run values and per-printer
// settings keys, the INF files that name the printer, and the
// driver-directory files. Failures are debug lines only.
#pragma once

#include <string>

#include "platform/registry/regtypes.h"

namespace drvsetup {

void unintallPrinter();

// What the spooler would not remove because something still uses it.
struct StillUsed {
    bool driver = false;
    bool monitor = false;
};

// Whether the open key has neither values nor subkeys (false when it
// cannot be asked).
bool keyIsEmpty(HKEY key);

// The registry clean-up. printerKeyName names the removed printer's
// per-printer settings key ("" when unknown).
void cleanInstallRegistry(const StillUsed& used, const std::string& printerKeyName);

// Deletes the INF files of the Windows directory's "inf" folder that name
// the printer; answers how many.
int deleteMyInf();

}  // namespace drvsetup
