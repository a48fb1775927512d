// Document events: each printer DC's settings record, and the private
// escapes that hand cartridge, alignment, font and output data to the
// rendering driver and take its ink report.
#pragma once

#include <string>

#include "formats/devmode.h"
#include "platform/base/wintypes.h"

// The rendering driver's private escapes.
constexpr int kEscQuerySupport = 8;
constexpr int kEscSetCartridgeIds = 0x7FFFFFF6;
constexpr int kEscSetDuplexBitmap = 0x7FFFFFF7;
constexpr int kEscQueryManualDuplex = 0x7FFFFFF8;
constexpr int kEscSetFontList = 0x7FFFFFF9;
constexpr int kEscQueryQemfMode = 0x7FFFFFFA;
constexpr int kEscSetOutputToFile = 0x7FFFFFFB;
constexpr int kEscSetAlignment = 0x7FFFFFFC;
constexpr int kEscSetNoInkCount = 0x7FFFFFFD;
constexpr int kEscGetInkReport = 0x7FFFFFFE;
constexpr int kInkReportBytes = 56;
constexpr int kFontRecordBytes = 64;

constexpr DWORD PRINTER_ATTRIBUTE_DIRECT = 0x00000002;
constexpr DWORD PRINTER_ATTRIBUTE_RAW_ONLY = 0x00001000;
constexpr const char* kPackagePrintProcessor = "Torvane K3820 Print Processor";

void SetSpoolType(HANDLE printer, DriverDevmode* dm);
// The STARTDOC flags from the document's output: the SETNOINKCOUNT byte and
// whether SETOUTPUTTOFILE is sent.
void startDocFlags(const WCHAR* output, BYTE* noInkCount, bool* outputToFile);
void SendCartridgeIds(HANDLE printer, HDC dc);
void SendAlignment(HANDLE printer, HDC dc);
int UpdateInkCounters(HANDLE printer, HDC dc);
// The per-printer key name the reading path uses: the printer data
// "OriginalFriendlyName" as text, or "OFN1" when it is missing.
std::string friendlyNameForReading(HANDLE printer);
