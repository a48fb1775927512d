// The formatter's calls when the driver is built without the formatter:
// no dots are counted.
#include "driver/core/formatter_seam.h"

void FCGetInkUsage(DvDataRec*, uint32_t counts[6]) {
    for (int i = 0; i < 6; ++i) counts[i] = 0;
}
