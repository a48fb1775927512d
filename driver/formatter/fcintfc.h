// Entry points of the engine formatter: turns halftoned raster lines of a
// page into the printer's command stream. All output goes to the record's
// output (DvDataRec::output).
#pragma once

#include <cstdint>

#include "driver/formatter/fcrecord.h"

int FCStartDoc(DvDataRec* rec);
int FCStartPage(DvDataRec* rec);
void FCOutputStrip(DvDataRec* rec, BYTE* planeBuffer, int32_t line, int32_t firstByte, int32_t endByte);
void FCEndPage(DvDataRec* rec);
void FCEndDoc(DvDataRec* rec);
// The six dot counts since the last reading (the formatter resets them).
void FCGetInkUsage(DvDataRec* rec, uint32_t counts[6]);
int FCGetResolution(DvDataRec* rec, uint8_t* mode, int16_t* dpi);
void FCSetBannerMode(DvDataRec* rec, int on);
void FCEjectPage(DvDataRec* rec);
void FCSetPaperSource(DvDataRec* rec);
void FcFormFeed(DvDataRec* rec);
void FCSendCartridgeHome(DvDataRec* rec);
void FCInstallCartridge(DvDataRec* rec);
