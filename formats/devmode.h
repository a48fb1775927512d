// DriverDevmode: the printer settings record of the whole driver, shared
// by the rendering driver, the driver interface library and every stored
// or spooled copy. It is the public 220-byte DEVMODEW followed by 128
// private bytes, 348 bytes in all, little-endian; its byte layout is a file
// format (printer data "CurrentDevmode", spool stream records), so every
// offset is fixed and checked below.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"
#include "platform/engine/ddi.h"

// The private-part signature, written in all three copies.
constexpr DWORD kDevmodeSignature = 0x3833544Bu;  // bytes "KT38"
constexpr WORD kDevmodePrivateLayout = 312;
constexpr WORD kDevmodeDriverExtra = 128;
constexpr WORD kDevmodePublicSize = 220;
constexpr size_t kDriverDevmodeSize = 348;

// Spool types (dmSpoolType).
constexpr BYTE SPOOLTYPE_RAW = 1;
constexpr BYTE SPOOLTYPE_EMF = 2;
constexpr BYTE SPOOLTYPE_QEMF = 4;
constexpr BYTE SPOOLTYPE_SYSTEM = 64;
constexpr BYTE SPOOLTYPE_PLAYBACK = 128;

// Page content flags (dmPageContent and the per-page page-index value).
constexpr DWORD PC_GRAY = 0x01;
constexpr DWORD PC_COLOR = 0x02;
constexpr DWORD PC_INDEXED = 0x04;
constexpr DWORD PC_TRUECOLOR = 0x08;
constexpr DWORD PC_TEXT = 0x10;
constexpr DWORD PC_GRAPHICS = 0x20;
constexpr DWORD PC_UNCLASSIFIED = 0xFFFF;

// dmPaperSize values of banner paper; dmMediaType of mirrored printing.
constexpr SHORT kPaperBanner1 = 261;
constexpr SHORT kPaperBanner2 = 262;
constexpr DWORD kMediaMirrored = 5;

// Indexes into dmPageGeometry (device pixels at the record's resolution,
// in the record's orientation).
enum PageGeometryIndex {
    PG_PHYSICAL_WIDTH = 0,
    PG_PHYSICAL_HEIGHT = 1,
    PG_PRINTABLE_WIDTH = 2,
    PG_PRINTABLE_HEIGHT = 3,
    PG_LEFT_OFFSET = 4,
    PG_TOP_OFFSET = 5,
    PG_LANDSCAPE_BOTTOM = 6,
    PG_EXTRA_LEFT = 7,
    PG_ENVELOPE = 8,
    PG_COUNT = 9,
};

struct DriverDevmode {
    DEVMODEW dm;                  // 0: dmSpecVersion 0x401, dmSize 220, dmDriverExtra 128
    DWORD dmSignature;            // 220
    CHAR dmDriverNameA[32];       // 224: terminated
    WORD dmPrivateLayout;         // 256: 312
    WORD dmReserved258;           // 258
    DWORD dmSignature2;           // 260
    WORD dmReserved264;           // 264
    BYTE dmInterface266;          // 266: carried for the driver interface
    BYTE dmReverseOrder;          // 267
    WORD dmReserved268;           // 268
    BYTE dmPrintMode;             // 270: 1..5
    BYTE dmColorMatching;         // 271: 1, 2, 3 (grey); 0 = choose per page
    BYTE dmHalftoneMode;          // 272: 1 auto, 2 one-bit mono, 3 matrix, 4 error diffusion
    CHAR dmBrightness;            // 273: signed
    CHAR dmContrast;              // 274: signed
    BYTE dmInterface275;          // 275
    BYTE dmInterface276;          // 276
    BYTE dmDuplexSheet;           // 277
    WORD dmReserved278;           // 278
    LONG dmPageGeometry[PG_COUNT];  // 280
    DWORD dmBandMemory;           // 316
    BYTE dmSpoolType;             // 320
    BYTE dmCustomDisplayUnit;     // 321
    BYTE dmCustomUnit;            // 322
    BYTE dmReserved323;           // 323
    LONG dmCustomWidth;           // 324
    LONG dmCustomHeight;          // 328
    DWORD dmSignature3;           // 332
    BYTE dmPageParam;             // 336
    BYTE dmInterface337;          // 337
    BYTE dmReserved338[6];        // 338
    DWORD dmPageContent;          // 344
};
static_assert(sizeof(DriverDevmode) == kDriverDevmodeSize);
static_assert(offsetof(DriverDevmode, dm) == 0);
static_assert(offsetof(DriverDevmode, dmSignature) == 220);
static_assert(offsetof(DriverDevmode, dmDriverNameA) == 224);
static_assert(offsetof(DriverDevmode, dmPrivateLayout) == 256);
static_assert(offsetof(DriverDevmode, dmSignature2) == 260);
static_assert(offsetof(DriverDevmode, dmInterface266) == 266);
static_assert(offsetof(DriverDevmode, dmReverseOrder) == 267);
static_assert(offsetof(DriverDevmode, dmPrintMode) == 270);
static_assert(offsetof(DriverDevmode, dmColorMatching) == 271);
static_assert(offsetof(DriverDevmode, dmHalftoneMode) == 272);
static_assert(offsetof(DriverDevmode, dmBrightness) == 273);
static_assert(offsetof(DriverDevmode, dmContrast) == 274);
static_assert(offsetof(DriverDevmode, dmInterface275) == 275);
static_assert(offsetof(DriverDevmode, dmInterface276) == 276);
static_assert(offsetof(DriverDevmode, dmDuplexSheet) == 277);
static_assert(offsetof(DriverDevmode, dmPageGeometry) == 280);
static_assert(offsetof(DriverDevmode, dmBandMemory) == 316);
static_assert(offsetof(DriverDevmode, dmSpoolType) == 320);
static_assert(offsetof(DriverDevmode, dmCustomDisplayUnit) == 321);
static_assert(offsetof(DriverDevmode, dmCustomUnit) == 322);
static_assert(offsetof(DriverDevmode, dmCustomWidth) == 324);
static_assert(offsetof(DriverDevmode, dmCustomHeight) == 328);
static_assert(offsetof(DriverDevmode, dmSignature3) == 332);
static_assert(offsetof(DriverDevmode, dmPageParam) == 336);
static_assert(offsetof(DriverDevmode, dmInterface337) == 337);
static_assert(offsetof(DriverDevmode, dmPageContent) == 344);

// The spool datatype names and their spool types, in order, ended by an
// entry with an empty name and type 0.
struct DatatypeEntry {
    const char* name;
    BYTE spoolType;
};
inline constexpr DatatypeEntry Datatypes[] = {
    {"RAW", SPOOLTYPE_RAW},
    {"RAW [FF appended]", SPOOLTYPE_RAW},
    {"RAW [FF auto]", SPOOLTYPE_RAW},
    {"NT EMF 1.003", SPOOLTYPE_EMF},
    {"TEXT", SPOOLTYPE_RAW},
    {"QEMF", SPOOLTYPE_QEMF},
    {"", 0},
};
