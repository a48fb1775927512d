// A small recording printer driver for the graphics system's tests, loaded
// by name like a real one ("K3TESTDRV.DLL"). It logs every hook and
// document event it receives. On its direct road it hands each drawing to
// the engine aimed at a band bitmap and copies every finished band into a
// page picture the test reads back; on its recording road (a device
// surface without pixels) the hooks only log.
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/engine/draw.h"
#include "platform/engine/hooks.h"
#include "platform/engine/palette.h"
#include "platform/engine/printer.h"
#include "platform/engine/surface.h"
#include "platform/gdi/docevent.h"
#include "tests/platform/gdi/test_driver.h"

namespace {

// Read by every hook; replaced whole by TestDriverConfigure, so a test configures the driver
// before the DC that should see the settings is created.
TestDriverConfig g_config;
// Appended to by log() and never trimmed; only TestDriverReset empties it, so TestDriverConfigure
// keeps earlier lines.
std::string g_log;
// Page picture of the direct road: sized and whitened by EnableSurface, whitened again by
// StartPage, written by flushBand and handed out by TestDriverPage. It stays empty on the
// recording road.
std::vector<BYTE> g_page;
LONG g_pageStride = 0;
// Devmode handed back from the pre-create and pre-reset events; its address leaves the driver
// through pvOut, so it has static storage rather than living on the stack.
DEVMODEW g_uiDevmode;

void log(const std::string& s) { g_log += s + "\n"; }

// State of one PDEV: created by EnablePDEV, handed to the engine as the DHPDEV, found again
// through a surface's dhpdev and deleted by DisablePDEV.
struct Pdev {
    ULONG magic = 0x54445256;
    int id = 0;
    HDEV hdev = 0;
    HSURF device = 0;
    HSURF band = 0;
    SURFOBJ* bandSo = nullptr;
    // Owns the band's pixels; the band bitmap is created over this buffer's data pointer, so it
    // must not be reassigned while the band exists.
    std::vector<BYTE> bandBits;
    LONG bandW = 0, bandH = 0, bandStride = 0;
    // Page position of the band's top-left pixel; NextBand sets {-1, -1} once no band is left.
    POINTL origin{0, 0};
    HPALETTE palette = 0;
};
// PDEV ids count from 1 and restart at each TestDriverConfigure, so the logs of one run name PDEVs
// 1, 2 and so on.
int g_nextPdev = 1;

// A null surface gives a null PDEV, which StartPage and SendPage check for.
Pdev* pdevOf(SURFOBJ* pso) { return pso ? static_cast<Pdev*>(pso->dhpdev) : nullptr; }
// Any bpp value other than 1 is taken as 24.
int bppOf() { return g_config.bpp == 1 ? 1 : 24; }
LONG rowBytes(LONG w) { return bitmapRowBytes(bppOf() == 1 ? BMF_1BPP : BMF_24BPP, w); }

// Formats a clip as "complexity:left,top,right,bottom", or "none" when there is no clip object.
std::string clipText(CLIPOBJ* pco) {
    if (!pco) return "none";
    return std::to_string(pco->iDComplexity) + ":" + std::to_string(pco->rclBounds.left) + "," +
           std::to_string(pco->rclBounds.top) + "," + std::to_string(pco->rclBounds.right) + "," +
           std::to_string(pco->rclBounds.bottom);
}

// Copies the band into the page picture at the band's origin.
void flushBand(Pdev* p) {
    // The recording road has no band, so nothing is copied.
    if (!p->bandSo) return;
    const int bpp = bppOf();
    for (LONG y = 0; y < p->bandH; ++y) {
        // Band pixels outside the page are skipped. Example: page height 90 with 40-row bands puts
        // the third band at y 80, so only its rows 0 to 9 land on the page.
        LONG py = p->origin.y + y;
        if (py < 0 || py >= g_config.pageHeight) continue;
        for (LONG x = 0; x < p->bandW; ++x) {
            LONG px = p->origin.x + x;
            if (px < 0 || px >= g_config.pageWidth) continue;
            const BYTE* src = p->bandBits.data() + static_cast<size_t>(y) * p->bandStride;
            BYTE* dst = g_page.data() + static_cast<size_t>(py) * g_pageStride;
            if (bpp == 1) {
                // 1-bit rows are packed most significant bit first, so each pixel's bit is set or
                // cleared at its own position rather than copied as a byte.
                bool bit = (src[x / 8] >> (7 - x % 8)) & 1;
                if (bit) dst[px / 8] |= static_cast<BYTE>(0x80 >> (px % 8));
                else dst[px / 8] &= static_cast<BYTE>(~(0x80 >> (px % 8)));
            } else {
                std::memcpy(dst + 3 * px, src + 3 * x, 3);
            }
        }
    }
    // Whitening the band after each copy makes the next band start blank.
    std::memset(p->bandBits.data(), 0xFF, p->bandBits.size());
}

bool recording() { return g_config.recordOnly != 0; }

// ---- Hooks --------------------------------------------------------------------
DHPDEV EnablePDEV(DEVMODEW* pdm, LPWSTR port, ULONG cPat, HSURF* pats, ULONG cjCaps, GDIINFO* gi, ULONG cjDev,
                  DEVINFO* di, HDEV hdev, LPWSTR device, HANDLE printer) {
    auto* p = new Pdev;
    p->id = g_nextPdev++;
    p->hdev = hdev;
    log("EnablePDEV " + std::to_string(p->id) + " copies=" + std::to_string(pdm ? pdm->dmCopies : -1) + " port=" +
        (port ? toUtf8(port) : std::string("-")) + " device=" + (device ? toUtf8(device) : std::string("-")) +
        " printer=" + (printer ? "yes" : "no") + " patterns=" + std::to_string(cPat));
    // No pattern surfaces are supplied; every slot is zeroed.
    for (ULONG i = 0; i < cPat; ++i) pats[i] = 0;
    GDIINFO g{};
    g.ulVersion = 0x40C;
    g.ulTechnology = DT_RASPRINTER;
    g.ulHorzRes = static_cast<ULONG>(g_config.pageWidth);
    g.ulVertRes = static_cast<ULONG>(g_config.pageHeight);
    g.cBitsPixel = static_cast<ULONG>(bppOf());
    g.cPlanes = 1;
    // Resolution is fixed at 300 dpi whatever the devmode asks for.
    g.ulLogPixelsX = g.ulLogPixelsY = 300;
    g.szlPhysSize = {g_config.pageWidth, g_config.pageHeight};
    // The copy is bounded by the caller's size, so a shorter GDIINFO buffer than this struct is
    // not overrun.
    std::memcpy(gi, &g, std::min<size_t>(cjCaps, sizeof g));
    DEVINFO d{};
    d.flGraphicsCaps = 0x2025FF;
    d.iDitherFormat = bppOf() == 1 ? BMF_1BPP : BMF_24BPP;
    // The 32 x 32 dither cell for 1-bit output matches DitherColor's 128 bytes: 32 rows of 4
    // bytes.
    d.cxDither = d.cyDither = bppOf() == 1 ? 32 : 0;
    ULONG mono[2] = {0x000000, 0xFFFFFF};
    // Two-entry black and white indexed palette for 1-bit, an RGB palette otherwise; DisablePDEV
    // deletes it.
    p->palette = bppOf() == 1 ? EngCreatePalette(PAL_INDEXED, 2, mono, 0, 0, 0) : EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    d.hpalDefault = p->palette;
    std::memcpy(di, &d, std::min<size_t>(cjDev, sizeof d));
    return p;
}

void CompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    auto* p = static_cast<Pdev*>(dhpdev);
    // EnableSurface associates its surfaces with p->hdev, so it must use the handle given here and
    // not the one EnablePDEV received.
    p->hdev = hdev;
    log("CompletePDEV " + std::to_string(p->id));
}

