// The user-mode graphics system: printer and memory DCs, documents and
// pages, escapes, drawing calls and the objects they use (pens, brushes,
// fonts, regions, DIB sections). A printer DC drives its rendering driver's
// hooks; coordinates are device pixels (the text mapping mode).
//
// The framework's window drawing (platform/framework/paint.h) has calls of
// the same names for window DCs. These are kept in namespace `gdi`, and the
// using-declarations at the end make them the global names; the records,
// handles and codes both call sets use are one (platform/base/gdirecords.h).
// A file that includes both headers calls a name the two share by its
// namespace (gdi::SelectObject, paint::SelectObject); every other name
// stays unqualified.
#pragma once

#include <string>

#include "platform/base/gdirecords.h"
#include "platform/base/wintypes.h"
#include "platform/engine/ddi.h"
#include "platform/engine/objects.h"  // hatch styles

struct DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
};

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

constexpr int SP_ERROR = -1;
constexpr int GDI_ERROR = -1;

// Region operations and answers.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int ERROR_REGION = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// Font enumeration.
constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD DEVICE_FONTTYPE_ENUM = 0x0002;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;
using FONTENUMPROCW = int (*)(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD fontType, LPARAM lParam);

namespace gdi {

// ---- DCs ----------------------------------------------------------------------
// A printer DC. pszDriver names the rendering driver module or is null or
// "WINSPOOL" (the printer's own driver); pszDevice is the printer; pszPort
// the output port. The devmode is the application's (may be null). 0 on
// failure with the last error set.
HDC CreateDCW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
// A memory DC drawing into the DIB section selected into it.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// A new device state for the DC from the devmode (between pages only).
HDC ResetDCW(HDC hdc, const DEVMODEW* pdm);
int GetDeviceCaps(HDC hdc, int index);

// ---- Documents ------------------------------------------------------------------
int StartDocW(HDC hdc, const DOCINFOW* pdi);  // the job id, or SP_ERROR
int StartPage(HDC hdc);
int EndPage(HDC hdc);
// SP_ERROR when the driver or the spooler could not end the job; a job
// the driver could not end is cancelled rather than printed cut short.
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
// The driver's escape with the caller's sizes (the support query, 8, is
// the driver's to answer too).
int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);
int EnumFontFamiliesW(HDC hdc, LPCWSTR family, FONTENUMPROCW proc, LPARAM lParam);
// The same by a logical font (its face name, empty for every family).
int EnumFontFamiliesExW(HDC hdc, const LOGFONTW* lf, FONTENUMPROCW proc, LPARAM lParam, DWORD flags);

// ---- Objects --------------------------------------------------------------------
HPEN CreatePen(int style, int width, COLORREF colour);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* plb, DWORD cStyle, const DWORD* pstyle);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
// A packed DIB: BITMAPINFOHEADER, colour table, bits.
HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage);
HFONT CreateFontIndirectW(const LOGFONTW* plf);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
// A DIB section (pixel memory owned by the graphics system).
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD offset);
HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);
// The number of graphics objects made and not yet deleted, stock objects
// not counted (for leak checks).
size_t gdiObjectCount();

// ---- State ----------------------------------------------------------------------
COLORREF SetTextColor(HDC hdc, COLORREF c);
COLORREF SetBkColor(HDC hdc, COLORREF c);
int SetBkMode(HDC hdc, int mode);
int SetROP2(HDC hdc, int rop2);
int SetPolyFillMode(HDC hdc, int mode);
int SetStretchBltMode(HDC hdc, int mode);
// Handed to the driver with every stretched bitmap.
BOOL SetColorAdjustment(HDC hdc, const COLORADJUSTMENT* ca);
UINT SetTextAlign(HDC hdc, UINT align);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL SetMiterLimit(HDC hdc, float limit, float* old);
int SelectClipRgn(HDC hdc, HRGN rgn);  // null: no clipping
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm);
// The size of a text in the DC's font: cx the length of its advances along
// the baseline (as ExtTextOutW places the glyphs), cy the font's height.
// Any DC measures, a memory DC too.
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR str, int count, SIZE* size);

// ---- Drawing --------------------------------------------------------------------
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* pts, int n);
BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD n);
BOOL Polygon(HDC hdc, const POINT* pts, int n);
BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys);
BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD n);
BOOL PolyBezierTo(HDC hdc, const POINT* pts, DWORD n);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL FillRect(HDC hdc, const RECT* r, HBRUSH brush);
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
BOOL BitBlt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop);
BOOL StretchBlt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* pbmi, UINT usage);
int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* pbmi, UINT usage, DWORD rop);
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* prc, LPCWSTR str, UINT count, const INT* dx);
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR str, int count);
// Path brackets.
BOOL BeginPath(HDC hdc);
BOOL EndPath(HDC hdc);
BOOL CloseFigure(HDC hdc);
BOOL AbortPath(HDC hdc);
BOOL FillPath(HDC hdc);
// The closed path as a clip region, combined with the clip by mode (the
// DC's fill mode decides the inside); the path is used up.
BOOL SelectClipPath(HDC hdc, int mode);
HRGN PathToRegion(HDC hdc);
BOOL StrokePath(HDC hdc);
BOOL StrokeAndFillPath(HDC hdc);

}  // namespace gdi

using gdi::AbortDoc;
using gdi::AbortPath;
using gdi::BeginPath;
using gdi::BitBlt;
using gdi::CloseFigure;
using gdi::CombineRgn;
using gdi::CreateCompatibleDC;
using gdi::CreateDCW;
using gdi::CreateDIBPatternBrushPt;
using gdi::CreateDIBSection;
using gdi::CreateFontIndirectW;
using gdi::CreateHatchBrush;
using gdi::CreatePen;
using gdi::CreateRectRgn;
using gdi::CreateSolidBrush;
using gdi::DeleteDC;
using gdi::DeleteObject;
using gdi::Ellipse;
using gdi::EndDoc;
using gdi::EndPage;
using gdi::EndPath;
using gdi::EnumFontFamiliesExW;
using gdi::EnumFontFamiliesW;
using gdi::ExcludeClipRect;
using gdi::ExtCreatePen;
using gdi::ExtEscape;
using gdi::ExtSelectClipRgn;
using gdi::ExtTextOutW;
using gdi::FillPath;
using gdi::FillRect;
using gdi::GetDeviceCaps;
using gdi::GetStockObject;
using gdi::GetTextExtentPoint32W;
using gdi::GetTextMetricsW;
using gdi::IntersectClipRect;
using gdi::LineTo;
using gdi::MoveToEx;
using gdi::PatBlt;
using gdi::PathToRegion;
using gdi::PolyBezier;
using gdi::PolyBezierTo;
using gdi::PolyPolygon;
using gdi::Polygon;
using gdi::Polyline;
using gdi::PolylineTo;
using gdi::Rectangle;
using gdi::ResetDCW;
using gdi::SelectClipPath;
using gdi::SelectClipRgn;
using gdi::SelectObject;
using gdi::SetBkColor;
using gdi::SetBkMode;
using gdi::SetBrushOrgEx;
using gdi::SetColorAdjustment;
using gdi::SetDIBitsToDevice;
using gdi::SetMiterLimit;
using gdi::SetPolyFillMode;
using gdi::SetROP2;
using gdi::SetStretchBltMode;
using gdi::SetTextAlign;
using gdi::SetTextColor;
using gdi::StartDocW;
using gdi::StartPage;
using gdi::StretchBlt;
using gdi::StretchDIBits;
using gdi::StrokeAndFillPath;
using gdi::StrokePath;
using gdi::TextOutW;
using gdi::gdiObjectCount;
