// A capturing output for formatter tests: every byte the formatter writes
// to the record's output is appended to the capture's byte stream.
#pragma once

#include <vector>

#include "driver/formatter/fcrecord.h"

struct CaptureDevice {
    std::vector<BYTE> bytes;
    // The record's output that appends to bytes.
    FormatterOutput output();
};