HSURF EnableSurface(DHPDEV dhpdev) {
    auto* p = static_cast<Pdev*>(dhpdev);
    log("EnableSurface " + std::to_string(p->id));
    const ULONG fmt = bppOf() == 1 ? BMF_1BPP : BMF_24BPP;
    // Recording road: a page-sized device surface without pixels; no band is made and bandSo stays
    // null, which the drawing hooks rely on to only log.
    if (recording()) {
        p->device = EngCreateDeviceSurface(nullptr, SIZEL{g_config.pageWidth, g_config.pageHeight}, fmt);
        EngAssociateSurface(p->device, p->hdev, 0x4EB);
        return p->device;
    }
    // Band shape: with bandSize 0 one band covers the page; otherwise portrait bands are
    // full-width strips of bandSize rows and landscape bands are full-height columns. Example: a
    // 120 x 90 page with bandSize 40 gives 120 x 40 bands upright and 40 x 90 bands landscape.
    bool bands = g_config.bandSize > 0;
    bool columns = bands && g_config.landscape;
    p->bandW = columns ? g_config.bandSize : g_config.pageWidth;
    p->bandH = bands && !columns ? g_config.bandSize : g_config.pageHeight;
    p->bandStride = rowBytes(p->bandW);
    p->bandBits.assign(static_cast<size_t>(p->bandStride) * p->bandH, 0xFF);
    p->band = EngCreateBitmap(SIZEL{p->bandW, p->bandH}, p->bandStride, fmt, BMF_TOPDOWN, p->bandBits.data());
    EngAssociateSurface(p->band, p->hdev, 0);
    // The band stays locked so the drawing hooks can hand bandSo to the engine; DisableSurface
    // unlocks it.
    p->bandSo = EngLockSurface(p->band);
    // The device surface is band-sized, not page-sized, and is marked as banding only when bands
    // were asked for.
    p->device = EngCreateDeviceSurface(nullptr, SIZEL{p->bandW, p->bandH}, fmt);
    if (bands) EngMarkBandingSurface(p->device);
    EngAssociateSurface(p->device, p->hdev, 0x4EB);
    // The page picture is rebuilt and whitened at each EnableSurface.
    g_pageStride = rowBytes(g_config.pageWidth);
    g_page.assign(static_cast<size_t>(g_pageStride) * g_config.pageHeight, 0xFF);
    return p->device;
}

