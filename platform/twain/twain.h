// TWAIN (protocol 1.6) as the platform's source manager "TWAIN_32.DLL"
// offers it: the records, constants and entry points an application and a
// data source exchange. Records are laid out naturally for this platform
// (handles are 32-bit ids, memory pointers are this platform's pointers).
//
// The source manager lists the data sources named by the machine setting
// "TwainSources" (module names separated by ";", "K3820DS.DS" when unset),
// in that order; each data source is a module exporting DS_Entry.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

using TW_UINT16 = uint16_t;
using TW_UINT32 = uint32_t;
using TW_INT16 = int16_t;
using TW_INT32 = int32_t;
using TW_BOOL = uint16_t;
using TW_HANDLE = uint32_t;  // a global memory handle
using TW_MEMREF = void*;
using TW_STR32 = char[34];

// Declares the TWAIN 1.6 vocabulary shared by applications, the source manager and data sources:
// integer aliases, the group (DG_), data argument (DAT_) and message (MSG_) codes that together
// name an operation, the return (TWRC_) and condition (TWCC_) codes, capability ids and the
// records passed through a TW_MEMREF. A call names its operation by the triple of group, data
// argument and message, and passes one record whose type the data argument fixes. The two
// entry-point types differ only in that the source manager's also takes a destination identity.
// Static assertions pin the offsets and sizes of the pointer-free records, so a layout mismatch
// fails to compile. The FIX32 helpers convert between doubles, the two-field record and a packed
// 32-bit word.
constexpr TW_UINT32 DG_CONTROL = 0x0001;
constexpr TW_UINT32 DG_IMAGE = 0x0002;

// Data argument codes: each names the record the call's TW_MEMREF points at, e.g. DAT_IDENTITY a
// TW_IDENTITY and DAT_IMAGEINFO a TW_IMAGEINFO; the codes from 0x0101 go with DG_IMAGE.
constexpr TW_UINT16 DAT_CAPABILITY = 0x0001;
constexpr TW_UINT16 DAT_EVENT = 0x0002;
constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
constexpr TW_UINT16 DAT_PARENT = 0x0004;
constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
constexpr TW_UINT16 DAT_SETUPMEMXFER = 0x0006;
constexpr TW_UINT16 DAT_STATUS = 0x0008;
constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
constexpr TW_UINT16 DAT_IMAGEINFO = 0x0101;
constexpr TW_UINT16 DAT_IMAGELAYOUT = 0x0102;
constexpr TW_UINT16 DAT_IMAGEMEMXFER = 0x0103;
constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
constexpr TW_UINT16 DAT_PALETTE8 = 0x0109;

// Message codes, the verb of the triple; MSG_XFERREADY and MSG_CLOSEDSREQ reach the application in
// TW_EVENT::TWMessage rather than being sent as calls.
constexpr TW_UINT16 MSG_GET = 0x0001;
constexpr TW_UINT16 MSG_GETCURRENT = 0x0002;
constexpr TW_UINT16 MSG_GETDEFAULT = 0x0003;
constexpr TW_UINT16 MSG_GETFIRST = 0x0004;
constexpr TW_UINT16 MSG_GETNEXT = 0x0005;
constexpr TW_UINT16 MSG_SET = 0x0006;
constexpr TW_UINT16 MSG_RESET = 0x0007;
constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
constexpr TW_UINT16 MSG_OPENDS = 0x0401;
constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
constexpr TW_UINT16 MSG_NULL = 0x0000;

// What an entry point returns; after TWRC_FAILURE or TWRC_CHECKSTATUS the reason is read with
// DAT_STATUS as a TWCC_ code in TW_STATUS::ConditionCode.
constexpr TW_UINT16 TWRC_SUCCESS = 0;
constexpr TW_UINT16 TWRC_FAILURE = 1;
constexpr TW_UINT16 TWRC_CHECKSTATUS = 2;
constexpr TW_UINT16 TWRC_CANCEL = 3;
constexpr TW_UINT16 TWRC_DSEVENT = 4;
constexpr TW_UINT16 TWRC_NOTDSEVENT = 5;
constexpr TW_UINT16 TWRC_XFERDONE = 6;
constexpr TW_UINT16 TWRC_ENDOFLIST = 7;

