/*
 * Paints a dialog's background with a solid fill, a tiled or stretched picture, or the default
 * erase, and gives its static controls one colour and brush. The creation setup (no fill, the
 * common IDB_BACKGROUND picture, grey statics and a hidden child button) runs once, from WM_CREATE
 * or from OnInitDialog, whichever reaches it first. Each setter turns redrawing off around its
 * change and on again after it. When the mouse moves over the dialog's own surface, the hidden
 * button takes the focus from any focused control of the Button class.
 */
#include "controlcentre/app/skindialog.h"

#include <string>

#include "controlcentre/app/resources.h"
#include "controlcentre/app/winextras.h"
#include "platform/framework/mouse.h"
#include "platform/framework/resources.h"

namespace {
constexpr int kHiddenButtonId = 0xFFFF;

bool isButton(HWND h) {
    char name[32] = {};
    return h && GetClassNameA(h, name, sizeof name) > 0 && std::string(name) == "Button";
}
}  // namespace

CSkinDialog::CSkinDialog(int templateId, framework::CWnd* parent) : CDialog(templateId, parent) {
    module = ccapp::kAppModule;
}

CSkinDialog::~CSkinDialog() {
    if (bitmap_) DeleteObject(bitmap_);
    if (staticBrush_) DeleteObject(staticBrush_);
    // The hidden button is only detached here; as a child window, it is destroyed along with the
    // dialog's window.
    if (hidden_.m_hWnd) hidden_.Detach();
}

void CSkinDialog::lockUpdates(bool lock) {
    // Without a window this does nothing, so the setters can also be used before creation.
    if (m_hWnd && IsWindow(m_hWnd)) SendMessageA(m_hWnd, WM_SETREDRAW, lock ? FALSE : TRUE, 0);
}

int CSkinDialog::OnCreate() {
    // The flag keeps the setup from running twice when both WM_CREATE and OnInitDialog reach it.
    if (created_) return 0;
    created_ = true;
    // CLR_INVALID means no fill, so OnEraseBkgnd goes on to the picture.
    SetFillColor(CLR_INVALID);
    SetBackgroundBitmap(ccapp::IDB_BACKGROUND, false);
    SetStaticColor(RGB(175, 168, 175));
    // The button is created without WS_VISIBLE, so it is never seen.
    HWND b = CreateWindowExA(0, "Button", "Hidden", WS_CHILD, 0, 0, 10, 10, m_hWnd, kHiddenButtonId, module, nullptr);
    // A -1 from WM_CREATE stops the window's creation; from OnInitDialog it makes that call return
    // FALSE.
    if (!b) return -1;
    hidden_.Attach(b);
    return 0;
}

BOOL CSkinDialog::OnInitDialog() {
    // A dialog object is joined to its window at WM_INITDIALOG, after the
    // window's creation: the creation step runs here, before the page's own
    // initialisation changes colours or picture.
    if (OnCreate() < 0) return FALSE;
    return CDialog::OnInitDialog();
}

COLORREF CSkinDialog::SetFillColor(COLORREF colour) {
    lockUpdates(true);
    COLORREF previous = fill_;
    fill_ = colour;
    lockUpdates(false);
    return previous;
}

COLORREF CSkinDialog::SetStaticColor(COLORREF colour) {
    lockUpdates(true);
    COLORREF previous = staticColour_;
    staticColour_ = colour;
    if (staticBrush_) DeleteObject(staticBrush_);
    // With CLR_INVALID there is no brush, and OnCtlColor keeps the base class's brush.
    staticBrush_ = colour == CLR_INVALID ? 0 : CreateSolidBrush(colour);
    lockUpdates(false);
    return previous;
}

BOOL CSkinDialog::SetBackgroundBitmap(int id, bool tile) {
    lockUpdates(true);
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = 0;
    BOOL ok = TRUE;
    // An id of -1 just removes the picture and returns TRUE; a failed load also leaves no picture
    // but returns FALSE.
    if (id != -1) {
        bitmap_ = LoadBitmapA(module, MAKEINTRESOURCEA(id));
        ok = bitmap_ != 0;
    }
    tile_ = tile ? 1 : 0;
    lockUpdates(false);
    // The repaint comes after redrawing is turned back on, or it would be lost.
    if (m_hWnd && IsWindow(m_hWnd)) InvalidateRect(m_hWnd, nullptr, TRUE);
    return ok;
}

BOOL CSkinDialog::OnEraseBkgnd(HDC dc) {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // A fill colour takes precedence over any picture.
    if (fill_ != CLR_INVALID) {
        HBRUSH brush = CreateSolidBrush(fill_);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        return TRUE;
    }
    BITMAP bm{};
    if (bitmap_ && GetObjectA(bitmap_, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, bitmap_);
        LONG cw = client.right - client.left, ch = client.bottom - client.top;
        // A picture exactly one pixel larger than the client area in both directions is drawn
        // unscaled rather than stretched. Example: 401x301 on a 400x300 client gives one BitBlt at
        // 0,0, clipped to the client area.
        if (tile_ || (bm.bmWidth == cw + 1 && bm.bmHeight == ch + 1)) {
            for (LONG x = 0; x < cw; x += bm.bmWidth)
                for (LONG y = 0; y < ch; y += bm.bmHeight) BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        } else {
            StretchBlt(dc, 0, 0, cw, ch, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        }
        SelectObject(mem, old);
        DeleteDC(mem);
        return TRUE;
    }
    // With no fill and no usable picture, the default erase runs.
    Default();
    return TRUE;
}

HBRUSH CSkinDialog::OnCtlColor(HDC dc, framework::CWnd* control, UINT type) {
    HBRUSH result = CDialog::OnCtlColor(dc, control, type);
    // The background colour is set even when there is no brush, but only if colourStatics is on
    // and only for static controls.
    if (colourStatics && type == framework::CTLCOLOR_STATIC) {
        SetBkColor(dc, staticColour_);
        if (staticBrush_) result = staticBrush_;
    }
    return result;
}

LRESULT CSkinDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        LRESULT r = Default();
        // If the base creation fails, the setup is skipped.
        if (r == -1) return -1;
        return OnCreate();
    }
    case WM_ERASEBKGND:
        return OnEraseBkgnd(static_cast<HDC>(wParam));
    case WM_SIZE: {
        LRESULT r = Default();
        // A stretched picture depends on the client size, so a resize repaints the whole window.
        if (bitmap_) InvalidateRect(m_hWnd, nullptr, TRUE);
        return r;
    }
    case WM_MOUSEMOVE:
        if (isButton(GetFocus()) && hidden_.m_hWnd) SetFocus(hidden_.m_hWnd);
        return Default();
    default:
        return CDialog::WindowProc(message, wParam, lParam);
    }
}
