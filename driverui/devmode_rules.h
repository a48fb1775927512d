// The driver interface's rules for the printer settings record: defaults,
// validity, the merge of an application's devmode, version conversion and
// the range checks applied to records that come from outside.
#pragma once

#include "formats/devmode.h"
#include "platform/base/wintypes.h"

// Media type travels under this dmFields bit (the platform's panning-width
// bit), not under DM_MEDIATYPE: stored records and applications rely on it.
constexpr DWORD DM_KT38_MEDIATYPE = 0x08000000u;
constexpr DWORD kDefaultFields = 0x08009F03u;
constexpr WORD kDriverVersion = 0x1D68;

// Document-properties mode bits.
constexpr DWORD DM_UPDATE = 1;
constexpr DWORD DM_COPY = 2;
constexpr DWORD DM_PROMPT = 4;
constexpr DWORD DM_MODIFY = 8;
constexpr DWORD DM_ADVANCED = 0x10;
constexpr DWORD DM_NOPERMISSION = 0x20;
constexpr DWORD DM_USER_DEFAULT = 0x40;

// Custom paper limits (hundredths of an inch, and the same in millimetres).
constexpr LONG kCustomMinWidth = 300, kCustomMaxWidth = 850;
constexpr LONG kCustomMinHeight = 500, kCustomMaxHeight = 1700;
constexpr LONG kCustomMinWidthMm = 76, kCustomMaxWidthMm = 216;
constexpr LONG kCustomMinHeightMm = 127, kCustomMaxHeightMm = 432;

// Country code of the user's locale (0 when it cannot be read), and whether
// it is a letter-paper country.
int GetCountryCode();
BOOL isUSA();

// Writes the defaults into a cleared 348-byte record; answers isUSA().
BOOL Get_Defaults(DriverDevmode* dm);

// A devmode with dmSpecVersion 0x401, dmSize 220, dmDriverExtra 128,
// dmPrivateLayout 312 and all three signatures. The record may be any
// size the caller has: only the bytes its header promises are read.
bool hasValidPrivatePart(const DEVMODEW* dm);

// Brings every private field of a record with a valid private part into
// the range the driver handles (print mode 1..5, custom size within the
// printable limits...). Answers true when something had to change.
bool sanitizeDevmode(DriverDevmode* dm);
// Clamps a custom size (unit 0 hundredths of an inch, 1 millimetres).
void clampCustomSize(BYTE unit, LONG* width, LONG* height);

// Print quality in dots per inch (see the merge rules).
SHORT MapPrintQuality(const DEVMODEW* dm, SHORT quality);
// The resolution the rendering driver prints the record at, 300 or 600:
// it prints 300 dpi and 600 dpi as asked, 1200 at 600, any other positive
// quality at 300 in print mode 1 and at 600 otherwise, and the quality
// codes by their modes.
SHORT PrintedResolution(const DriverDevmode* dm);

// Merges an application's devmode into dst; 1 when the private part was
// merged too, else 0.
BOOL ModifyDeviceMode(DriverDevmode* dst, const DEVMODEW* src);

// Copies between devmode versions; the number of bytes copied, -1 when
// either side is missing or of no known version.
int ConvertDevmodeVersion(const DEVMODEW* src, DEVMODEW* dst);
// Copies the working devmode to a caller's output devmode in the caller's
// version when an input devmode tells it.
BOOL CopyDevmodeOut(const DriverDevmode* working, const DEVMODEW* input, DEVMODEW* output);
