// Private escapes of both roads, the ink report and the ink totals.
#include "driver/core/escapes.h"

#include <cstring>

#include "driver/core/dvdata.h"
#include "driver/core/guard.h"
#include "driver/core/output.h"
#include "driver/core/qemf_records.h"
#include "driver/core/roads.h"
#include "driver/imaging/pipeline.h"
#include "platform/base/byteorder.h"
#include "platform/base/wstr.h"
#include "platform/engine/pool.h"
#include "platform/engine/surface.h"

namespace {

// Returned by SETCOPYCOUNT when there is no input at all, as distinct from 0 for input that is too
// short.
constexpr ULONG kEscFailed = 0xFFFFFFFFu;  // -1

// Copy counts at or above kMaxCopies are capped to kMaxCopies.
SHORT cappedCopies(const void* in) {
    auto count = static_cast<SHORT>(getU16(static_cast<const BYTE*>(in)));
    return count >= kMaxCopies ? kMaxCopies : count;
}

bool siblingModel(const PDEV* pdev) {
    return wcsContains(std::u16string_view(pdev->deviceName, wcsLengthBounded(pdev->deviceName, 32)), u"9743");
}

// The output is cleared before anything else. As a result, when ink counting is off the caller
// gets all zeros with a result of 0, and a too-small buffer is left untouched.
ULONG inkReport(PDEV* pdev, ULONG cjOut, PVOID pvOut) {
    if (pvOut == nullptr || cjOut < kInkReportSlots * 4) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memset(pvOut, 0, kInkReportSlots * 4);
    if (pdev->inkCountOff) return 0;
    // Folds in the dot counts since the last reading before the totals are copied out.
    GetInkCounts(pdev);
    ULONG slot[kInkReportSlots] = {};
    const ULONG* t = pdev->dotTotals;
    // Black-only reports just totals[0]. Colour configurations report totals[3] first, then 0 to
    // 2, and photo-colour adds 5, 3 and 4.
    switch (pdev->numPlanes) {
    case CONFIG_BLACK: slot[0] = t[0]; break;
    case CONFIG_COLOR:
    case CONFIG_BLACK_COLOR:
    case CONFIG_PHOTO_COLOR:
        slot[0] = t[3];
        slot[1] = t[0];
        slot[2] = t[1];
        slot[3] = t[2];
        if (pdev->numPlanes == CONFIG_PHOTO_COLOR) {
            slot[4] = t[5];
            slot[5] = t[3];
            slot[6] = t[4];
        }
        break;
    default: break;
    }
    slot[7] = static_cast<ULONG>(static_cast<LONG>(pdev->paperSize));
    slot[8] = pdev->mediaType;
    for (int i = 0; i < 4; ++i) slot[9 + i] = static_cast<ULONG>(static_cast<LONG>(pdev->pageCounters[i]));
    // Slot 13 is 0 on the sibling model and 1 otherwise.
    slot[13] = siblingModel(pdev) ? 0 : 1;
    BYTE* out = static_cast<BYTE*>(pvOut);
    for (ULONG i = 0; i < kInkReportSlots; ++i) putU32(out + 4 * i, slot[i]);
    return 1;
}

// Allocation runs under guarded with null as the fallback; the bytes are copied only when a block
// was obtained.
void* copyToPool(const void* in, ULONG size) {
    void* copy = guarded([size] { return EngAllocMem(0, size, kTagDeviceBuffer); }, nullptr);
    if (copy) std::memcpy(copy, in, size);
    return copy;
}

// The field is set to null before the free, so it never keeps pointing at a freed block.
void releasePool(BYTE*& block) {
    void* p = block;
    block = nullptr;
    if (p) guardedVoid([p] { EngFreeMem(p); });
}

}  // namespace

// SETFONTLIST to QUERYMANUALFEED are accepted as one contiguous range of codes.
BOOL isSupported(ULONG iEsc) {
    return iEsc == QUERYESCSUPPORT || iEsc == SETCOPYCOUNT || iEsc == PASSTHROUGH || iEsc == SETCARTRIDGEIDS ||
           (iEsc >= SETFONTLIST && iEsc <= QUERYMANUALFEED);
}

// Each call adds the counts since the last reading to the totals, and at most one or two page
// counters go up. On colour configurations any ink other than channel 3 counts as a colour page,
// and colorMatching 2 chooses counter 3 over counter 2.
void GetInkCounts(PDEV* pdev) {
    DWORD c[6] = {};
    retrieveDotCounts(pdev, c);
    for (int i = 0; i < 6; ++i) pdev->dotTotals[i] += c[i];
    switch (pdev->numPlanes) {
    case CONFIG_BLACK:
        if (c[0] != 0) ++pdev->pageCounters[0];
        break;
    case CONFIG_COLOR:
    case CONFIG_BLACK_COLOR:
    case CONFIG_PHOTO_COLOR:
        if (c[0] || c[1] || c[2] || c[4] || c[5]) {
            ++pdev->pageCounters[1];
            ++pdev->pageCounters[pdev->colorMatching == 2 ? 3 : 2];
        } else if (c[3] != 0) {
            ++pdev->pageCounters[0];
        }
        break;
    default: break;
    }
}

