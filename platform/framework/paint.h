// Drawing on windows: device contexts on 32-bit raster surfaces.
//
// Every top-level window has one persistent framebuffer (its caption strip
// included); a DC of the window or of any of its children draws into it at
// the child's place, clipped to the child's visible part. GetWindowDC covers
// the whole window, GetDC the client area, BeginPaint the client area of a
// window being painted (with WM_ERASEBKGND first when the window is invalid).
// GetDC(0) is a screen of GetSystemMetrics(SM_CXSCREEN) x SM_CYSCREEN. Memory
// DCs draw into the bitmap selected into them. Pens, brushes, fonts (FreeType
// with the Liberation faces: "Arial", "MS Sans Serif", "MS Shell Dlg" and
// "Tahoma" as Liberation Sans), bitmaps (32 bits a pixel) and palettes (kept,
// no effect on a true-colour raster) are objects of this process.
//
//   PAINTSTRUCT ps;
//   HDC dc = BeginPaint(hwnd, &ps);
//   HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
//   FillRect(dc, &ps.rcPaint, red);
//   EndPaint(hwnd, &ps);
//   DeleteObject(red);
//
// The printer graphics system (platform/gdi) has calls of the same names for
// printer DCs. These are kept in namespace `paint` so that a program linking
// both never has one stand in for the other; the using-declarations below
// make them the global names. The records, handles and codes both call sets
// use are one (platform/base/gdirecords.h), so a file may include both
// headers; it then calls a name the two share by its namespace
// (paint::SelectObject, gdi::SelectObject).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/gdirecords.h"
#include "platform/framework/owner_draw.h"
#include "platform/framework/system.h"
#include "platform/window/window.h"

inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60 && offsetof(LOGFONTA, lfFaceName) == 28);
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

struct TEXTMETRICA {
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
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

// Bitmaps (a bitmap resource is a packed DIB, platform/base/gdirecords.h).
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
constexpr DWORD CBM_INIT = 0x4;

// Palettes.
struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
struct LOGPALETTE {
    WORD palVersion;  // 0x300
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
static_assert(sizeof(LOGPALETTE) == 8);

// DrawText formats.
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// Object types (GetObjectType).
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_PAL = 5;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_MEMDC = 10;

constexpr int DT_RASDISPLAY = 1;  // TECHNOLOGY of a window DC

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;

namespace paint {

// ---- DCs of windows, the screen and memory ------------------------------------
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);        // 0: the screen
HDC GetWindowDC(HWND hwnd);  // the whole window, caption included
int ReleaseDC(HWND hwnd, HDC hdc);
HWND WindowFromDC(HDC hdc);
// Invalidate, erase and paint at once (the window and, with
// RDW_ALLCHILDREN, its children).
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
// While a window is locked (one at a time in the process; 0 unlocks) DCs
// of it and its children draw nothing; unlocking invalidates them.
BOOL LockWindowUpdate(HWND hwnd);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
int SaveDC(HDC hdc);  // the saved state's level, 0 on failure
BOOL RestoreDC(HDC hdc, int level);  // level < 0: relative to the current one
int GetDeviceCaps(HDC hdc, int index);
DWORD GetObjectType(HGDIOBJ h);

// ---- Objects ----------------------------------------------------------------------
HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH GetSysColorBrush(int index);
HFONT CreateFontIndirectA(const LOGFONTA* lf);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// With CBM_INIT the bits of the DIB described by `info` (DIB_RGB_COLORS
// only; 1, 4, 8, 24 or 32 bits a pixel, uncompressed).
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage);
// The pixels of a bitmap as a DIB (DIB_RGB_COLORS only). `info`'s header
// gives the DIB's size and depth: rows bottom row first for a positive
// height, top row first for a negative one, each padded to 4 bytes. The
// bitmap's scan lines are numbered in the DIB's row order (0 is its bottom
// row for a bottom-up DIB, its top row for a top-down one); `lines` of them
// from `startScan` go to `bits`, one DIB row after another, which must have
// room for that many rows. Rows and columns the bitmap lacks are not
// copied: a DIB wider than the bitmap gets zeros past its width, and the
// answer is the number of lines copied (0 on failure). Destinations: 24 or
// 32 bits a pixel, uncompressed. The header's biSizeImage is set to the
// whole DIB's size.
// With `bits` null nothing is copied: the header is filled in, the
// bitmap's width and height (negative when the caller's was), its depth
// when biBitCount is 0, BI_RGB and biSizeImage, and the answer is the
// bitmap's height.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT startScan, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC hdc);
HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
BOOL DeleteObject(HGDIOBJ object);  // FALSE for stock objects and ones selected into a DC
// BITMAP, LOGPEN, LOGBRUSH, LOGFONTA or a palette's entry count (WORD);
// the bytes written, 0 when the buffer is too small.
int GetObjectA(HGDIOBJ object, int size, void* out);

// ---- State ------------------------------------------------------------------------
COLORREF SetTextColor(HDC hdc, COLORREF c);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF c);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetROP2(HDC hdc, int rop2);
int SetStretchBltMode(HDC hdc, int mode);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC hdc, POINT* out);

