/*
 * Loads up to four bitmap resources for an owner-drawn button. Before each picture becomes a
 * screen bitmap, its header, colour table and rows are checked against the resource size, and a
 * palette is built from the normal picture's colour table. DrawItem picks a picture by the item
 * state, copies it under that palette and draws the caption centred over it in the bold Arial font
 * that SetBitmaps makes. WindowProc gives the button the focus when the mouse moves over it, shows
 * a hand cursor, and fills or clears the help label as focus arrives or leaves. freeAll releases
 * every GDI object at each SetBitmaps and at destruction.
 */
#include "controlcentre/app/skinbutton.h"

#include <cstring>
#include <vector>

#include "controlcentre/app/resources.h"
#include "controlcentre/app/winextras.h"
#include "platform/framework/mouse.h"
#include "platform/framework/resources.h"

namespace {
// A class name longer than 31 characters is cut short by the buffer, so it cannot equal "Edit".
bool isEdit(HWND h) {
    char name[32] = {};
    return h && GetClassNameA(h, name, sizeof name) > 0 && std::strcmp(name, "Edit") == 0;
}
}  // namespace

CSkinButton::CSkinButton() : module(ccapp::kAppModule) {}

CSkinButton::~CSkinButton() { freeAll(); }

// Each handle is zeroed once deleted, so freeAll can run repeatedly, from SetBitmaps and from the
// destructor.
void CSkinButton::freeAll() {
    for (HBITMAP& b : bitmaps_) {
        if (b) DeleteObject(b);
        b = 0;
    }
    if (palette_) DeleteObject(palette_);
    palette_ = 0;
    if (font_) DeleteObject(font_);
    font_ = 0;
}

