// The QEMF road's document, page and job records.
#include <algorithm>
#include <cstring>

#include "driver/core/guard.h"
#include "driver/core/heap.h"
#include "driver/core/output.h"
#include "driver/core/qemf_records.h"
#include "driver/core/qemf_writer.h"
#include "driver/core/roads.h"
#include "formats/emf_records.h"
#include "platform/base/wstr.h"
#include "platform/engine/pool.h"

namespace {

// DrvStartDocQEMF writes these four bytes first, before any record, at a stream offset it has just
// reset to zero.
constexpr char kMagic[4] = {'Q', 'E', 'M', 'F'};
// The float's bit pattern goes into the ULONG value field of a ValueRecord; writeDefaultStates
// sets the mirror to 10.0f to match, so miterLimit() writes nothing for a pen asking for 10.
constexpr ULONG kMiterLimitBits = 0x41200000u;  // 10.0f

// Builds a fresh wrapper over pdev->qemf.pageTable at each call, so writes through any wrapper
// land in the same bytes; the table must exist, which DrvStartDocQEMF also assumes when it clears
// it.
PageTable table(PDEV* pdev) { return PageTable{pdev->qemf.pageTable}; }

// When a spool write has failed, sets ERROR_PRINT_CANCELLED as the last error so the caller can
// return FALSE at once.
bool broken(PDEV* pdev) {
    if (!pdev->qemf.streamBroken) return false;
    EngSetLastError(ERROR_PRINT_CANCELLED);
    return true;
}

// After the page number and two fixed words come items of tag, byte size and values: 12 bytes hold
// one value, 24 bytes hold four, and tag 0 ends the list. Tag 3 is the printable rectangle, so a
// left offset of 100 with a printable width of 4800 gives right 4900. Tag 4 is the physical size
// as a rectangle from 0,0. Signed settings pass through LONG so that negative values sign-extend.
void writePageInfo(PDEV* pdev, const DriverDevmode& dm, const LONG* g) {
    const ULONG values[] = {
        static_cast<ULONG>(pdev->pageCount), 120, 20,
        1, 12, static_cast<ULONG>(static_cast<LONG>(dm.dm.dmOrientation)),
        2, 12, static_cast<ULONG>(static_cast<LONG>(dm.dm.dmPaperSize)),
        3, 24, static_cast<ULONG>(g[PG_LEFT_OFFSET]), static_cast<ULONG>(g[PG_TOP_OFFSET]),
        static_cast<ULONG>(g[PG_LEFT_OFFSET] + g[PG_PRINTABLE_WIDTH]),
        static_cast<ULONG>(g[PG_TOP_OFFSET] + g[PG_PRINTABLE_HEIGHT]),
        4, 24, 0, 0, static_cast<ULONG>(g[PG_PHYSICAL_WIDTH]), static_cast<ULONG>(g[PG_PHYSICAL_HEIGHT]),
        5, 12, static_cast<ULONG>(static_cast<LONG>(pdev->copies)),
        6, 12, static_cast<ULONG>(static_cast<LONG>(dm.dm.dmDefaultSource)),
        7, 12, pdev->resolution,
        0, 12, 0,
    };
    // The values must fill exactly the record after its 8-byte type and size words, so a value
    // added without changing kQemrPageInfoSize fails to compile.
    static_assert(sizeof(values) == kQemrPageInfoSize - 8);
    BYTE record[kQemrPageInfoSize];
    putU32(record, QEMR_PAGEINFO);
    putU32(record + 4, kQemrPageInfoSize);
    // Each value goes at a 4-byte step after the header.
    for (size_t i = 0; i < std::size(values); ++i) putU32(record + 8 + 4 * i, values[i]);
    myWrite(pdev, record, sizeof(record));
}

// Writes the page's default DC state as one block, then sets the mirror to the same values,
// because setState skips any value equal to the mirror and only a true mirror keeps needed records
// from being skipped.
void writeDefaultStates(PDEV* pdev) {
    const ULONG states[][2] = {
        {EMR_SETBKMODE, 1},      {EMR_SETROP2, 13},         {EMR_SETPOLYFILLMODE, 1},
        {EMR_SETSTRETCHBLTMODE, 1}, {EMR_SETTEXTALIGN, 24}, {EMR_SETBKCOLOR, 0xFFFFFF},
        {EMR_SETTEXTCOLOR, 0},
    };
    // The states, the clip cleared (no region data, one zero word of
    // padding), the miter limit.
    using qemf::ValueRecord;
    // One zero padding word after the fixed part stands for the empty region data; the block is
    // zero-initialised, so nothing needs to write it.
    constexpr ULONG clipSize = sizeof(qemf::ClipRegionRecord) + 4;
    // Seven state records, the clip record with its padding, and the miter limit record, in that
    // order.
    BYTE block[7 * sizeof(ValueRecord) + clipSize + sizeof(ValueRecord)] = {};
    BYTE* p = block;
    for (const auto& s : states) {
        qemf::putRecord(p, ValueRecord{s[0], sizeof(ValueRecord), s[1]});
        p += sizeof(ValueRecord);
    }
    // With the copy mode and no region data, this record clears any clip left over from the
    // previous page.
    qemf::putRecord(p, qemf::ClipRegionRecord{EMR_EXTSELECTCLIPRGN, clipSize, 0, qemf::kClipCopy});
    p += clipSize;
    qemf::putRecord(p, ValueRecord{EMR_SETMITERLIMIT, sizeof(ValueRecord), kMiterLimitBits});
    // A single write, so the whole default block reaches the stream or none of it does.
    myWrite(pdev, block, sizeof(block));

    // These values must match the states table above. Text align 24 is written but has no mirror
    // field, so nothing else here tracks it.
    QemfDrawState& d = pdev->qemf.draw;
    d.bkMode = 1;
    d.rop2 = 13;
    d.fillMode = 1;
    d.stretchMode = 1;
    d.bkColor = 0xFFFFFF;
    d.textColor = 0;
    d.miterLimit = 10.0f;
    // Marks the clip inactive, so doClip skips a reset for a trivial clip and writes a fresh clip
    // for the first non-trivial one.
    d.clipState = QemfClipState{};
}

// The page's opening records with the given settings and geometry.
void sendPageData(PDEV* pdev, const DriverDevmode& dm, const LONG* geometry) {
    PageTable t = table(pdev);
    BYTE* e = t.entry(static_cast<ULONG>(pdev->pageCount));
    // The start offset is set only while the entry is still zero. When firstPage, instructionPage
    // or DrvResetPDEVQEMF has already pointed the entry at a settings record, the page starts
    // there instead.
    if (getU32(e) == 0) putU32(e, pdev->qemf.streamOffset);
    writePageInfo(pdev, dm, geometry);
    writeDefaultStates(pdev);
    // Id 0 is never handed out; a counter zeroed by DrvEndDocQEMF restarts at 1.
    if (pdev->qemf.nextObjectId == 0) pdev->qemf.nextObjectId = 1;
    // Emptying all three caches means findId misses for every object on this page, so no page's
    // records refer to a font, brush or pen created on an earlier page. The ids themselves keep
    // counting up.
    if (pdev->qemf.objectCache) std::memset(pdev->qemf.objectCache, 0, pdev->qemf.objectCacheSize);
    pdev->qemf.fontCacheCount = pdev->qemf.brushCacheCount = pdev->qemf.penCacheCount = 0;
}

// The job's first-page records: job information and the settings record.
void firstPage(PDEV* pdev) {
    // Runs once per job, before page 1 is counted.
    PageTable t = table(pdev);
    DriverDevmode& dm = *pdev->devmodeCopy;
    ULONG flags = 0;
    USHORT stride = 8;
    // This changes the job's own devmode copy, so the records written later for this job also
    // carry simplex, collate and no reverse order for banner paper.
    if (isBannerPaper(pdev)) {
        dm.dm.dmDuplex = DMDUP_SIMPLEX;
        dm.dm.dmCollate = 1;
        dm.dmReverseOrder = 0;
    }
    // The stride is the page index's bytes per page: 8 by default, 9 when colour matching is
    // chosen per page, and 10 when halftoning is too. DrvAutoPageDataQEMF fills byte 8 and byte 9
    // of each entry.
    if (dm.dmHalftoneMode == 1) {
        flags |= PT_AUTO_HALFTONE;
        stride = 10;
        if (dm.dmColorMatching == 0) flags |= PT_AUTO_COLOR_MATCHING;
    } else if (dm.dmColorMatching == 0) {
        flags |= PT_AUTO_COLOR_MATCHING;
        stride = 9;
    }
    // Both values sit in the table's header words until writePageIndex reuses them.
    t.setAutoFlags(flags);
    t.setStride(stride);
    ULONG fields = stride - 7u;  // 8 -> 1, 9 -> 2, 10 -> 3
    namespace f = qemf::jobinfo;
    // The buffer is sized for the largest case of three field entries, but only size bytes are
    // written. At stride 10 there are three fields, so size is kFixedSize + 12.
    BYTE record[f::kFixedSize + 12];
    ULONG size = f::kFixedSize + 4 * fields;
    // Zeroing leaves any unused field entries and reserved bytes at zero.
    std::memset(record, 0, sizeof(record));
    putU32(record, QEMR_JOBINFO);
    putU32(record + 4, size);
    putU16(record + f::kCopies, static_cast<USHORT>(dm.dm.dmCopies));
    putU16(record + f::kCollate, static_cast<USHORT>(dm.dm.dmCollate));
    putU16(record + f::kReverse, dm.dmReverseOrder);
    putU16(record + f::kDuplex, static_cast<USHORT>(dm.dm.dmDuplex));
    putU16(record + f::kSheet, dm.dmDuplexSheet);
    putU16(record + f::kFieldCount, static_cast<USHORT>(fields));
    // The first 1, 2 or 3 pairs are written, according to the stride.
    const USHORT fieldList[3][2] = {{4, 344}, {1, 271}, {1, 272}};
    for (ULONG i = 0; i < fields; ++i) {
        putU16(record + f::kFields + 4 * i, fieldList[i][0]);
        putU16(record + f::kFields + 2 + 4 * i, fieldList[i][1]);
    }
    myWrite(pdev, record, size);
    // Page 1 starts at the settings record that follows. sendPageData later finds this entry
    // non-zero and keeps it.
    putU32(t.entry(1), pdev->qemf.streamOffset);
    writeQemrDevmode(pdev, dm);
}

// Opens a page: the first-page records before the first page, then the
// page's opening records. False when the page table is full.
bool openPage(PDEV* pdev) {
    // The job-level records go out only before the first page is counted.
    if (pdev->pageCount == 0) firstPage(pdev);
    PageTable t = table(pdev);
    // On failure the page count and docState are unchanged, but on a first page the job records
    // have already been written.
    if (static_cast<ULONG>(pdev->pageCount) + 1 > t.capacity()) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // Clears the page's content flags. qemfAddContent ORs into them while drawing, and
    // DrvAutoPageDataQEMF copies them into the page's entry.
    t.setPageFlags(0);
    // Pages number from 1. The count must rise before DrvSendPageDataQEMF, whose sendPageData
    // addresses entry(pageCount).
    ++pdev->pageCount;
    // With this set, DrvStartPageQEMF does not open the page twice, and DrvEndDocQEMF closes the
    // page if it is still open.
    pdev->docState |= DOC_PAGE_OR_ABORT;
    DrvSendPageDataQEMF(pdev);
    return true;
}

void closePage(PDEV* pdev) {
    // The entry data and any page parameter record are written before the open flag is cleared.
    DrvAutoPageDataQEMF(pdev);
    pdev->docState &= static_cast<SHORT>(~DOC_PAGE_OR_ABORT);
}

// A blank page of the manual-duplex job.
void blankPage(PDEV* pdev) {
    // Nothing is drawn between open and close, so the page's content flags stay 0.
    if (!openPage(pdev)) return;
    closePage(pdev);
}

// Views into the stored blob; nothing here owns memory.
struct Bitmap {
    const BYTE* info;
    ULONG infoSize;
    const BYTE* bits;
    ULONG bitsSize;
    LONG width;
    LONG height;  // absolute
};

// The stored instruction bitmap, checked against its own size.
bool parseBitmap(BYTE* blob, ULONG size, Bitmap& out) {
    // 40 bytes is the size of a BITMAPINFOHEADER, the smallest header accepted.
    if (blob == nullptr || size < 40) return false;
    ULONG headerSize = getU32(blob);
    // The header's own size word must lie within the blob.
    if (headerSize < 40 || headerSize > size) return false;
    auto width = static_cast<LONG>(getU32(blob + 4));
    auto height = static_cast<LONG>(getU32(blob + 8));
    USHORT bpp = getU16(blob + 14);
    // A height of INT32_MIN is refused because it has no positive counterpart when the absolute
    // height is taken.
    if (width <= 0 || height == 0 || height == INT32_MIN) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return false;
    ULONG used = getU32(blob + 32);
    // For an indexed bitmap a used-colour count of zero means a full palette. The count is written
    // back into the blob so that the header copied into the record states it; 8 bits per pixel
    // gives 256.
    if (used == 0 && bpp != 24) {
        used = 1u << bpp;
        putU32(blob + 32, used);
    }
    if (used > 256) return false;
    // Rows are padded to 4 bytes. A width of 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes.
    uint64_t rowBytes = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
    uint64_t absHeight = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : static_cast<uint64_t>(height);
    // 64-bit sums keep a huge width or height from wrapping before the bounds check.
    uint64_t infoSize = headerSize + 4ull * used;
    uint64_t bitsSize = rowBytes * absHeight;
    if (infoSize + bitsSize > size) return false;
    // The height kept here is absolute. The header bytes keep their sign, so the row order
    // survives.
    out = {blob, static_cast<ULONG>(infoSize), blob + infoSize, static_cast<ULONG>(bitsSize), width,
           static_cast<LONG>(absHeight)};
    return true;
}

// The instruction page: a portrait page with the stored bitmap centred,
// four inches wide, shrunk to the printable area.
void instructionPage(PDEV* pdev) {
    // Full table: no instruction page and no record. Unlike openPage this writes no first-page
    // records, since it runs only from DrvEndDocQEMF once two pages exist.
    PageTable t = table(pdev);
    if (static_cast<ULONG>(pdev->pageCount) + 1 > t.capacity()) return;
    t.setPageFlags(0);
    ++pdev->pageCount;
    // Local copies: the device state keeps its own orientation and geometry
    // for the documents that follow.
    DriverDevmode dm = *pdev->devmodeCopy;
    LONG g[PG_COUNT];
    std::memcpy(g, pdev->pageGeometry, sizeof(g));
    if (dm.dm.dmOrientation != DMORIENT_PORTRAIT) {
        std::swap(g[PG_PRINTABLE_WIDTH], g[PG_PRINTABLE_HEIGHT]);
        std::swap(g[PG_LEFT_OFFSET], g[PG_TOP_OFFSET]);
        std::swap(g[PG_PHYSICAL_WIDTH], g[PG_PHYSICAL_HEIGHT]);
        dm.dm.dmOrientation = DMORIENT_PORTRAIT;
        std::memcpy(dm.dmPageGeometry, g, sizeof(g));
        putU32(t.entry(static_cast<ULONG>(pdev->pageCount)), pdev->qemf.streamOffset);
        writeQemrDevmode(pdev, dm);
    }
    pdev->docState |= DOC_PAGE_OR_ABORT;
    sendPageData(pdev, dm, g);

    Bitmap bmp{};
    // The instruction bitmap is kept in the wideLine buffer. Without a valid bitmap the page still
    // goes out, blank.
    if (parseBitmap(pdev->wideLine, pdev->wideLineSize, bmp)) {
        const int64_t pw = g[PG_PRINTABLE_WIDTH], ph = g[PG_PRINTABLE_HEIGHT];
        // Four inches at resolution dots per inch, with the height following the bitmap's aspect.
        // At 600 dots per inch and an 800 by 400 bitmap this gives w 2400 and h 1200.
        int64_t w = 4 * static_cast<int64_t>(pdev->resolution);
        int64_t h = w * bmp.height / bmp.width;
        if (w > pw || h > ph) {
            // Cross-multiplying compares w / pw with h / ph without division. With pw 2000 and ph
            // 3000 the example gives 7.2M >= 2.4M, so w becomes 2000 and h becomes 2000 * 400 /
            // 800 = 1000.
            if (w * ph >= h * pw) {  // the width overshoots more
                w = pw;
                h = pw * bmp.height / bmp.width;
            } else {
                h = ph;
                w = ph * bmp.width / bmp.height;
            }
        }
        // Centred in the printable size, but never left of or above the printable offsets.
        int64_t x = std::max<int64_t>((pw - w) / 2, g[PG_LEFT_OFFSET]);
        int64_t y = std::max<int64_t>((ph - h) / 2, g[PG_TOP_OFFSET]);
        namespace f = qemf::stretch;
        BYTE header[f::kHeaderSize] = {};
        putU32(header, EMR_STRETCHDIBITS_QEMF);
        // The size counts the header, the bitmap info and the bits, which go out in three writes
        // below.
        putU32(header + 4, f::kHeaderSize + bmp.infoSize + bmp.bitsSize);
        putU32(header + f::kX, static_cast<ULONG>(x));
        putU32(header + f::kY, static_cast<ULONG>(y));
        putU32(header + f::kWidthSrc, static_cast<ULONG>(bmp.width));
        putU32(header + f::kHeightSrc, static_cast<ULONG>(bmp.height));
        putU32(header + f::kBmiOffset, f::kHeaderSize);
        putU32(header + f::kBmiSize, bmp.infoSize);
        putU32(header + f::kBitsOffset, f::kHeaderSize + bmp.infoSize);
        putU32(header + f::kBitsSize, bmp.bitsSize);
        putU32(header + f::kBitsPlainSize, 0);
        putU32(header + f::kUsage, 0);
        // 0xCC is the SRCCOPY raster operation.
        putU32(header + f::kRop, 0xCC);
        putU32(header + f::kWidth, static_cast<ULONG>(w));
        putU32(header + f::kHeight, static_cast<ULONG>(h));
        myWrite(pdev, header, sizeof(header));
        myWrite(pdev, bmp.info, bmp.infoSize);
        myWrite(pdev, bmp.bits, bmp.bitsSize);
    }
    // The blob is freed whether or not it parsed, and the pointer is cleared before the free, so
    // the state never holds the freed address.
    if (pdev->wideLine) {
        void* blob = pdev->wideLine;
        pdev->wideLine = nullptr;
        pdev->wideLineSize = 0;
        guardedVoid([blob] { EngFreeMem(blob); });
    }
    // The page is flagged as graphics even when no bitmap was drawn.
    qemfAddContent(pdev, PC_GRAPHICS);
    closePage(pdev);
}

// For banner paper, gives every page the same per-page choices: the smallest colour-matching byte
// of all pages and, with automatic halftoning, halftone 4 if any page had 4, otherwise 3. Page
// bytes of 3, 1 and 2 all become 1. Nothing changes below stride 9 or with fewer than two pages.
void unifyBanner(PDEV* pdev) {
    PageTable t = table(pdev);
    USHORT stride = t.stride();
    ULONG pages = static_cast<ULONG>(pdev->pageCount);
    if (stride < 9 || pages < 2) return;
    BYTE smallestCm = 0xFF;
    bool anyFour = false;
    for (ULONG p = 1; p <= pages; ++p) {
        smallestCm = std::min(smallestCm, t.entry(p)[8]);
        if (stride == 10 && t.entry(p)[9] == 4) anyFour = true;
    }
    for (ULONG p = 1; p <= pages; ++p) {
        if (t.autoFlags() & PT_AUTO_HALFTONE) t.entry(p)[9] = anyFour ? 4 : 3;
        t.entry(p)[8] = smallestCm;
    }
}

// The table's two header words, which held the automatic flags and the current page's flags during
// the job, become the record's type and size. With 3 pages at stride 9 the size is kFixedSize +
// 27.
void writePageIndex(PDEV* pdev) {
    PageTable t = table(pdev);
    ULONG size = qemf::pageindex::kFixedSize + static_cast<ULONG>(pdev->pageCount) * t.stride();
    t.setAutoFlags(QEMR_PAGEINDEX);
    t.setPageFlags(size);
    putU16(t.t + qemf::pageindex::kCount, static_cast<USHORT>(pdev->pageCount));
    // size - 4 bytes come from the table and the last 4 bytes repeat the size, so size bytes are
    // written in all.
    myWrite(pdev, t.t, size - 4);
    BYTE tail[4];
    putU32(tail, size);
    myWrite(pdev, tail, 4);
}

}  // namespace

