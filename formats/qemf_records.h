// The records of the QEMF spool stream, written by the rendering driver,
// read by the finishing library and played by the print processor.
//
// The stream: the magic "QEMF", then records back to back, each {u32 type,
// u32 size of the whole record including these 8 bytes, body}, all numbers
// little-endian (platform/base/byteorder.h), the last record being QEMR_PAGEINDEX.
// Offsets below are bytes from the start of a record.
#pragma once

#include <cstdint>

#include "formats/devmode.h"

constexpr uint8_t kQemfMagic[4] = {'Q', 'E', 'M', 'F'};
constexpr uint32_t kQemrHeaderSize = 8;  // {type, size}

// Bit 31 of the type: the record's bitmap bits are run-length coded
// (24-bit rows with the row code, other bitmaps as one PackBits run).
constexpr uint32_t QEMR_COMPRESSED = 0x80000000u;

// The stream's own records.
constexpr uint32_t QEMR_PAGEINDEX = 14;
constexpr uint32_t QEMR_DEVMODE = 105;
constexpr uint32_t QEMR_PAGEINFO = 106;
constexpr uint32_t QEMR_PATFILL = 108;
constexpr uint32_t QEMR_JOBINFO = 109;
constexpr uint32_t QEMR_PAGEPARAM = 110;

// The enhanced-metafile records the driver writes, in their published
// layouts except the bit-block and stretched-bitmap records below.
constexpr uint32_t EMR_POLYBEZIERTO = 5;
constexpr uint32_t EMR_POLYLINETO = 6;
constexpr uint32_t EMR_SETBRUSHORGEX = 13;
constexpr uint32_t EMR_SETBKMODE = 18;
constexpr uint32_t EMR_SETPOLYFILLMODE = 19;
constexpr uint32_t EMR_SETROP2 = 20;
constexpr uint32_t EMR_SETSTRETCHBLTMODE = 21;
constexpr uint32_t EMR_SETTEXTALIGN = 22;
constexpr uint32_t EMR_SETCOLORADJUSTMENT = 23;
constexpr uint32_t EMR_SETTEXTCOLOR = 24;
constexpr uint32_t EMR_SETBKCOLOR = 25;
constexpr uint32_t EMR_MOVETOEX = 27;
constexpr uint32_t EMR_SELECTOBJECT = 37;
constexpr uint32_t EMR_CREATEPEN = 38;
constexpr uint32_t EMR_CREATEBRUSHINDIRECT = 39;
constexpr uint32_t EMR_DELETEOBJECT = 40;
constexpr uint32_t EMR_SETMITERLIMIT = 58;
constexpr uint32_t EMR_BEGINPATH = 59;
constexpr uint32_t EMR_ENDPATH = 60;
constexpr uint32_t EMR_CLOSEFIGURE = 61;
constexpr uint32_t EMR_FILLPATH = 62;
constexpr uint32_t EMR_STROKEANDFILLPATH = 63;
constexpr uint32_t EMR_STROKEPATH = 64;
constexpr uint32_t EMR_SELECTCLIPPATH = 67;
constexpr uint32_t EMR_EXTSELECTCLIPRGN = 75;
constexpr uint32_t EMR_BITBLT_QEMF = 76;
constexpr uint32_t EMR_STRETCHDIBITS_QEMF = 81;
constexpr uint32_t EMR_EXTCREATEFONTINDIRECTW = 82;
constexpr uint32_t EMR_EXTTEXTOUTW = 84;
constexpr uint32_t EMR_CREATEDIBPATTERNBRUSHPT = 94;
constexpr uint32_t EMR_EXTCREATEPEN = 95;

// Sizes of the fixed records.
constexpr uint32_t kQemrDevmodeSize = kQemrHeaderSize + kDriverDevmodeSize;  // then the DriverDevmode
constexpr uint32_t kQemrPageInfoSize = 140;
constexpr uint32_t kQemrPatFillSize = 44;
constexpr uint32_t kQemrPageParamSize = 12;  // {110, 12, value}

