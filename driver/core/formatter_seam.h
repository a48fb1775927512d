// The calls the core makes into the engine formatter. The formatter
// (driver/formatter) implements them.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

struct DvDataRec;

// The six dot counts since the last reading (the formatter resets them).
void FCGetInkUsage(DvDataRec* rec, uint32_t counts[6]);
