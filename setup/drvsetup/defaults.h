// The registry defaults of an installation: the default printer, the port
// host's Run value, the first per-printer settings key and its seeds.
#pragma once

#include <string>

namespace drvsetup {

// False when any of them could not be written.
bool writeInstallDefaults(const std::string& port);

// Name of the printer's per-printer settings key: the printer data
// "OriginalFriendlyName" (written by the driver's interface library when
// the printer was added), else "OFN1", then stored as that printer data.
std::string perPrinterKeyName();

}  // namespace drvsetup