void DisableSurface(DHPDEV dhpdev) {
    auto* p = static_cast<Pdev*>(dhpdev);
    log("DisableSurface " + std::to_string(p->id));
    // Unlock before delete; fields are zeroed afterwards, so a second call finds nothing to free.
    if (p->bandSo) EngUnlockSurface(p->bandSo);
    if (p->band) EngDeleteSurface(p->band);
    if (p->device) EngDeleteSurface(p->device);
    p->bandSo = nullptr;
    p->band = p->device = 0;
}

// Frees only the palette and the PDEV; surfaces are left to DisableSurface.
void DisablePDEV(DHPDEV dhpdev) {
    auto* p = static_cast<Pdev*>(dhpdev);
    log("DisablePDEV " + std::to_string(p->id));
    EngDeletePalette(p->palette);
    delete p;
}

// Only logs the pair of ids; no state moves from the old PDEV to the new one.
BOOL ResetPDEV(DHPDEV oldP, DHPDEV newP) {
    log("ResetPDEV " + std::to_string(static_cast<Pdev*>(oldP)->id) + "->" + std::to_string(static_cast<Pdev*>(newP)->id));
    return TRUE;
}

BOOL QuerySpoolType(DHPDEV, LPWSTR type) {
    log("QuerySpoolType");
    if (g_config.spoolTypeQemf) {
        const char16_t name[] = u"QEMF";
        // sizeof name includes the terminator, so five 16-bit characters are written.
        std::memcpy(type, name, sizeof name);
        return TRUE;
    }
    return FALSE;
}

BOOL StartDoc(SURFOBJ*, LPWSTR name, DWORD job) {
    log("StartDoc " + (name ? toUtf8(name) : std::string("-")) + " job=" + std::to_string(job));
    return TRUE;
}

BOOL EndDoc(SURFOBJ* pso, FLONG fl) {
    // Records the abort state the engine reports for the surface at document end.
    log("EndDoc " + std::to_string(fl) + " abort=" + std::to_string(EngCheckAbort(pso)));
    return TRUE;
}

BOOL StartPage(SURFOBJ* pso) {
    log("StartPage");
    Pdev* p = pdevOf(pso);
    // Direct road only: band and page are both whitened at each page start.
    if (p && p->bandSo) {
        std::memset(p->bandBits.data(), 0xFF, p->bandBits.size());
        std::fill(g_page.begin(), g_page.end(), 0xFF);
    }
    return TRUE;
}

BOOL SendPage(SURFOBJ* pso) {
    log("SendPage");
    Pdev* p = pdevOf(pso);
    if (p) {
        // The band is copied at the page's top-left.
        p->origin = {0, 0};
        flushBand(p);
    }
    return TRUE;
}

