// Control of the recording test driver (test_driver.cpp), shared with the
// tests that load it.
#pragma once

#include "platform/base/wintypes.h"

struct TestDriverConfig {
    LONG pageWidth = 120;
    LONG pageHeight = 90;
    int bpp = 24;            // 1 or 24
    LONG bandSize = 0;       // rows (or columns) per band; 0: one band
    int landscape = 0;       // bands are columns from the right edge
    int recordOnly = 0;      // a device surface without pixels: hooks only log
    int spoolTypeQemf = 0;   // DrvQuerySpoolType answers "QEMF"
    int driverDither = 0;    // DrvDitherColor fills the pattern (1) or not (2)
};

using PFN_TestDriverConfigure = void (*)(const TestDriverConfig*);
using PFN_TestDriverLog = const char* (*)();
using PFN_TestDriverReset = void (*)();
using PFN_TestDriverPage = const BYTE* (*)(LONG* stride);
