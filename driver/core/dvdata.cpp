// The formatter's input record and the cartridge configuration.
#include "driver/core/dvdata.h"

#include <cstring>

#include "driver/core/heap.h"
#include "driver/core/output.h"
#include "driver/core/pdev.h"
#include "driver/formatter/fcintfc.h"
#include "platform/base/wstr.h"

namespace {

// The formatter's output: the printer output of the device state.
void printerOutput(void* pdev, const BYTE* bytes, DWORD count) { SendCommand(static_cast<PDEV*>(pdev), bytes, count); }

enum CartridgeClass { CART_NONE = 0, CART_BLACK = 1, CART_PHOTO = 2, CART_COLOR = 3 };

// Maps a cartridge character to its class; any character not listed counts as no cartridge.
CartridgeClass cartridgeClass(BYTE id) {
    switch (id) {
    case '0':
    case '@': return CART_BLACK;
    case 'P':
    case '`': return CART_COLOR;
    case 'p': return CART_PHOTO;
    default: return CART_NONE;
    }
}

// Configuration by left class (rows) and right class (columns), in the
// order none, black, photo, colour.
constexpr BYTE kConfiguration[4][4] = {
    {CONFIG_NONE, CONFIG_BLACK, CONFIG_NONE, CONFIG_COLOR},
    {CONFIG_BLACK, CONFIG_BLACK, CONFIG_BLACK, CONFIG_BLACK_COLOR},
    {CONFIG_NONE, CONFIG_BLACK, CONFIG_NONE, CONFIG_PHOTO_COLOR},
    {CONFIG_COLOR, CONFIG_BLACK_COLOR, CONFIG_PHOTO_COLOR, CONFIG_COLOR},
};

// Looks for the substring only within the first 32 characters of the device name.
bool isSiblingModel(const PDEV* pdev) {
    std::u16string_view name(pdev->deviceName, wcsLengthBounded(pdev->deviceName, 32));
    return wcsContains(name, u"9743");
}

// Print modes 1 and 4 code differently on the sibling model; unknown modes code as 2, the same as
// modes 2 and 3.
BYTE printModeCode(const PDEV* pdev) {
    bool sibling = isSiblingModel(pdev);
    switch (pdev->printMode) {
    case 1: return sibling ? 1 : 0;
    case 2:
    case 3: return 2;
    case 4: return sibling ? 3 : 4;
    case 5: return 5;
    default: return 2;
    }
}

// The order matters: unclassified is tested before the colour bits, and text counts only when it
// is the exact value.
BYTE pageClass(DWORD content) {
    if (content == PC_UNCLASSIFIED) return 1;
    if (content & (PC_INDEXED | PC_TRUECOLOR)) return 2;
    if (content == PC_TEXT) return 0;
    return 1;
}

}  // namespace

DvDataRec* allocateDvDataRec(PDEV* pdev) {
    if (pdev == nullptr) return nullptr;
    auto* rec = static_cast<DvDataRec*>(HEAPALLOC(pdev->deviceHeap, sizeof(DvDataRec)));
    if (rec != nullptr) std::memset(rec, 0, sizeof(DvDataRec));
    // The record pointer is stored even when it is null, so a failed allocation leaves no earlier
    // record attached.
    pdev->dvData = rec;
    return rec;
}

// Example: left '0' (black) and right 'P' (colour) give CONFIG_BLACK_COLOR from the table.
BYTE getNumPlanes(const DvDataRec* rec) {
    return kConfiguration[cartridgeClass(rec->leftCartridge)][cartridgeClass(rec->rightCartridge)];
}

// Landscape takes the left offset as the top margin. At 300 dpi the margin is doubled, and banner
// paper with no offset gets 40. The value is cut to 16 bits.
uint16_t getTopMargin(const PDEV* pdev) {
    LONG offset = isLandscape(pdev) ? pdev->pageGeometry[PG_LEFT_OFFSET] : pdev->pageGeometry[PG_TOP_OFFSET];
    auto margin = static_cast<uint16_t>(offset);
    if (pdev->resolution == 300) margin = static_cast<uint16_t>(margin * 2);
    if (isBannerPaper(pdev) && margin == 0) margin = 40;
    return margin;
}

// Reads rec->sheetFeeder, so that field must be set first. Print modes 4 and 5 scale the margin by
// 2 and 4.
int16_t getLeftMargin(const PDEV* pdev, const DvDataRec* rec) {
    LONG margin = isLandscape(pdev) ? pdev->pageGeometry[PG_TOP_OFFSET] : pdev->pageGeometry[PG_LEFT_OFFSET];
    if (rec->sheetFeeder == 1) margin += pdev->pageGeometry[PG_EXTRA_LEFT];
    if (pdev->printMode == 4) margin *= 2;
    else if (pdev->printMode == 5) margin *= 4;
    return static_cast<int16_t>(margin);
}