// ORs the content flags into the current page's flags; does nothing without a page table.
void qemfAddContent(PDEV* pdev, ULONG flags) {
    if (pdev->qemf.pageTable) table(pdev).setPageFlags(table(pdev).pageFlags() | flags);
}

// Uses the job's own settings and geometry, unlike instructionPage, which passes portrait copies.
void DrvSendPageDataQEMF(PDEV* pdev) { sendPageData(pdev, *pdev->devmodeCopy, pdev->pageGeometry); }

// The page's entry gets the content flags in its second word. With automatic halftoning it also
// gets byte 8 for colour matching and byte 9 for halftoning; with automatic colour matching alone,
// only byte 8.
void DrvAutoPageDataQEMF(PDEV* pdev) {
    PageTable t = table(pdev);
    BYTE* e = t.entry(static_cast<ULONG>(pdev->pageCount));
    ULONG f = t.pageFlags();
    putU32(e + 4, f);
    bool autoHt = t.autoFlags() & PT_AUTO_HALFTONE;
    bool autoCm = t.autoFlags() & PT_AUTO_COLOR_MATCHING;
    bool pm1 = pdev->printMode == 1;
    auto chosenCm = [&]() -> BYTE {
        // Gives 3 when the page has no grey or colour content, or grey but no colour in print mode
        // 1. Otherwise it gives 1 when indexed or true-colour bitmaps appear and 2 when they
        // don't. A page with PC_GRAY, PC_COLOR and PC_TRUECOLOR gets 1.
        if (!(f & PC_GRAY) || (!(f & PC_COLOR) && pm1)) return 3;
        return (f & (PC_INDEXED | PC_TRUECOLOR)) ? 1 : 2;
    };
    if (autoHt) {
        BYTE cm, ht;
        // PC_GRAY is absent only for pages with no grey or colour at all, since TestQEMFColor sets
        // it for both.
        if (f & PC_GRAY) {
            ht = pm1 ? 3 : 4;
            cm = autoCm ? chosenCm() : pdev->colorMatching;
        } else {
            cm = 3;
            ht = 4;
        }
        e[8] = cm;
        e[9] = ht;
    } else if (autoCm) {
        e[8] = chosenCm();
    }
    const DriverDevmode& dm = *pdev->devmodeCopy;
    // Written only for pages holding text or graphics, after the page's drawing records. The value
    // is 10 in print mode 1; otherwise it is 20 for media type 1, 60 for type 4 and 30 for any
    // other.
    if (dm.dmPageParam && (f & (PC_TEXT | PC_GRAPHICS))) {
        ULONG value = pm1 ? 10 : pdev->mediaType == 1 ? 20 : pdev->mediaType == 4 ? 60 : 30;
        writeQemrValues(pdev, QEMR_PAGEPARAM, &value, 1);
    }
}

