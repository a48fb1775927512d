// The driver's entry point, its hook table and the hooks the engine calls
// through it. The routed hooks enter through the *Stub entries, which check
// the device state and pick the QEMF or the direct road.
#pragma once

#include "driver/core/pdev.h"
#include "platform/engine/hooks.h"

constexpr ULONG kHookCount = 23;
extern const DRVFN kHookTable[kHookCount];

// The engine serialises the calls made on one device state; the driver has
// no threads. Every hook but DrvEnableDriver, DrvEnablePDEV and
// DrvQuerySpoolType first checks the device state's signature (0x8888
// portrait, 0x8889 landscape): a hook given another fails (FALSE, or
// nothing for the void ones) with error 87 (ERROR_INVALID_PARAMETER), the
// two path fills without an error code. No exception leaves a hook: a
// fault inside counts as its failure.

// The module's exported entry point, found by name: fills pded with the
// driver version 0x20000 and the 23 hooks of kHookTable and answers TRUE;
// FALSE with ERROR_BAD_DRIVER_LEVEL for an engine below 0x20000 or a
// record smaller than DRVENABLEDATA.
extern "C" BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
// Not in the table: nothing to undo (TRUE); every drawing escape accepted (1).
BOOL DrvDisableDriver();
ULONG DrvDrawEscape(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn);

// The device state of one printer DC, made from the driver's settings
// record pdm (whose spool type picks the road of every later hook); fills
// the engine's GDIINFO and DEVINFO and clears the pattern surfaces. NULL
// (everything made released) when the settings' page or halftone mode
// cannot be printed (error 87) or memory, the driver's own image or a
// palette cannot be had.
DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                     HANDLE hDriver);
// Keeps the engine's device handle in the device state.
void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
// Frees the device state and everything it holds; once, after its surface.
void DrvDisablePDEV(DHPDEV dhpdev);
// Names the spool datatype of the device state's spool type in pwchType
// (the caller's buffer, room for the name): TRUE with its name ("QEMF", or
// "RAW" for a type without one or output to a file); FALSE for the
// system's own types (the engine spools as it would), and with error 87
// without a device state or buffer. The signature is not checked.
BOOL DrvQuerySpoolType(DHPDEV dhpdev, LPWSTR pwchType);
// The device surface of the page (with the band bitmap on the direct
// road); 0 when it cannot be made. DrvDisableSurface frees them.
HSURF DrvEnableSurface(DHPDEV dhpdev);
void DrvDisableSurface(DHPDEV dhpdev);
// Halftones an RGB colour for a brush: DCR_DRIVER with the pattern in pul;
// DCR_HALFTONE (the engine's own) for a bad device state or no pul.
ULONG DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
// The direct road's bands: DrvStartBanding gives the first band's origin
// in pptl, DrvNextBand prints the band drawn and gives the next one's, with
// pptl->x -1 after the last. FALSE when the job was aborted or a band
// could not be printed.
BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl);
BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl);

// The routing entries: each checks the device state of its surface (for
// the reset, both states; a running document cannot change roads) and
// calls the QEMF form (roads.h) when it records a QEMF spool stream, else
// the direct form, with the same arguments; each answers what that form
// answers (TRUE when done). The drawing hooks draw into the page the
// surface holds; the document hooks run StartDoc, StartPage, SendPage and
// EndDoc in that order. DrvStartDocStub also fails (error 63) when the
// direct job has been aborted; DrvTextOutStub fails with 87 without a
// surface, string or font. DrvEscapeStub answers the escape's result (0
// for an escape not supported).
BOOL DrvResetPDEVStub(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
BOOL DrvBitBltStub(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                   POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4);
BOOL DrvStretchBltStub(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                       ULONG iMode);
BOOL DrvCopyBitsStub(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                     POINTL* pptlSrc);
BOOL DrvTextOutStub(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                    BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, ULONG mix);
BOOL DrvSendPageStub(SURFOBJ* pso);
BOOL DrvStrokePathStub(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                       LINEATTRS* plineattrs, ULONG mix);
BOOL DrvFillPathStub(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix,
                     FLONG flOptions);
BOOL DrvStrokeAndFillPathStub(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                              LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mixFill,
                              FLONG flOptions);
BOOL DrvRealizeBrushStub(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                         ULONG iHatch);
BOOL DrvStartPageStub(SURFOBJ* pso);
BOOL DrvStartDocStub(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
ULONG DrvEscapeStub(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
BOOL DrvEndDocStub(SURFOBJ* pso, FLONG fl);