namespace qemf {

// QEMR_JOBINFO, once before the first page: 24 bytes and a map of the
// settings fields whose values differ per page, each {u16 length, u16
// offset into DriverDevmode}; their per-page values travel in the page index.
namespace jobinfo {
constexpr uint32_t kFixedSize = 24;
constexpr uint32_t kReserved = 8;     // u32, 0
constexpr uint32_t kCopies = 12;      // i16 dmCopies
constexpr uint32_t kCollate = 14;     // u16 dmCollate
constexpr uint32_t kReverse = 16;     // u16 dmReverseOrder
constexpr uint32_t kDuplex = 18;      // u16 dmDuplex: 1 none, 2 and 3 manual duplex
constexpr uint32_t kSheet = 20;       // u16 dmDuplexSheet
constexpr uint32_t kFieldCount = 22;  // u16
constexpr uint32_t kFields = 24;      // the field map, 4 bytes an entry
}  // namespace jobinfo

// QEMR_PAGEINFO, at the start of every page: the page number and the
// page's items, each {u32 id, u32 item size, u32 values}.
namespace pageinfo {
constexpr uint32_t kPageNumber = 8;   // from 1
constexpr uint32_t kItemsSize = 12;   // 120
constexpr uint32_t kItemsOffset = 16; // 20
constexpr uint32_t kItems = 20;
}  // namespace pageinfo

// QEMR_PAGEINDEX, the last record: the page count, the stride of the
// entries and the entries, then the record's size once more so that a
// reader finds the record from the end of the stream. An entry is {u32
// stream offset of the page's first record, u32 content flags}, then with
// stride 9 or 10 the page's colour matching byte, with stride 10 its
// halftone mode byte.
namespace pageindex {
constexpr uint32_t kFixedSize = 16;  // header, count, stride and the trailing size
constexpr uint32_t kCount = 8;       // u16
constexpr uint32_t kStride = 10;     // u16: 8, 9 or 10
constexpr uint32_t kEntries = 12;
constexpr uint32_t kEntryFlags = 4;  // within an entry
}  // namespace pageindex

// QEMR_PATFILL: a rectangle filled with the selected brush under a raster
// operation that needs no source (bounds at 8, all 0).
namespace patfill {
constexpr uint32_t kX = 24;
constexpr uint32_t kY = 28;
constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 36;
constexpr uint32_t kRop = 40;  // the 8-bit ternary operation code
}  // namespace patfill

// QEMR_PAGEPARAM: the seconds the page's ink needs to dry.
namespace pageparam {
constexpr uint32_t kValue = 8;
}  // namespace pageparam

// EMR_BITBLT_QEMF: the enhanced-metafile bit-block record with the bits'
// size before coding added; a 104-byte header, the bitmap info, the bits.
namespace bitblt {
constexpr uint32_t kHeaderSize = 104;
constexpr uint32_t kX = 24;
constexpr uint32_t kY = 28;
constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 36;
constexpr uint32_t kRop = 40;  // the 8-bit ternary operation code
constexpr uint32_t kXSrc = 44;
constexpr uint32_t kYSrc = 48;
constexpr uint32_t kTransform = 52;  // 24 bytes, 0
constexpr uint32_t kBkColorSrc = 76;
constexpr uint32_t kUsageSrc = 80;
constexpr uint32_t kBmiOffset = 84;
constexpr uint32_t kBmiSize = 88;  // 0: no bitmap, a pattern fill
constexpr uint32_t kBitsOffset = 92;
constexpr uint32_t kBitsSize = 96;  // as stored: the coded size under QEMR_COMPRESSED
constexpr uint32_t kBitsPlainSize = 100;
}  // namespace bitblt

// EMR_STRETCHDIBITS_QEMF: the enhanced-metafile stretched-bitmap record
// with the bits' size before coding inserted; an 84-byte header.
namespace stretch {
constexpr uint32_t kHeaderSize = 84;
constexpr uint32_t kX = 24;
constexpr uint32_t kY = 28;
constexpr uint32_t kXSrc = 32;
constexpr uint32_t kYSrc = 36;
constexpr uint32_t kWidthSrc = 40;
constexpr uint32_t kHeightSrc = 44;
constexpr uint32_t kBmiOffset = 48;
constexpr uint32_t kBmiSize = 52;
constexpr uint32_t kBitsOffset = 56;
constexpr uint32_t kBitsSize = 60;  // as stored
constexpr uint32_t kBitsPlainSize = 64;
constexpr uint32_t kUsage = 68;
constexpr uint32_t kRop = 72;
constexpr uint32_t kWidth = 76;
constexpr uint32_t kHeight = 80;
}  // namespace stretch

}  // namespace qemf