BOOL StartBanding(SURFOBJ* pso, POINTL* org) {
    Pdev* p = pdevOf(pso);
    // First band: portrait starts at the top, landscape at the rightmost column. Example: width
    // 120 with 40-wide columns starts at x 80.
    p->origin = g_config.landscape ? POINTL{g_config.pageWidth - p->bandW, 0} : POINTL{0, 0};
    *org = p->origin;
    log("StartBanding " + std::to_string(org->x) + "," + std::to_string(org->y));
    return TRUE;
}

BOOL NextBand(SURFOBJ* pso, POINTL* org) {
    Pdev* p = pdevOf(pso);
    // The finished band is copied into the page before the origin moves.
    flushBand(p);
    if (g_config.landscape) {
        // Columns from the right edge to the left; the last band sits at 0.
        if (p->origin.x == 0) p->origin = {-1, -1};
        else p->origin.x = std::max<LONG>(0, p->origin.x - p->bandW);
    } else {
        // Example: height 90 with 40-row bands gives origins 0, 40 and 80; 120 is past the page,
        // so the next call reports {-1, -1}. Landscape width 120 gives 80, 40, 0, then {-1, -1};
        // width 100 gives 60, 20 and a clamped 0.
        p->origin.y += p->bandH;
        if (p->origin.y >= g_config.pageHeight) p->origin = {-1, -1};
    }
    *org = p->origin;
    log("NextBand " + std::to_string(org->x) + "," + std::to_string(org->y));
    return TRUE;
}

ULONG Escape(SURFOBJ*, ULONG iEsc, ULONG cjIn, PVOID, ULONG cjOut, PVOID pvOut) {
    log("Escape " + std::to_string(iEsc) + " in=" + std::to_string(cjIn) + " out=" + std::to_string(cjOut));
    // The return encodes the escape number, e.g. 0x7001 returns 0x7101; four 0x5A bytes go out
    // when there is room.
    if (pvOut && cjOut >= 4) std::memset(pvOut, 0x5A, 4);
    return 0x100 + iEsc;
}

BOOL BitBlt(SURFOBJ* pso, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* xlo, RECTL* r, POINTL* sp, POINTL* mp,
            BRUSHOBJ* pbo, POINTL* bo, ROP4 rop4) {
    log("BitBlt rop=" + std::to_string(rop4) + " clip=" + clipText(pco) + " src=" + (src ? std::to_string(src->iBitmapFormat) : "-") +
        " brush=" + (pbo ? std::to_string(pbo->iSolidColor) : "-"));
    Pdev* p = pdevOf(pso);
    if (recording()) {
        // Asking for the realization of a patterned brush makes the engine call RealizeBrush, so a
        // hatch shows up in the log even though nothing is drawn.
        if (pbo && pbo->iSolidColor == BRUSH_NOT_SOLID) BRUSHOBJ_pvGetRbrush(pbo);
        return TRUE;
    }
    // Direct road: the drawing is aimed at the band bitmap instead of the pixel-less device
    // surface.
    return EngBitBlt(p->bandSo, src, mask, pco, xlo, r, sp, mp, pbo, bo, rop4);
}

BOOL StretchBlt(SURFOBJ* pso, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* xlo, COLORADJUSTMENT* ca,
                POINTL* ht, RECTL* d, RECTL* s, POINTL* mp, ULONG mode) {
    log("StretchBlt mode=" + std::to_string(mode) + " clip=" + clipText(pco));
    if (recording()) return TRUE;
    return EngStretchBlt(pdevOf(pso)->bandSo, src, mask, pco, xlo, ca, ht, d, s, mp, mode);
}

BOOL CopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* xlo, RECTL* r, POINTL* sp) {
    log(std::string("CopyBits from ") + (src && src->iType == STYPE_DEVICE ? "device" : "bitmap"));
    // Reading the device surface back gives white, as the real driver does.
    if (src && src->iType == STYPE_DEVICE) return EngEraseSurface(dst, r, 0xFFFFFF);
    if (recording()) return TRUE;
    // When writing, dst is the device surface, so its PDEV gives the band to draw into.
    return EngCopyBits(pdevOf(dst)->bandSo, src, pco, xlo, r, sp);
}

BOOL StrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* xo, BRUSHOBJ* pbo, POINTL* bo, LINEATTRS* la, MIX mix) {
    log("StrokePath mix=" + std::to_string(mix) + " clip=" + clipText(pco) + " la=" + std::to_string(la ? la->fl : 99));
    if (recording()) return TRUE;
    return EngStrokePath(pdevOf(pso)->bandSo, ppo, pco, xo, pbo, bo, la, mix);
}