// ---- Drawing ----------------------------------------------------------------------
int FillRect(HDC hdc, const RECT* r, HBRUSH brush);  // brush may be a COLOR_ index + 1
int FrameRect(HDC hdc, const RECT* r, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT* r);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c);
COLORREF GetPixel(HDC hdc, int x, int y);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* pts, int n);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL Polygon(HDC hdc, const POINT* pts, int n);
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
BOOL BitBlt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop);
BOOL StretchBlt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop);
int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage);
BOOL DrawEdge(HDC hdc, RECT* r, UINT edge, UINT flags);
BOOL DrawFocusRect(HDC hdc, const RECT* r);

// ---- Text -------------------------------------------------------------------------
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* r, LPCSTR text, UINT count, const INT* dx);
// count -1: up to the terminator. The height of the text drawn (or
// measured, DT_CALCRECT, which sets the rectangle's right and bottom).
int DrawTextA(HDC hdc, LPCSTR text, int count, RECT* r, UINT format);
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size);
BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm);

}  // namespace paint

constexpr UINT BDR_RAISEDOUTER = 0x1;
constexpr UINT BDR_SUNKENOUTER = 0x2;
constexpr UINT BDR_RAISEDINNER = 0x4;
constexpr UINT BDR_SUNKENINNER = 0x8;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x1;
constexpr UINT BF_TOP = 0x2;
constexpr UINT BF_RIGHT = 0x4;
constexpr UINT BF_BOTTOM = 0x8;
constexpr UINT BF_RECT = 0xF;
constexpr UINT BF_ADJUST = 0x2000;
constexpr UINT OBJ_TYPE_ANY = 0;

using paint::BeginPaint;
using paint::BitBlt;
using paint::CreateBitmap;
using paint::CreateCompatibleBitmap;
using paint::CreateCompatibleDC;
using paint::CreateDIBitmap;
using paint::CreateFontA;
using paint::CreateFontIndirectA;
using paint::CreatePalette;
using paint::CreatePen;
using paint::CreateSolidBrush;
using paint::DeleteDC;
using paint::DeleteObject;
using paint::DrawEdge;
using paint::DrawFocusRect;
using paint::DrawTextA;
using paint::Ellipse;
using paint::EndPaint;
using paint::ExtTextOutA;
using paint::FillRect;
using paint::FrameRect;
using paint::GetBkColor;
using paint::GetBkMode;
using paint::GetCurrentObject;
using paint::GetDC;
using paint::GetDIBits;
using paint::GetDeviceCaps;
using paint::GetObjectA;
using paint::GetObjectType;
using paint::GetPixel;
using paint::GetStockObject;
using paint::GetSysColorBrush;
using paint::GetTextAlign;
using paint::GetTextColor;
using paint::GetTextExtentPoint32A;
using paint::GetTextMetricsA;
using paint::GetViewportOrgEx;
using paint::GetWindowDC;
using paint::IntersectClipRect;
using paint::InvertRect;
using paint::LineTo;
using paint::LockWindowUpdate;
using paint::MoveToEx;
using paint::PatBlt;
using paint::Polygon;
using paint::Polyline;
using paint::RealizePalette;
using paint::Rectangle;
using paint::RedrawWindow;
using paint::ReleaseDC;
using paint::RestoreDC;
using paint::SaveDC;
using paint::SelectObject;
using paint::SelectPalette;
using paint::SetBkColor;
using paint::SetBkMode;
using paint::SetBrushOrgEx;
using paint::SetDIBitsToDevice;
using paint::SetPixel;
using paint::SetROP2;
using paint::SetStretchBltMode;
using paint::SetTextAlign;
using paint::SetTextColor;
using paint::SetViewportOrgEx;
using paint::StretchBlt;
using paint::StretchDIBits;
using paint::TextOutA;
using paint::WindowFromDC;
