// The framework's drawing objects over window drawing (framework/paint.h):
// CDC and the DCs of painting (CPaintDC), of a client area (CClientDC) and
// of a whole window (CWindowDC); pens, brushes, fonts, bitmaps and palettes
// that delete their object when they go.
//
//   void CGauge::OnPaint() {
//       CPaintDC dc(this);
//       CBrush green(RGB(32, 160, 64));
//       dc.FillRect(&cell, &green);
//       dc.SelectObject(&font);
//       dc.DrawText("4", &cell, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
//   }
#pragma once

#include <cstdio>
#include <string>

#include "platform/framework/afx.h"
#include "platform/framework/paint.h"
#include "platform/framework/resources.h"

namespace framework {

class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    HGDIOBJ m_hObject = 0;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    // Refuses with FALSE while a handle is already held, keeping the held one; otherwise takes h
    // and returns whether it is nonzero, so each Create method below reports failure when its
    // creating call yields 0.
    BOOL Attach(HGDIOBJ h) {
        if (m_hObject) return FALSE;
        m_hObject = h;
        return h != 0;
    }
    // Gives up ownership: the handle is returned and the destructor will no longer delete it.
    HGDIOBJ Detach() {
        HGDIOBJ h = m_hObject;
        m_hObject = 0;
        return h;
    }
    // Returns FALSE when there is nothing to delete; otherwise it deletes and clears the field
    // whatever the result, so a second call or the destructor then does nothing.
    BOOL DeleteObject() {
        if (!m_hObject) return FALSE;
        BOOL ok = ::DeleteObject(m_hObject);
        m_hObject = 0;
        return ok;
    }
    int GetObject(int size, void* out) const { return GetObjectA(m_hObject, size, out); }
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    BOOL CreatePen(int style, int width, COLORREF colour) { return Attach(::CreatePen(style, width, colour)); }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONTA* lf) { return Attach(CreateFontIndirectA(lf)); }
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                    LPCSTR face) {
        return Attach(CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                                  outPrecision, clipPrecision, quality, pitchAndFamily, face));
    }
    // Tenths of a point at the screen's 96 dots an inch.
    BOOL CreatePointFont(int tenthsOfPoint, LPCSTR face) {
        LOGFONTA lf{};
        // A negative height asks for the character height in pixels, rounded to nearest by adding
        // half of 720: 90 tenths gives (8640 + 360) / 720 = 12, and 120 gives 16.
        lf.lfHeight = -((tenthsOfPoint * 96 + 360) / 720);
        lf.lfWeight = FW_NORMAL;
        // snprintf cuts a longer face name to fit the array and terminates it; a null face leaves
        // the name empty from the zeroed LOGFONTA.
        if (face) std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
        return CreateFontIndirect(&lf);
    }
};

class CBitmap : public CGdiObject {
public:
    BOOL LoadBitmap(HINSTANCE module, int id) { return Attach(LoadBitmapA(module, MAKEINTRESOURCEA(id))); }
    // Defined after CDC because it reads CDC's m_hDC; the elaborated class CDC here serves as its
    // forward declaration.
    BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
    int GetBitmap(BITMAP* out) const { return GetObject(sizeof *out, out); }
};

class CPalette : public CGdiObject {
public:
    BOOL CreatePalette(const LOGPALETTE* palette) { return Attach(::CreatePalette(palette)); }
};