// Reads rec->numPlanes. Two bits per pixel are used only in print modes 2 and 3 with a colour
// configuration, and never when halftoneMode is 2.
BYTE getBitsPerPixel(const PDEV* pdev, const DvDataRec* rec) {
    if (pdev->halftoneMode == 2) return 1;
    if ((pdev->printMode == 2 || pdev->printMode == 3) &&
        (rec->numPlanes == CONFIG_COLOR || rec->numPlanes == CONFIG_BLACK_COLOR || rec->numPlanes == CONFIG_PHOTO_COLOR))
        return 2;
    return 1;
}

BYTE getEnvelopeOption(const PDEV* pdev) {
    bool envelope = pdev->pageGeometry[PG_ENVELOPE] != 0;
    bool mono = pdev->devmodeCopy && pdev->devmodeCopy->dm.dmColor == DMCOLOR_MONOCHROME;
    return envelope && mono ? 1 : 0;
}

int isReallyHighQuality(const PDEV* pdev) {
    BYTE code = printModeCode(pdev);
    return code == 4 || code == 5 ? 1 : 0;
}

// The steps run in order: sheetFeeder and numPlanes are written before the margin and bit-depth
// helpers that read them.
void initDvDataRec(PDEV* pdev) {
    if (pdev == nullptr || pdev->dvData == nullptr) return;
    DvDataRec* rec = pdev->dvData;
    // 1. Cartridges and alignment.
    rec->leftCartridge = pdev->cartridgeIds[0];
    rec->rightCartridge = pdev->cartridgeIds[1];
    rec->alignA = pdev->alignment[0];
    rec->alignB = pdev->alignment[1];
    rec->alignC = pdev->alignment[2];
    rec->alignD = pdev->alignment[3];
    rec->alignE = pdev->alignment[4];
    rec->alignF = pdev->alignment[5];
    // 2. Configuration with its adjustments.
    BYTE config = getNumPlanes(rec);
    // A black-only configuration forces colorMatching to 3. Otherwise, black-and-colour with
    // colorMatching 3, or halftoneMode 2 with anything but photo-colour, falls back to black only.
    // Only the first matching branch applies.
    if (config == CONFIG_BLACK) {
        pdev->colorMatching = 3;
    } else if (config == CONFIG_BLACK_COLOR && pdev->colorMatching == 3) {
        config = CONFIG_BLACK;
    } else if (pdev->halftoneMode == 2 && config != CONFIG_PHOTO_COLOR) {
        config = CONFIG_BLACK;
    }
    rec->numPlanes = config;
    pdev->numPlanes = config;
    // 3.-7. Device state, codes.
    rec->output = FormatterOutput{printerOutput, pdev};
    rec->printModeCode = printModeCode(pdev);
    // Media types 2 to 6 code as 1 to 5; any other type codes as 0.
    rec->mediaCode = (pdev->mediaType >= 2 && pdev->mediaType <= 6) ? static_cast<BYTE>(pdev->mediaType - 1) : 0;
    if (pdev->pageGeometry[PG_ENVELOPE] != 0) rec->paperCode = PAPERCODE_ENVELOPE;
    else if (isBannerPaper(pdev)) rec->paperCode = PAPERCODE_BANNER;
    else rec->paperCode = PAPERCODE_OTHER;
    // Manual feed is 0; every other source is 1.
    rec->sheetFeeder = pdev->paperSource == DMBIN_MANUAL ? 0 : 1;
    // 8.-9. Margins.
    rec->topMargin = getTopMargin(pdev);
    rec->leftMargin = getLeftMargin(pdev, rec);
    // 10.-14.
    rec->pageClass = pageClass(pdev->devmodeCopy ? pdev->devmodeCopy->dmPageContent : PC_UNCLASSIFIED);
    rec->compressSwaths = 1;
    rec->bitsPerPixel = getBitsPerPixel(pdev, rec);
    rec->abortFlag = 0;
    rec->widthLimit = kDvWidthLimit;
    rec->envelopeOption = getEnvelopeOption(pdev);
}

// Counts go through a uint32_t buffer; nothing happens without a device, an output array or a
// record.
void retrieveDotCounts(PDEV* pdev, DWORD counts[6]) {
    if (pdev == nullptr || counts == nullptr || pdev->dvData == nullptr) return;
    uint32_t c[6] = {};
    FCGetInkUsage(pdev->dvData, c);
    for (int i = 0; i < 6; ++i) counts[i] = c[i];
}

// Only sets the record's flag; with no device or no record this does nothing.
void AbortJob(PDEV* pdev) {
    if (pdev && pdev->dvData) pdev->dvData->abortFlag = 1;
}