BOOL DrvStartDocQEMF(PDEV* pdev, LPWSTR pwszDocName, DWORD) {
    // Any docState bit, an open document or an open page, refuses a new document.
    if (pdev->docState != 0) {
        EngSetLastError(ERROR_NO_SPOOL_SPACE);
        return FALSE;
    }
    // The name is copied first, so when the copy fails docState stays 0.
    if (!setDocumentName(pdev, pwszDocName)) return FALSE;
    pdev->docState = DOC_OPEN;
    pdev->pageCount = 0;
    pdev->qemf.streamOffset = 0;
    pdev->qemf.streamBroken = 0;
    pdev->outputFill = 0;
    // Zeroed entries mean no start offset yet, which sendPageData tests before setting one.
    std::memset(pdev->qemf.pageTable, 0, kPageTableSize);
    myWrite(pdev, kMagic, sizeof(kMagic));
    return TRUE;
}

BOOL DrvStartPageQEMF(PDEV* pdev) {
    if (!(pdev->docState & DOC_OPEN)) return FALSE;
    if (broken(pdev)) return FALSE;
    // A page already open is accepted without writing anything.
    if (pdev->docState & DOC_PAGE_OR_ABORT) return TRUE;
    return openPage(pdev) ? TRUE : FALSE;
}

