// Document events: what the graphics system hands to a printer driver's
// interface library (its DrvDocumentEvent export) around every printer DC
// and document, in the platform's order:
//   CreateDCW:  CREATEDCPRE, (driver: DrvEnablePDEV, DrvCompletePDEV,
//               DrvEnableSurface), CREATEDCPOST
//   ResetDCW:   RESETDCPRE, (new device state, DrvResetPDEV, old one
//               disabled, new one completed and given its surface),
//               RESETDCPOST
//   StartDocW:  STARTDOC, (DrvQuerySpoolType, the spooler's job,
//               DrvStartDoc), STARTDOCPOST
//   StartPage:  STARTPAGE, (DrvStartPage)
//   EndPage:    ENDPAGE, (bands or DrvSendPage)
//   EndDoc:     ENDDOC, (DrvEndDoc), ENDDOCPOST
//   AbortDoc:   ABORTDOC, (DrvEndDoc with ED_ABORTDOC)
//   ExtEscape:  ESCAPE, (DrvEscape)
//   DeleteDC:   DELETEDC, (DrvDisableSurface, DrvDisablePDEV)
#pragma once

#include "platform/base/wintypes.h"
#include "platform/engine/ddi.h"
#include "platform/gdi/gdi.h"

constexpr int DOCUMENTEVENT_CREATEDCPRE = 1;
constexpr int DOCUMENTEVENT_CREATEDCPOST = 2;
constexpr int DOCUMENTEVENT_RESETDCPRE = 3;
constexpr int DOCUMENTEVENT_RESETDCPOST = 4;
constexpr int DOCUMENTEVENT_STARTDOC = 5;
constexpr int DOCUMENTEVENT_STARTPAGE = 6;
constexpr int DOCUMENTEVENT_ENDPAGE = 7;
constexpr int DOCUMENTEVENT_ENDDOC = 8;
constexpr int DOCUMENTEVENT_ABORTDOC = 9;
constexpr int DOCUMENTEVENT_DELETEDC = 10;
constexpr int DOCUMENTEVENT_ESCAPE = 11;
constexpr int DOCUMENTEVENT_ENDDOCPOST = 12;
constexpr int DOCUMENTEVENT_STARTDOCPOST = 13;

constexpr int DOCUMENTEVENT_SUCCESS = 1;
constexpr int DOCUMENTEVENT_UNSUPPORTED = 0;
constexpr int DOCUMENTEVENT_FAILURE = -1;

// Input of CREATEDCPRE (pvIn points to it; cbIn its size). The output
// (pvOut, cbOut = sizeof(DEVMODEW*)) is a DEVMODEW* the library may set to
// a devmode of its own, which the DC then uses; that devmode stays the
// library's and is handed back at CREATEDCPOST.
struct DOCEVENT_CREATEDCPRE {
    LPWSTR pszDriver;
    LPWSTR pszDevice;
    DEVMODEW* pdm;  // the application's devmode, may be null
    BOOL bIC;
};
// RESETDCPRE: pvIn points to a DEVMODEW* (the devmode given to ResetDC);
// pvOut as for CREATEDCPRE.
// CREATEDCPOST, RESETDCPOST: pvIn points to the DEVMODEW* the PRE event set
// (cbIn = sizeof(DEVMODEW*)); absent (pvIn null, cbIn 0) when it set none.
// STARTDOC: pvIn points to a DOCINFOW* (cbIn = sizeof(DOCINFOW*)).
// ESCAPE: pvIn points to a DOCEVENT_ESCAPE.
struct DOCEVENT_ESCAPE {
    int iEscape;
    int cjInput;
    const void* pvInData;
};
// Every other event: no input, no output.

using PFN_DrvDocumentEvent = int (*)(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                     PVOID pvOut);
