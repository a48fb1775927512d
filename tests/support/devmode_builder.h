// Builds DriverDevmode records for driver tests: the driver interface's
// defaults (Letter, portrait, 600 dpi, print mode 2, automatic halftoning)
// with the page geometry at the record's resolution, and setters for the
// fields a case changes.
#pragma once

#include <cstring>

#include "formats/devmode.h"

// Holds one DriverDevmode by value; each setter changes it and returns the builder so calls chain,
// and dm() and pdm() hand out references into it that are valid only while the builder lives.
class DevmodeBuilder {
public:
    DevmodeBuilder() {
        // Zeroing first leaves every field a case does not set at zero, including the name
        // buffer's tail after the copied name.
        std::memset(&dm_, 0, sizeof(dm_));
        const char16_t name[] = u"K3820";
        // sizeof(name) counts the terminating u'\0', so six char16_t, twelve bytes, are copied.
        std::memcpy(dm_.dm.dmDeviceName, name, sizeof(name));
        dm_.dm.dmSpecVersion = DM_SPECVERSION;
        dm_.dm.dmSize = kDevmodePublicSize;
        dm_.dm.dmDriverExtra = kDevmodeDriverExtra;
        dm_.dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR |
                          DM_DUPLEX | DM_COLLATE | DM_MEDIATYPE;
        dm_.dm.dmOrientation = DMORIENT_PORTRAIT;
        // 1 is DMPAPER_LETTER, matching the Letter geometry written below.
        dm_.dm.dmPaperSize = 1;
        dm_.dm.dmCopies = 1;
        dm_.dm.dmDefaultSource = 7;
        dm_.dm.dmPrintQuality = 600;
        dm_.dm.dmColor = DMCOLOR_COLOR;
        dm_.dm.dmDuplex = DMDUP_SIMPLEX;
        dm_.dm.dmMediaType = 1;
        dm_.dmSignature = dm_.dmSignature2 = dm_.dmSignature3 = kDevmodeSignature;
        std::strcpy(dm_.dmDriverNameA, "K3820");
        dm_.dmPrivateLayout = kDevmodePrivateLayout;
        dm_.dmPrintMode = 2;
        dm_.dmColorMatching = 1;
        dm_.dmHalftoneMode = 1;
        dm_.dmSpoolType = SPOOLTYPE_RAW;
        dm_.dmPageContent = PC_UNCLASSIFIED;
        geometry(600);
    }
    // Letter at dpi: 8.5 x 11 inches, 1/4 inch side margins, 1/6 inch top.
    DevmodeBuilder& geometry(LONG dpi) {
        LONG* g = dm_.dmPageGeometry;
        // At 600 dpi: physical 5100 x 6600, printable 4800 x 6300, left 150, top 100, landscape
        // bottom 200. Integer division truncates, so at 100 dpi the top offset is 16.
        g[PG_PHYSICAL_WIDTH] = dpi * 17 / 2;
        g[PG_PHYSICAL_HEIGHT] = dpi * 11;
        g[PG_PRINTABLE_WIDTH] = dpi * 8;
        g[PG_PRINTABLE_HEIGHT] = dpi * 21 / 2;
        g[PG_LEFT_OFFSET] = dpi / 4;
        g[PG_TOP_OFFSET] = dpi / 6;
        g[PG_LANDSCAPE_BOTTOM] = dpi / 3;
        g[PG_EXTRA_LEFT] = 0;
        g[PG_ENVELOPE] = 0;
        return *this;
    }
    DevmodeBuilder& landscape() {
        dm_.dm.dmOrientation = DMORIENT_LANDSCAPE;
        LONG* g = dm_.dmPageGeometry;
        // Only the sizes are swapped, not the offsets. Call this after geometry(), because
        // geometry() rewrites portrait order while the orientation stays landscape.
        std::swap(g[PG_PHYSICAL_WIDTH], g[PG_PHYSICAL_HEIGHT]);
        std::swap(g[PG_PRINTABLE_WIDTH], g[PG_PRINTABLE_HEIGHT]);
        return *this;
    }
    // Quality and print mode are set together so a case cannot change one and leave the default of
    // the other.
    DevmodeBuilder& quality(SHORT q, BYTE printMode) {
        dm_.dm.dmPrintQuality = q;
        dm_.dmPrintMode = printMode;
        return *this;
    }
    DevmodeBuilder& halftone(BYTE mode) {
        dm_.dmHalftoneMode = mode;
        return *this;
    }
    DevmodeBuilder& spool(BYTE type) {
        dm_.dmSpoolType = type;
        return *this;
    }
    DriverDevmode& dm() { return dm_; }
    DEVMODEW* pdm() { return &dm_.dm; }

private:
    DriverDevmode dm_;
};