constexpr TW_UINT16 TWCC_SUCCESS = 0;
constexpr TW_UINT16 TWCC_BUMMER = 1;
constexpr TW_UINT16 TWCC_LOWMEMORY = 2;
constexpr TW_UINT16 TWCC_NODS = 3;
constexpr TW_UINT16 TWCC_OPERATIONERROR = 5;
constexpr TW_UINT16 TWCC_BADCAP = 6;
constexpr TW_UINT16 TWCC_BADPROTOCOL = 9;
constexpr TW_UINT16 TWCC_BADVALUE = 10;
constexpr TW_UINT16 TWCC_SEQERROR = 11;
constexpr TW_UINT16 TWCC_BADDEST = 12;

// TWON_ONEVALUE is a TW_CAPABILITY::ConType whose hContainer holds a TW_ONEVALUE, and the TWTY_
// code in its ItemType says how its Item is read.
constexpr TW_UINT16 TWON_ONEVALUE = 5;
constexpr TW_UINT16 TWTY_INT16 = 1;
constexpr TW_UINT16 TWTY_INT32 = 2;
constexpr TW_UINT16 TWTY_UINT16 = 4;
constexpr TW_UINT16 TWTY_UINT32 = 5;
constexpr TW_UINT16 TWTY_BOOL = 6;
constexpr TW_UINT16 TWTY_FIX32 = 7;

constexpr TW_UINT16 CAP_FEEDERLOADED = 0x1002;
constexpr TW_UINT16 ICAP_PIXELTYPE = 0x0101;
constexpr TW_UINT16 ICAP_UNITS = 0x0102;
constexpr TW_UINT16 ICAP_XFERMECH = 0x0103;
constexpr TW_UINT16 ICAP_BRIGHTNESS = 0x1101;
constexpr TW_UINT16 ICAP_GAMMA = 0x1108;
constexpr TW_UINT16 ICAP_HIGHLIGHT = 0x110a;
constexpr TW_UINT16 ICAP_SHADOW = 0x1113;
constexpr TW_UINT16 ICAP_XRESOLUTION = 0x1118;
constexpr TW_UINT16 ICAP_YRESOLUTION = 0x1119;
constexpr TW_UINT16 ICAP_PIXELFLAVOR = 0x111f;

constexpr TW_UINT16 TWPT_BW = 0;
constexpr TW_UINT16 TWPT_GRAY = 1;
constexpr TW_UINT16 TWPT_RGB = 2;
constexpr TW_UINT16 TWPF_CHOCOLATE = 0;  // 0 is black
constexpr TW_UINT16 TWPF_VANILLA = 1;    // 0 is white
constexpr TW_UINT16 TWUN_INCHES = 0;
constexpr TW_UINT16 TWUN_CENTIMETERS = 1;
constexpr TW_UINT16 TWLG_USA = 13;
constexpr TW_UINT16 TWCY_USA = 1;
constexpr TW_UINT32 DF_APP2 = 0x20000000;
constexpr TW_UINT32 TWMF_APPOWNS = 0x0001;
constexpr TW_UINT32 TWMF_POINTER = 0x0008;

// A signed whole part and an unsigned fraction in 65536ths, worth Whole + Frac/65536, so a
// negative value has a Whole one lower and a Frac counting up from it: -0.25 is Whole -1, Frac
// 49152.
struct TW_FIX32 {
    TW_INT16 Whole;
    TW_UINT16 Frac;
};
static_assert(sizeof(TW_FIX32) == 4);

struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};
// Four 2-byte fields (8 bytes) plus the 34-byte Info give 42, with no padding because no field
// needs more than 2-byte alignment.
static_assert(sizeof(TW_VERSION) == 42);

struct TW_IDENTITY {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
};
// Version ends at 46, ProtocolMajor and ProtocolMinor fill 46 to 50, two padding bytes move
// SupportedGroups to 52, and the three 34-byte strings start at 56, 90 and 124 and end at 158,
// padded to 160.
static_assert(offsetof(TW_IDENTITY, Version) == 4 && offsetof(TW_IDENTITY, ProtocolMajor) == 46);
static_assert(offsetof(TW_IDENTITY, SupportedGroups) == 52 && offsetof(TW_IDENTITY, ProductName) == 124);
static_assert(sizeof(TW_IDENTITY) == 160);

struct TW_USERINTERFACE {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;
};
static_assert(sizeof(TW_USERINTERFACE) == 8);

struct TW_CAPABILITY {
    TW_UINT16 Cap;
    TW_UINT16 ConType;
    TW_HANDLE hContainer;
};
static_assert(sizeof(TW_CAPABILITY) == 8);

struct TW_ONEVALUE {
    TW_UINT16 ItemType;
    TW_UINT32 Item;
};
// Item is 4-aligned, so two padding bytes follow ItemType.
static_assert(sizeof(TW_ONEVALUE) == 8 && offsetof(TW_ONEVALUE, Item) == 4);

