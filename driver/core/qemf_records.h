// Records of the QEMF spool stream written outside the page writer.
#pragma once

#include "driver/core/pdev.h"

constexpr ULONG QEMR_DEVMODE = 105;
constexpr ULONG kQemrDevmodeSize = 8 + kDriverDevmodeSize;

// Writes a QEMR_DEVMODE record of the settings record, marked as a record
// for playback (dmSpoolType 128).
void writeQemrDevmode(PDEV* pdev, const DriverDevmode& dm);