BOOL FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* bo, MIX mix, FLONG fl) {
    log("FillPath mix=" + std::to_string(mix) + " mode=" + std::to_string(fl) + " clip=" + clipText(pco) +
        " brush=" + (pbo ? std::to_string(pbo->iSolidColor) : "-"));
    if (recording()) {
        if (pbo && pbo->iSolidColor == BRUSH_NOT_SOLID) BRUSHOBJ_pvGetRbrush(pbo);
        return TRUE;
    }
    return EngFillPath(pdevOf(pso)->bandSo, ppo, pco, pbo, bo, mix, fl);
}

BOOL StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* xo, BRUSHOBJ* stroke, LINEATTRS* la,
                       BRUSHOBJ* fill, POINTL* bo, MIX mix, FLONG fl) {
    log("StrokeAndFillPath mix=" + std::to_string(mix) + " clip=" + clipText(pco));
    if (recording()) return TRUE;
    return EngStrokeAndFillPath(pdevOf(pso)->bandSo, ppo, pco, xo, stroke, la, fill, bo, mix, fl);
}

BOOL TextOut(SURFOBJ* pso, STROBJ* str, FONTOBJ* fo, CLIPOBJ* pco, RECTL* extra, RECTL* opaque, BRUSHOBJ* fore,
             BRUSHOBJ* back, POINTL* org, MIX mix) {
    // The logged text is pwszOrg taken for cGlyphs characters.
    log("TextOut glyphs=" + std::to_string(str ? str->cGlyphs : 0) + " text=" +
        (str && str->pwszOrg ? toUtf8(std::u16string(str->pwszOrg, str->cGlyphs)) : std::string()) + " mix=" + std::to_string(mix));
    if (recording()) return TRUE;
    return EngTextOut(pdevOf(pso)->bandSo, str, fo, pco, extra, opaque, fore, back, org, mix);
}

BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ* xlo, ULONG iHatch) {
    std::string s = "RealizeBrush hatch=" + std::to_string(iHatch) + " target=" + (target ? "yes" : "no") +
                    " pattern=" + (pattern ? std::to_string(pattern->sizlBitmap.cx) + "x" + std::to_string(pattern->sizlBitmap.cy) : "-");
    // Logs the brush's colours as the device indices that pattern indices 1 and 0 translate to.
    if (xlo && pattern) s += " fg=" + std::to_string(XLATEOBJ_iXlate(xlo, 1)) + " bg=" + std::to_string(XLATEOBJ_iXlate(xlo, 0));
    log(s);
    // A 4-byte realization whose contents are never written; the hook succeeds only if it was
    // allocated.
    void* p = BRUSHOBJ_pvAllocRbrush(pbo, 4);
    return p != nullptr;
}

ULONG DitherColor(DHPDEV, ULONG, ULONG rgb, ULONG* pul) {
    log("DitherColor " + std::to_string(rgb));
    // 2 leaves the dither to the engine.
    if (!g_config.driverDither) return 2;
    // Vertical stripes: every other column ink.
    BYTE* b = reinterpret_cast<BYTE*>(pul);
    // 0x55 sets every other bit of each byte, so the 128 bytes (32 rows of 4) give ink in
    // alternate columns.
    for (int i = 0; i < 128; ++i) b[i] = 0x55;
    return 1;
}

// DDI index to hook table; DrvEnableDriver hands the engine a pointer to it, so it has static
// storage.
DRVFN g_hooks[] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(&EnablePDEV)},
    {INDEX_DrvResetPDEV, reinterpret_cast<PFN>(&ResetPDEV)},
    {INDEX_DrvCompletePDEV, reinterpret_cast<PFN>(&CompletePDEV)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(&DisablePDEV)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(&EnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(&DisableSurface)},
    {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&BitBlt)},
    {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(&StretchBlt)},
    {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&CopyBits)},
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(&TextOut)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&SendPage)},
    {INDEX_DrvStrokePath, reinterpret_cast<PFN>(&StrokePath)},
    {INDEX_DrvFillPath, reinterpret_cast<PFN>(&FillPath)},
    {INDEX_DrvStrokeAndFillPath, reinterpret_cast<PFN>(&StrokeAndFillPath)},
    {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&RealizeBrush)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&StartPage)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&StartDoc)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(&Escape)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&EndDoc)},
    {INDEX_DrvDitherColor, reinterpret_cast<PFN>(&DitherColor)},
    {INDEX_DrvStartBanding, reinterpret_cast<PFN>(&StartBanding)},
    {INDEX_DrvNextBand, reinterpret_cast<PFN>(&NextBand)},
    {INDEX_DrvQuerySpoolType, reinterpret_cast<PFN>(&QuerySpoolType)},
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL DrvEnableDriver(ULONG version, ULONG cj, DRVENABLEDATA* ded) {
    // Logged before the size check, so refused calls appear in the log too.
    log("EnableDriver " + std::to_string(version));
    if (cj < sizeof(DRVENABLEDATA) || !ded) return FALSE;
    ded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    // The count follows the table's size, so a hook added to g_hooks is reported without other
    // changes.
    ded->c = sizeof g_hooks / sizeof g_hooks[0];
    ded->pdrvfn = g_hooks;
    return TRUE;
}