struct TW_FRAME {
    TW_FIX32 Left, Top, Right, Bottom;
};

struct TW_IMAGELAYOUT {
    TW_FRAME Frame;
    TW_UINT32 DocumentNumber;
    TW_UINT32 PageNumber;
    TW_UINT32 FrameNumber;
};
static_assert(sizeof(TW_IMAGELAYOUT) == 28);

struct TW_IMAGEINFO {
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    TW_INT32 ImageWidth;
    TW_INT32 ImageLength;
    TW_INT16 SamplesPerPixel;
    TW_INT16 BitsPerSample[8];
    TW_INT16 BitsPerPixel;
    TW_BOOL Planar;
    TW_INT16 PixelType;
    TW_UINT16 Compression;
};
// The fields add up to 42 bytes; 4-byte alignment pads the record to 44.
static_assert(sizeof(TW_IMAGEINFO) == 44);

struct TW_SETUPMEMXFER {
    TW_UINT32 MinBufSize;
    TW_UINT32 MaxBufSize;
    TW_UINT32 Preferred;
};
static_assert(sizeof(TW_SETUPMEMXFER) == 12);

// Holds a pointer, so its size follows the platform's pointer size and carries no assertion, as do
// TW_IMAGEMEMXFER and TW_EVENT.
struct TW_MEMORY {
    TW_UINT32 Flags;
    TW_UINT32 Length;
    TW_MEMREF TheMem;
};

struct TW_IMAGEMEMXFER {
    TW_UINT16 Compression;
    TW_UINT32 BytesPerRow;
    TW_UINT32 Columns;
    TW_UINT32 Rows;
    TW_UINT32 XOffset;
    TW_UINT32 YOffset;
    TW_UINT32 BytesWritten;
    TW_MEMORY Memory;
};

struct TW_PENDINGXFERS {
    TW_UINT16 Count;
    TW_UINT32 Reserved;
};

struct TW_EVENT {
    TW_MEMREF pEvent;  // the application's MSG
    TW_UINT16 TWMessage;
};

struct TW_STATUS {
    TW_UINT16 ConditionCode;
    TW_UINT16 Reserved;
};

struct TW_ELEMENT8 {
    BYTE Index, Channel1, Channel2, Channel3;
};

// NumColors says how many of the 256 Colors entries are in use.
struct TW_PALETTE8 {
    TW_UINT16 NumColors;
    TW_UINT16 PaletteType;
    TW_ELEMENT8 Colors[256];
};

// 16.16 fixed point: the value times 65,536 to the nearest integer.
inline TW_FIX32 toFix32(double value) {
    // Rounds half away from zero, then the cast truncates: 1.5 gives 98304, so Whole 1, Frac
    // 32768; -0.25 gives -16384.5, truncated to -16384, so Whole -1, Frac 49152. The value must
    // fit Whole's range, from -32768 to below 32768.
    const TW_INT32 v = static_cast<TW_INT32>(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
    TW_FIX32 f;
    // The shift keeps v's sign, so a negative value splits into the lower Whole and upward Frac
    // that TW_FIX32 expects.
    f.Whole = static_cast<TW_INT16>(v >> 16);
    f.Frac = static_cast<TW_UINT16>(v & 0xFFFF);
    return f;
}
// Reverses toFix32 up to its rounding: Whole -1 and Frac 49152 give -1 + 0.75 = -0.25.
inline double fromFix32(TW_FIX32 f) { return f.Whole + f.Frac / 65536.0; }
// Whole goes through TW_UINT16 first so its sign does not fill the high bits: -0.25 packs to
// 0xFFFFC000, a 32-bit word for fields such as TW_ONEVALUE::Item, which fix32FromBits splits back.
inline TW_UINT32 fix32Bits(TW_FIX32 f) { return (TW_UINT32(TW_UINT16(f.Whole)) << 16) | f.Frac; }
inline TW_FIX32 fix32FromBits(TW_UINT32 v) {
    TW_FIX32 f;
    f.Whole = static_cast<TW_INT16>(v >> 16);
    f.Frac = static_cast<TW_UINT16>(v & 0xFFFF);
    return f;
}

using DSMENTRYPROC = TW_UINT16 (*)(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                   TW_MEMREF data);
using DSENTRYPROC = TW_UINT16 (*)(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

// C linkage and default visibility export an entry point under its plain name, which the source
// manager needs to find DS_Entry in a module.
#define TWAIN_EXPORT extern "C" __attribute__((visibility("default")))