// The page is finished first, so that the counts read next include it.
void finishPipelinePage(PDEV* pdev) {
    FinishPage(&pdev->imaging, pdev->dvData);
    GetInkCounts(pdev);
}

ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    // Answered before the device is validated, so a support query needs no valid device.
    if (iEsc == QUERYESCSUPPORT) {
        if (pvIn == nullptr || cjIn < 4) return 0;
        return isSupported(getU32(static_cast<const BYTE*>(pvIn)));
    }
    if (!isSupported(iEsc)) return 0;
    PDEV* pdev = pso ? static_cast<PDEV*>(pso->dhpdev) : nullptr;
    if (!bValidatePDEV(pdev)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    switch (iEsc) {
    case SETCOPYCOUNT: {
        if (pvIn == nullptr || cjIn == 0) return kEscFailed;
        if (cjIn < 2) return 0;
        pdev->copies = cappedCopies(pvIn);
        if (pvOut != nullptr && cjOut >= 4)
            putU32(static_cast<BYTE*>(pvOut), static_cast<ULONG>(static_cast<LONG>(pdev->copies)));
        return 1;
    }
    case PASSTHROUGH: {
        if (pvIn == nullptr || cjIn < 2) return 0;
        USHORT n = getU16(static_cast<const BYTE*>(pvIn));
        // The 16-bit length must fit in the bytes after it. The bytes are sent only while
        // bandIndex is at most 1, but n is returned either way.
        if (n > cjIn - 2) return 0;
        if (n > 0 && pdev->bandIndex <= 1) SendCommand(pdev, static_cast<const BYTE*>(pvIn) + 2, n);
        return n;
    }
    case SETCARTRIDGEIDS:
        if (pvIn == nullptr || cjIn < 2) return 0;
        // The cartridge characters and the alignment below take effect at the next initDvDataRec,
        // which reads them.
        std::memcpy(pdev->cartridgeIds, pvIn, 2);
        return 1;
    case SETFONTLIST: return 1;
    case QUERYQEMFMODE: return 0;
    case SETOUTPUTTOFILE: pdev->spoolFlags |= SPOOLFLAG_OUTPUT_TO_FILE; return 1;
    case SETALIGNMENT:
        if (pvIn == nullptr || cjIn < 6) return 0;
        std::memcpy(pdev->alignment, pvIn, 6);
        return 1;
    case SETNOINKCOUNT:
        // Only an input of exactly one byte changes the setting, and only its low bit counts.
        if (pvIn != nullptr && cjIn == 1) pdev->inkCountOff = static_cast<const BYTE*>(pvIn)[0] & 1;
        return 1;
    case GETINKREPORT: return inkReport(pdev, cjOut, pvOut);
    case QUERYMANUALFEED: return pdev->paperSource == DMBIN_MANUAL && !isBannerPaper(pdev) ? 1 : 0;
    default: return 0;
    }
}

ULONG DrvEscapeQEMF(PDEV* pdev, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    if (iEsc == QUERYESCSUPPORT) {
        if (pvIn == nullptr || cjIn < 4) return 0;
        ULONG code = getU32(static_cast<const BYTE*>(pvIn));
        // Adds SETDUPLEXBITMAP and QUERYMANUALDUPLEX to the escapes of the direct road.
        return isSupported(code) || code == SETDUPLEXBITMAP || code == QUERYMANUALDUPLEX ? 1 : 0;
    }
    DriverDevmode* dm = pdev->devmodeCopy;
    switch (iEsc) {
    case SETCOPYCOUNT: {
        if (pvIn == nullptr) return kEscFailed;
        if (cjIn < 2) return 0;
        SHORT count = cappedCopies(pvIn);
        // A devmode record is written only when the count changes while a document is open and at
        // least one page has begun.
        if (count != dm->dm.dmCopies) {
            dm->dm.dmCopies = count;
            if ((pdev->docState & DOC_OPEN) && pdev->pageCount >= 1) writeQemrDevmode(pdev, *dm);
        }
        if (pvOut != nullptr && cjOut >= 4)
            putU32(static_cast<BYTE*>(pvOut), static_cast<ULONG>(static_cast<LONG>(dm->dm.dmCopies)));
        return 1;
    }
    case SETDUPLEXBITMAP:
        // The previous buffer is always dropped, so empty input clears the setting; a failed copy
        // leaves size 0.
        releasePool(pdev->wideLine);
        pdev->wideLineSize = 0;
        if (pvIn != nullptr && cjIn != 0) {
            pdev->wideLine = static_cast<BYTE*>(copyToPool(pvIn, cjIn));
            if (pdev->wideLine) pdev->wideLineSize = cjIn;
        }
        return 1;
    case QUERYMANUALDUPLEX:
        // Returns the duplex mode only for a non-simplex devmode with the duplex-sheet flag set
        // and more than one page.
        if (dm->dm.dmDuplex != DMDUP_SIMPLEX && dm->dmDuplexSheet && pdev->pageCount > 1)
            return static_cast<ULONG>(static_cast<LONG>(dm->dm.dmDuplex));
        return 0;
    case SETFONTLIST:
        releasePool(pdev->qemf.fontList);
        pdev->qemf.fontListCount = 0;
        // Only whole records are kept. Example: an input of two and a half records copies two, and
        // the partial tail is dropped.
        if (pvIn != nullptr && cjIn / kFontRecordSize > 0) {
            ULONG records = cjIn / kFontRecordSize;
            pdev->qemf.fontList = static_cast<BYTE*>(copyToPool(pvIn, records * kFontRecordSize));
            if (pdev->qemf.fontList) pdev->qemf.fontListCount = records;
        }
        return 1;
    case QUERYQEMFMODE: return 1;
    case SETOUTPUTTOFILE: pdev->spoolFlags |= SPOOLFLAG_OUTPUT_TO_FILE; return 1;
    default: return 0;  // PASSTHROUGH, cartridges, alignment, ink counting and reports, manual feed
    }
}