BOOL DrvSendPageQEMF(PDEV* pdev) {
    if (!(pdev->docState & DOC_OPEN)) return FALSE;
    if (broken(pdev)) return FALSE;
    // A page ended without being started is started here, with the job's
    // first-page records when it is the first.
    if (!(pdev->docState & DOC_PAGE_OR_ABORT) && !openPage(pdev)) return FALSE;
    closePage(pdev);
    // Checked again because closePage writes records that can break the stream.
    return broken(pdev) ? FALSE : TRUE;
}

BOOL DrvEndDocQEMF(PDEV* pdev) {
    // With no open document there is no stream to finish; only the counters are reset.
    if (!(pdev->docState & DOC_OPEN)) {
        pdev->qemf.nextObjectId = 0;
        pdev->docState = 0;
        return TRUE;
    }
    if (pdev->docState & DOC_PAGE_OR_ABORT) closePage(pdev);
    const DriverDevmode& dm = *pdev->devmodeCopy;
    // Manual duplex: an odd page count gets a blank back page so the sheets pair up, then with a
    // duplex sheet comes an instruction page and its blank back. Five pages become 6, 7 with the
    // instruction page, and 8.
    if (dm.dm.dmDuplex != DMDUP_SIMPLEX && pdev->pageCount >= 2) {
        if (pdev->pageCount % 2) blankPage(pdev);
        if (dm.dmDuplexSheet) {
            instructionPage(pdev);
            blankPage(pdev);
        }
    }
    // Runs after the padding, so blank and instruction pages are unified too.
    if (isBannerPaper(pdev)) unifyBanner(pdev);
    BOOL ok = TRUE;
    // A stream with a hole gets no index: the job fails rather than playing
    // pages at the wrong offsets.
    if (!pdev->qemf.streamBroken) {
        writePageIndex(pdev);
        _myWriteSpool(pdev);
    }
    // Checked after the index because writing it can itself break the stream.
    if (pdev->qemf.streamBroken) {
        EngSetLastError(ERROR_PRINT_CANCELLED);
        ok = FALSE;
    }
    // Reset on success and failure alike, so the next DrvStartDocQEMF is accepted.
    pdev->outputFill = 0;
    pdev->qemf.nextObjectId = 0;
    pdev->docState = 0;
    return ok;
}