__attribute__((visibility("default"))) int DrvDocumentEvent(HANDLE, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG,
                                                            PVOID pvOut) {
    log("Event " + std::to_string(iEsc));
    switch (iEsc) {
    case DOCUMENTEVENT_CREATEDCPRE:
    case DOCUMENTEVENT_RESETDCPRE: {
        const DEVMODEW* given = nullptr;
        // Pre-create passes a struct holding the devmode pointer; pre-reset passes a pointer to
        // the devmode pointer.
        if (iEsc == DOCUMENTEVENT_CREATEDCPRE) given = static_cast<DOCEVENT_CREATEDCPRE*>(pvIn)->pdm;
        else given = *static_cast<DEVMODEW**>(pvIn);
        // A null devmode becomes an all-zero one before the fields below are set.
        g_uiDevmode = given ? *given : DEVMODEW{};
        g_uiDevmode.dmSize = sizeof(DEVMODEW);
        g_uiDevmode.dmDriverExtra = 0;
        // Adding 100 to the copies marks the substitution: a DC asked for 1 copy shows copies=101
        // in the EnablePDEV log line.
        g_uiDevmode.dmCopies = static_cast<SHORT>(g_uiDevmode.dmCopies + 100);
        *static_cast<DEVMODEW**>(pvOut) = &g_uiDevmode;
        return DOCUMENTEVENT_SUCCESS;
    }
    case DOCUMENTEVENT_CREATEDCPOST:
    case DOCUMENTEVENT_RESETDCPOST:
        // Logs whether the devmode pointer the post event carries is g_uiDevmode.
        log(std::string("Post devmode ") + (cbIn && pvIn && *static_cast<DEVMODEW**>(pvIn) == &g_uiDevmode ? "ours" : "none"));
        return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_STARTDOC: {
        // pvIn points at the DOCINFOW pointer, not at the DOCINFOW.
        const DOCINFOW* di = *static_cast<const DOCINFOW* const*>(pvIn);
        log("StartDoc event " + (di && di->lpszDocName ? toUtf8(di->lpszDocName) : std::string("-")));
        // The interface library's escapes precede the spool type question.
        BYTE flag = 1;
        // This escape reaches the Escape hook with one byte in, so it is logged before StartDoc's
        // QuerySpoolType.
        ExtEscape(hdc, 0x7001, 1, reinterpret_cast<LPCSTR>(&flag), 0, nullptr);
        return DOCUMENTEVENT_SUCCESS;
    }
    case DOCUMENTEVENT_ENDDOC:
        ExtEscape(hdc, 0x7002, 0, nullptr, 0, nullptr);
        return DOCUMENTEVENT_SUCCESS;
    // Any other event is answered as unsupported.
    default: return DOCUMENTEVENT_UNSUPPORTED;
    }
}

__attribute__((visibility("default"))) void TestDriverConfigure(const TestDriverConfig* c) {
    g_config = *c;
    // Leaves the log and the page untouched.
    g_nextPdev = 1;
}
// The pointer stays valid only until the log next grows or is cleared.
__attribute__((visibility("default"))) const char* TestDriverLog() { return g_log.c_str(); }
// Clears only the log; configuration, PDEV ids and page are kept.
__attribute__((visibility("default"))) void TestDriverReset() {
    g_log.clear();
}
// The page as last flushed, with its stride; before any direct-road EnableSurface the stride is 0
// and the picture is empty.
__attribute__((visibility("default"))) const BYTE* TestDriverPage(LONG* stride) {
    *stride = g_pageStride;
    return g_page.data();
}
}