HBITMAP CSkinButton::loadPicture(int id, HPALETTE* palette) {
    HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (!r) return 0;
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, r)));
    DWORD size = SizeofResource(module, r);
    if (!data || size < sizeof(BITMAPINFOHEADER)) return 0;
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof h);
    // Only uncompressed pictures with a plain 40-byte header are accepted; a negative height (rows
    // stored top-down) is allowed.
    if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
        h.biCompression != BI_RGB)
        return 0;
    if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32)
        return 0;
    // The colour table and the rows must lie inside the resource.
    uint64_t colours = h.biBitCount <= 8 ? (uint64_t{1} << h.biBitCount) : 0;
    // The colour table is taken as a full 2^bits entries, whatever biClrUsed says. For 8 bits that
    // is 256 entries, or 1024 bytes.
    uint64_t tableBytes = colours * sizeof(RGBQUAD);
    uint64_t rows = static_cast<uint64_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
    // Each row is padded to whole 32-bit words. Example: width 10 at 24 bits gives (240 + 31) / 32
    // = 8 words, which is 32 bytes.
    uint64_t stride = ((static_cast<uint64_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    // The sums are done in 64 bits so that a huge width or height cannot wrap them below size.
    if (sizeof h + tableBytes + stride * rows > size) return 0;

    HDC screen = GetDC(0);
    // A palette is made only when the caller asks for one and the picture has a colour table; 24-
    // and 32-bit pictures get none.
    if (palette && colours) {
        std::vector<BYTE> buffer(sizeof(LOGPALETTE) + colours * sizeof(PALETTEENTRY));
        auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = static_cast<WORD>(colours);
        const BYTE* table = data + sizeof h;
        for (uint64_t i = 0; i < colours; ++i) {
            // RGBQUAD: blue, green, red, reserved.
            lp->palPalEntry[i] = {table[i * 4 + 2], table[i * 4 + 1], table[i * 4], 0};
        }
        *palette = CreatePalette(lp);
        if (*palette) {
            // The palette is realised in the screen DC before that DC makes the bitmap below.
            SelectPalette(screen, *palette, FALSE);
            RealizePalette(screen);
        }
    }
    // The header is passed as a BITMAPINFO because the colour table follows it directly in the
    // resource, and the bits follow the table at the offset checked above.
    HBITMAP b = CreateDIBitmap(screen, &h, CBM_INIT, data + sizeof h + tableBytes,
                               reinterpret_cast<const BITMAPINFO*>(data), DIB_RGB_COLORS);
    ReleaseDC(0, screen);
    return b;
}

BOOL CSkinButton::SetBitmaps(int normal, int pressed, int focused, int disabled) {
    freeAll();
    // Only the normal picture gives the palette; DrawItem uses that palette for every state.
    bitmaps_[Normal] = loadPicture(normal, &palette_);
    // Without a normal picture, no other picture and no font are made, and all handles stay 0.
    if (!bitmaps_[Normal]) return FALSE;
    BOOL ok = TRUE;
    const int ids[4] = {normal, pressed, focused, disabled};
    for (int s = Pressed; s <= Disabled; ++s) {
        // States given as 0 stay empty, and DrawItem then draws the normal picture for them.
        if (!ids[s]) continue;
        bitmaps_[s] = loadPicture(ids[s], nullptr);
        if (!bitmaps_[s]) ok = FALSE;
    }
    HDC screen = GetDC(0);
    // Points become pixels here: 10 pt at 96 dpi gives -(960 / 72) = -13. The negative value asks
    // for the character height rather than the cell height.
    int height = -(fontSize * GetDeviceCaps(screen, LOGPIXELSY) / 72);
    ReleaseDC(0, screen);
    font_ = CreateFontA(height, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    BITMAP bm{};
    // The button takes the normal picture's size, so DrawItem's unscaled copy fills it exactly;
    // this needs the window to exist.
    if (m_hWnd && GetObjectA(bitmaps_[Normal], sizeof bm, &bm))
        SetWindowPos(m_hWnd, 0, 0, 0, bm.bmWidth, bm.bmHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    return ok;
}

void CSkinButton::DrawItem(DRAWITEMSTRUCT* item) {
    if (!item) return;
    HDC dc = item->hDC;
    UINT state = item->itemState;
    // Pressed beats focused, and focused beats disabled: a focused button held down shows the
    // pressed picture.
    int chosen = (state & ODS_SELECTED) ? Pressed : (state & ODS_FOCUS) ? Focused : (state & ODS_DISABLED) ? Disabled : Normal;
    HBITMAP picture = bitmaps_[chosen] ? bitmaps_[chosen] : bitmaps_[Normal];
    RECT r = item->rcItem;
    HDC mem = CreateCompatibleDC(dc);
    HPALETTE oldMemPalette = 0, oldPalette = 0;
    if (palette_) {
        oldMemPalette = SelectPalette(mem, palette_, FALSE);
        RealizePalette(mem);
        // In the button's DC the palette is selected as a background palette (TRUE).
        oldPalette = SelectPalette(dc, palette_, TRUE);
        RealizePalette(dc);
    }
    if (picture) {
        HGDIOBJ old = SelectObject(mem, picture);
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
    }
    if (palette_) {
        SelectPalette(mem, oldMemPalette, FALSE);
        SelectPalette(dc, oldPalette, TRUE);
    }
    DeleteDC(mem);

    std::string caption = GetWindowText();
    HGDIOBJ oldFont = font_ ? SelectObject(dc, font_) : 0;
    UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = GetTextColor(dc);
    const UINT format = DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX;
    // While pressed, the caption moves 4 pixels right and down.
    if (state & ODS_SELECTED) {
        r.left += 4;
        r.top += 4;
    }
    // A disabled caption is drawn in white one pixel down and right, then in grey over it.
    if (state & ODS_DISABLED) {
        RECT shadow{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        SetTextColor(dc, RGB(255, 255, 255));
        DrawTextA(dc, caption.c_str(), -1, &shadow, format);
        SetTextColor(dc, RGB(160, 160, 160));
    } else {
        SetTextColor(dc, captionColor);
    }
    DrawTextA(dc, caption.c_str(), -1, &r, format);
    // The DC's font, alignment, mode and colour are put back as they were found.
    if (font_) SelectObject(dc, oldFont);
    SetTextAlign(dc, oldAlign);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColour);
}

LRESULT CSkinButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
        // Hovering shows the focused look by taking the focus, but not from
        // an edit: the user is typing there, and the edit's leaving checks
        // (the fax number's) would run at every small mouse move.
        if (!isEdit(GetFocus())) SetFocus(m_hWnd);
        return Default();
    case WM_SETCURSOR:
        // Returning TRUE keeps the hand cursor from being replaced by the default one.
        SetCursor(LoadCursorA(module, MAKEINTRESOURCEA(ccapp::IDC_HANDCURSOR)));
        return TRUE;
    case WM_SETFOCUS: {
        LRESULT r = Default();
        // The help label may be gone before the button, hence the IsWindow test.
        if (helpLabel && IsWindow(helpLabel)) SetWindowTextA(helpLabel, helpText.c_str());
        return r;
    }
    case WM_KILLFOCUS: {
        LRESULT r = Default();
        if (helpLabel && IsWindow(helpLabel)) SetWindowTextA(helpLabel, "");
        return r;
    }
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}
