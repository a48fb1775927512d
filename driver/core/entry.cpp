/*
 * Publishes the driver's hooks to the engine. DrvEnableDriver checks the engine version and the
 * size of the caller's record, then points that record at the static table of index and function
 * pairs. Most indexes map to stub entry points, while PDEV, surface, dithering, banding and
 * spool-type calls map to their handlers directly.
 */
#include "driver/core/hooks.h"
#include "platform/engine/ddi.h"

namespace {
template <typename F>
PFN hook(F f) {
    return reinterpret_cast<PFN>(f);
}
}  // namespace

// The table is static, so the pointer handed out in DrvEnableDriver stays valid for as long as the
// driver is loaded.
const DRVFN kHookTable[kHookCount] = {
    {INDEX_DrvEnablePDEV, hook(&DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, hook(&DrvResetPDEVStub)},
    {INDEX_DrvCompletePDEV, hook(&DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, hook(&DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, hook(&DrvEnableSurface)},
    {INDEX_DrvDisableSurface, hook(&DrvDisableSurface)},
    {INDEX_DrvBitBlt, hook(&DrvBitBltStub)},
    {INDEX_DrvStretchBlt, hook(&DrvStretchBltStub)},
    {INDEX_DrvCopyBits, hook(&DrvCopyBitsStub)},
    {INDEX_DrvTextOut, hook(&DrvTextOutStub)},
    {INDEX_DrvSendPage, hook(&DrvSendPageStub)},
    {INDEX_DrvStrokePath, hook(&DrvStrokePathStub)},
    {INDEX_DrvFillPath, hook(&DrvFillPathStub)},
    {INDEX_DrvStrokeAndFillPath, hook(&DrvStrokeAndFillPathStub)},
    {INDEX_DrvRealizeBrush, hook(&DrvRealizeBrushStub)},
    {INDEX_DrvStartPage, hook(&DrvStartPageStub)},
    {INDEX_DrvStartDoc, hook(&DrvStartDocStub)},
    {INDEX_DrvEscape, hook(&DrvEscapeStub)},
    {INDEX_DrvEndDoc, hook(&DrvEndDocStub)},
    {INDEX_DrvDitherColor, hook(&DrvDitherColor)},
    {INDEX_DrvStartBanding, hook(&DrvStartBanding)},
    {INDEX_DrvNextBand, hook(&DrvNextBand)},
    {INDEX_DrvQuerySpoolType, hook(&DrvQuerySpoolType)},
};

BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    // The record is 12 bytes on the original 32-bit platform; here it holds
    // a 64-bit table pointer, so the whole record must fit.
    if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < sizeof(DRVENABLEDATA) || pded == nullptr) {
        EngSetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    // On failure the record is left untouched and the last error is set.
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = kHookCount;
    pded->pdrvfn = const_cast<DRVFN*>(kHookTable);
    return TRUE;
}

BOOL DrvDisableDriver() { return TRUE; }

// Every draw escape reports 1 without drawing.
ULONG DrvDrawEscape(SURFOBJ*, ULONG, CLIPOBJ*, RECTL*, ULONG, PVOID) { return 1; }