// Wraps one device context; the destructor deletes it only when owned_ is set, which
// CreateCompatibleDC does, so DCs taken in through Attach or by the painting classes below are
// left to whoever gave them.
class CDC {
public:
    CDC() = default;
    virtual ~CDC() {
        if (owned_ && m_hDC) ::DeleteDC(m_hDC);
    }
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    HDC m_hDC = 0;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    // Leaves owned_ as it is, so attaching by itself never makes the destructor delete the DC.
    BOOL Attach(HDC h) {
        if (m_hDC) return FALSE;
        m_hDC = h;
        return h != 0;
    }
    // Clearing owned_ with the handle means the destructor will not delete a DC that has been
    // handed out.
    HDC Detach() {
        HDC h = m_hDC;
        m_hDC = 0;
        owned_ = false;
        return h;
    }
    BOOL CreateCompatibleDC(CDC* dc) {
        owned_ = true;
        return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : 0));
    }
    BOOL DeleteDC() {
        if (!m_hDC) return FALSE;
        BOOL ok = ::DeleteDC(m_hDC);
        m_hDC = 0;
        owned_ = false;
        return ok;
    }

    HGDIOBJ SelectObject(HGDIOBJ h) { return ::SelectObject(m_hDC, h); }
    // A null object selects nothing and returns 0 instead of passing a zero handle on.
    HGDIOBJ SelectObject(CGdiObject* o) { return o ? ::SelectObject(m_hDC, o->m_hObject) : 0; }
    HGDIOBJ SelectStockObject(int index) { return ::SelectObject(m_hDC, GetStockObject(index)); }
    HPALETTE SelectPalette(CPalette* p, BOOL background) { return ::SelectPalette(m_hDC, p ? p->m_hObject : 0, background); }
    UINT RealizePalette() { return ::RealizePalette(m_hDC); }
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int level) { return ::RestoreDC(m_hDC, level); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }

    void FillRect(const RECT* r, CBrush* b) { ::FillRect(m_hDC, r, b ? static_cast<HBRUSH>(b->m_hObject) : 0); }
    void FrameRect(const RECT* r, CBrush* b) { ::FrameRect(m_hDC, r, b ? static_cast<HBRUSH>(b->m_hObject) : 0); }
    // A rectangle of one colour (the background colour is left at it, as the framework does).
    void FillSolidRect(const RECT* r, COLORREF c) {
        ::SetBkColor(m_hDC, c);
        ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, r, "", 0, nullptr);
    }
    // Width and height become right and bottom: (10, 20, 5, 3) fills left 10, top 20, right 15,
    // bottom 23.
    void FillSolidRect(int x, int y, int w, int h, COLORREF c) {
        RECT r{x, y, x + w, y + h};
        FillSolidRect(&r, c);
    }
    // Top and left in one colour, bottom and right in the other.
    void Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight) {
        // The top row is w - 1 wide and the left column h - 1 high, while the right and bottom
        // edges run full length, so the top-right and bottom-left corner pixels take bottomRight;
        // for {0, 0, 10, 5} the top row covers x 0 to 8 and the right column covers (9, 0) to (9,
        // 4).
        LONG w = r->right - r->left, h = r->bottom - r->top;
        FillSolidRect(r->left, r->top, w - 1, 1, topLeft);
        FillSolidRect(r->left, r->top, 1, h - 1, topLeft);
        FillSolidRect(r->right - 1, r->top, 1, h, bottomRight);
        FillSolidRect(r->left, r->bottom - 1, w, 1, bottomRight);
    }
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : 0, xs, ys, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop) {
        return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : 0, xs, ys, ws, hs, rop);
    }
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    BOOL MoveTo(int x, int y) { return ::MoveToEx(m_hDC, x, y, nullptr); }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(const RECT* r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Polygon(const POINT* pts, int n) { return ::Polygon(m_hDC, pts, n); }
    // The length comes from size(), so the whole string, including any embedded zero bytes, is
    // passed; DrawText and GetTextExtent below do the same.
    BOOL TextOut(int x, int y, const std::string& s) { return ::TextOutA(m_hDC, x, y, s.c_str(), static_cast<int>(s.size())); }
    int DrawText(const std::string& s, RECT* r, UINT format) {
        return ::DrawTextA(m_hDC, s.c_str(), static_cast<int>(s.size()), r, format);
    }
    SIZE GetTextExtent(const std::string& s) const {
        // The size starts at zero and the call's result is ignored, so a measurement that writes
        // nothing yields an empty size.
        SIZE size{0, 0};
        ::GetTextExtentPoint32A(m_hDC, s.c_str(), static_cast<int>(s.size()), &size);
        return size;
    }

protected:
    // Set only for a DC this object created itself; it decides whether the destructor deletes the
    // DC.
    bool owned_ = false;
};

inline BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : 0, width, height));
}

// BeginPaint and EndPaint for the object's life.
class CPaintDC : public CDC {
public:
    // A null window gives a zero hwnd_; BeginPaint runs in the body, after hwnd_ and the zeroed
    // m_ps are set, and m_ps is kept for EndPaint.
    explicit CPaintDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : 0) { Attach(BeginPaint(hwnd_, &m_ps)); }
    // EndPaint runs only when BeginPaint yielded a DC; zeroing m_hDC afterwards keeps ~CDC from
    // touching the ended handle.
    ~CPaintDC() override {
        if (m_hDC) EndPaint(hwnd_, &m_ps);
        m_hDC = 0;
    }
    PAINTSTRUCT m_ps{};

private:
    HWND hwnd_;
};

// GetDC (the client area) or GetWindowDC (the whole window) and ReleaseDC.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : 0) { Attach(GetDC(hwnd_)); }
    // Releases the DC to the same window it came from, then clears m_hDC so ~CDC does nothing
    // further.
    ~CClientDC() override {
        if (m_hDC) ReleaseDC(hwnd_, m_hDC);
        m_hDC = 0;
    }

private:
    HWND hwnd_;
};

class CWindowDC : public CDC {
public:
    // Like CClientDC, but GetWindowDC covers the whole window, its nonclient area included.
    explicit CWindowDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : 0) { Attach(GetWindowDC(hwnd_)); }
    ~CWindowDC() override {
        if (m_hDC) ReleaseDC(hwnd_, m_hDC);
        m_hDC = 0;
    }

private:
    HWND hwnd_;
};

}  // namespace framework