BOOL DrvResetPDEVQEMF(PDEV* oldPdev, PDEV* newPdev) {
    DriverDevmode* oldDm = oldPdev->devmodeCopy;
    DriverDevmode* newDm = newPdev->devmodeCopy;
    // With a page open on the old state, copies, duplex, collate and reverse order are kept from
    // the old settings, so a mid-page reset cannot change them.
    if (oldPdev->docState & DOC_PAGE_OR_ABORT) {
        newDm->dm.dmCopies = oldDm->dm.dmCopies;
        newDm->dm.dmDuplex = oldDm->dm.dmDuplex;
        newDm->dm.dmCollate = oldDm->dm.dmCollate;
        newDm->dmReverseOrder = oldDm->dmReverseOrder;
    }
    // The drawing state; the remembered pen's style array lives on the old
    // heap, so the new state gets its own copy (or forgets the pen).
    newPdev->qemf.draw = oldPdev->qemf.draw;
    QemfPenState& pen = newPdev->qemf.draw.penState;
    if (pen.styleCopy) {
        ULONG* copy = nullptr;
        // Only 1 to 0xFFFF style entries are copied; any other count, or a failed allocation,
        // forgets the pen.
        if (pen.cstyle > 0 && pen.cstyle < 0x10000)
            copy = static_cast<ULONG*>(HEAPALLOC(newPdev->deviceHeap, pen.cstyle * sizeof(ULONG)));
        if (copy) {
            std::memcpy(copy, oldPdev->qemf.draw.penState.styleCopy, pen.cstyle * sizeof(ULONG));
            pen.styleCopy = copy;
        } else {
            pen = QemfPenState{};
            pen.color = 0xFFFFFFFFu;
            pen.fl = 0xFFFFFFFFu;  // matches no pen: the next one is written again
        }
    }
    // The job's progress carries over: page count, open flags and the next object id.
    newPdev->spoolFlags = oldPdev->spoolFlags;
    newPdev->pageCount = oldPdev->pageCount;
    newPdev->docState = oldPdev->docState;
    newPdev->qemf.nextObjectId = oldPdev->qemf.nextObjectId;
    // A pending layout change stays pending, and a change of orientation (signature), paper source
    // or paper size starts one.
    if (oldPdev->layoutChanged || oldPdev->signature != newPdev->signature ||
        oldPdev->paperSource != newPdev->paperSource || oldPdev->paperSize != newPdev->paperSize)
        newPdev->layoutChanged = 1;

    // The old state's _myWriteSpool runs before the job's page table and offset move away from it.
    _myWriteSpool(oldPdev);
    if (newPdev->docState & DOC_OPEN) {
        // The job's page table and stream position move to the new state.
        BYTE* own = newPdev->qemf.pageTable;
        newPdev->qemf.pageTable = oldPdev->qemf.pageTable;
        // Cleared so the old state no longer refers to the table that now belongs to the new
        // state.
        oldPdev->qemf.pageTable = nullptr;
        if (own) guardedVoid([own] { EngFreeMem(own); });
        newPdev->qemf.streamOffset = oldPdev->qemf.streamOffset;
        newPdev->qemf.streamBroken = oldPdev->qemf.streamBroken;
        // The old state no longer has an open document.
        oldPdev->docState = 0;
        // Copied before the comparison below, so a band memory difference alone never counts as a
        // settings change.
        oldDm->dmBandMemory = newDm->dmBandMemory;
        if (newPdev->pageCount >= 1) {
            // Compare with the spool type normalised: the job's copy says
            // playback once its first record went out.
            DriverDevmode a = *oldDm, b = *newDm;
            a.dmSpoolType = b.dmSpoolType = 0;
            if (std::memcmp(&a, &b, sizeof(a)) != 0) {
                PageTable t{newPdev->qemf.pageTable};
                auto page = static_cast<ULONG>(newPdev->pageCount);
                // The new settings apply from the current page when its entry is still empty,
                // otherwise from the next page if that page fits and its entry is free. Say page
                // 3's entry is set and entry 4 is zero: entry 4 gets this offset, and sendPageData
                // for page 4 keeps it.
                BYTE* current = t.entry(page);
                if (getU32(current) == 0) {
                    putU32(current, newPdev->qemf.streamOffset);
                } else if (page + 1 <= t.capacity() && getU32(t.entry(page + 1)) == 0) {
                    putU32(t.entry(page + 1), newPdev->qemf.streamOffset);
                }
                writeQemrDevmode(newPdev, *newDm);
            }
        }
    }
    // A reset is never refused here.
    return TRUE;
}
