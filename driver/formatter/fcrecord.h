// The formatter's view of its input record and of the printer output: the
// core's DvDataRec and SendCommand.
#pragma once

#include "driver/core/dvdata.h"
#include "driver/core/formatter_seam.h"
#include "driver/core/output.h"
#include "platform/base/wintypes.h"

// Every byte of the formatter goes out through here (SendCommand with the
// record's device state).
void fcSend(DvDataRec* rec, const BYTE* bytes, DWORD count);
