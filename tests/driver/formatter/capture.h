// A capturing printer output for formatter tests: every SendCommand of the
// formatter appends to the byte stream of the capture that stands in for
// the device state.
#pragma once

#include <vector>

#include "driver/formatter/fcrecord.h"

struct CaptureDevice {
    std::vector<BYTE> bytes;
    PDEV* pdev() { return reinterpret_cast<PDEV*>(this); }
};
