// The driver's private escapes and the ink and page totals.
#pragma once

#include "driver/core/pdev.h"

constexpr ULONG QUERYESCSUPPORT = 8;
constexpr ULONG SETCOPYCOUNT = 17;
constexpr ULONG PASSTHROUGH = 19;
constexpr ULONG SETCARTRIDGEIDS = 0x7FFFFFF6;
constexpr ULONG SETDUPLEXBITMAP = 0x7FFFFFF7;
constexpr ULONG QUERYMANUALDUPLEX = 0x7FFFFFF8;
constexpr ULONG SETFONTLIST = 0x7FFFFFF9;
constexpr ULONG QUERYQEMFMODE = 0x7FFFFFFA;
constexpr ULONG SETOUTPUTTOFILE = 0x7FFFFFFB;
constexpr ULONG SETALIGNMENT = 0x7FFFFFFC;
constexpr ULONG SETNOINKCOUNT = 0x7FFFFFFD;
constexpr ULONG GETINKREPORT = 0x7FFFFFFE;
constexpr ULONG QUERYMANUALFEED = 0x7FFFFFFF;

constexpr ULONG kInkReportSlots = 14;
constexpr ULONG kFontRecordSize = 64;
constexpr SHORT kMaxCopies = 99;

BOOL isSupported(ULONG iEsc);
// Adds the formatter's dot counts since the last reading to dotTotals and
// counts the page in pageCounters.
void GetInkCounts(PDEV* pdev);
// Ends the imaging pipeline's page (direct road), then takes its dot
// counts (GetInkCounts).
void finishPipelinePage(PDEV* pdev);
