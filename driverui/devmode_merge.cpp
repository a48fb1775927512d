// Merging an application's devmode into the printer's record, and the
// print-quality mapping.
#include <cstddef>

#include "driverui/devmode_rules.h"

namespace {

// Whether the source's public part (dmSize bytes) holds the whole field.
template <typename T>
bool holds(const DEVMODEW* src, const T& field) {
    // The offset is the field's distance from the start of the record. Example: a two-byte field
    // at offset 76 counts as held only when dmSize is at least 78.
    auto offset = size_t(reinterpret_cast<const BYTE*>(&field) - reinterpret_cast<const BYTE*>(src));
    return offset + sizeof(T) <= src->dmSize;
}

}  // namespace

// A positive quality is in dpi and passes through unchanged. With 0, the record's own quality is
// used instead: 1200 and 0 become 600, other positive values stay, and negative codes fall
// through. Among the codes, draft and low map to 300 and every other code to 600.
SHORT MapPrintQuality(const DEVMODEW* dm, SHORT quality) {
    if (quality > 0) return quality;
    if (quality == 0) {
        SHORT own = dm->dmPrintQuality;
        if (own == 1200) return 600;
        if (own > 0) return own;
        if (own == 0) return 600;
        quality = own;
    }
    if (quality == DMRES_DRAFT || quality == DMRES_LOW) return 300;
    return 600;
}

SHORT PrintedResolution(const DriverDevmode* dm) {
    const SHORT q = dm->dm.dmPrintQuality;
    // Draft gives 300, and every other zero or negative code, low included, gives 600. Example: a
    // quality of 360 gives 300 in print mode 1 and 600 in any other mode.
    if (q == 300 || q == DMRES_DRAFT) return 300;
    if (q == 600 || q == 1200 || q <= 0) return 600;
    return dm->dmPrintMode == 1 ? 300 : 600;
}

BOOL ModifyDeviceMode(DriverDevmode* dst, const DEVMODEW* src) {
    // A source too short to reach dmOrientation carries none of the fields merged here, so it is
    // refused before anything is written.
    if (!dst || !src || src->dmSize < offsetof(DEVMODEW, dmOrientation)) return FALSE;
    DEVMODEW& dm = dst->dm;
    // Only fields flagged in both records merge, so a field that the driver's own record does not
    // claim is never taken from the application.
    const DWORD f = src->dmFields & dm.dmFields;
    bool markMode4 = false;

    if ((f & DM_ORIENTATION) && holds(src, src->dmOrientation) && (src->dmOrientation == 1 || src->dmOrientation == 2))
        dm.dmOrientation = src->dmOrientation;
    if ((f & DM_KT38_MEDIATYPE) && holds(src, src->dmMediaType)) dm.dmMediaType = src->dmMediaType;
    if ((f & DM_PAPERSIZE) && holds(src, src->dmPaperSize)) {
        dm.dmPaperSize = src->dmPaperSize;
        // f was taken above, so a width and length that the source flags still merge below; for
        // paper sizes under 68 the cleared bits change only dm.dmFields.
        if (src->dmPaperSize < 68) dm.dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    }
    if ((f & DM_PAPERWIDTH) && holds(src, src->dmPaperWidth)) dm.dmPaperWidth = src->dmPaperWidth;
    if ((f & DM_PAPERLENGTH) && holds(src, src->dmPaperLength)) dm.dmPaperLength = src->dmPaperLength;
    if ((f & DM_COPIES) && holds(src, src->dmCopies) && src->dmCopies >= 1 && src->dmCopies <= 99)
        dm.dmCopies = src->dmCopies;
    if ((f & DM_DEFAULTSOURCE) && holds(src, src->dmDefaultSource)) dm.dmDefaultSource = src->dmDefaultSource;
    // Traced: DMRES_LOW (-2) goes through MapPrintQuality and stores 300, DMRES_MEDIUM stores 600,
    // 1200 stores 600, and a positive value such as 360 is stored as given.
    if ((f & DM_PRINTQUALITY) && holds(src, src->dmPrintQuality)) {
        SHORT q = src->dmPrintQuality;
        if (q == DMRES_HIGH) {
            dm.dmPrintQuality = 600;
            dst->dmPrintMode = 4;
        } else if (q >= DMRES_MEDIUM && q <= DMRES_DRAFT) {
            dm.dmPrintQuality = MapPrintQuality(&dm, q);
        } else if (q == 1200) {
            dm.dmPrintQuality = 600;
            // The flag carries print mode 4 past the copy of the source's print mode at the end,
            // which would otherwise overwrite it.
            markMode4 = true;
        } else {
            dm.dmPrintQuality = q;
        }
    }
    if ((f & DM_COLOR) && holds(src, src->dmColor)) dm.dmColor = src->dmColor;
    if ((f & DM_COLLATE) && holds(src, src->dmCollate)) dm.dmCollate = src->dmCollate;
    if ((f & DM_DUPLEX) && holds(src, src->dmDuplex)) dm.dmDuplex = src->dmDuplex;

    // When this returns FALSE the public fields above are already merged; only the private part is
    // skipped.
    if (!hasValidPrivatePart(src)) return FALSE;
    const auto* s = reinterpret_cast<const DriverDevmode*>(src);
    dst->dmInterface266 = s->dmInterface266;
    dst->dmReverseOrder = s->dmReverseOrder;
    dst->dmContrast = s->dmContrast;
    dst->dmHalftoneMode = s->dmHalftoneMode;
    dst->dmBrightness = s->dmBrightness;
    dst->dmInterface275 = s->dmInterface275;
    dst->dmInterface276 = s->dmInterface276;
    dst->dmColorMatching = s->dmColorMatching;
    dst->dmCustomWidth = s->dmCustomWidth;
    dst->dmCustomHeight = s->dmCustomHeight;
    dst->dmCustomUnit = s->dmCustomUnit;
    dst->dmCustomDisplayUnit = s->dmCustomDisplayUnit;
    dst->dmPageParam = s->dmPageParam;
    dst->dmInterface337 = s->dmInterface337;
    dst->dmDuplexSheet = s->dmDuplexSheet;
    dst->dmPageContent = s->dmPageContent;
    dst->dmSpoolType = s->dmSpoolType;
    dst->dmPrintMode = markMode4 ? 4 : s->dmPrintMode;
    // An application's record is outside input: keep what the driver can print.
    sanitizeDevmode(dst);
    return TRUE;
}
