/*
 * Gives a static label its own text colour, font and background, handed out through CtlColor when
 * the parent reflects the label's colour request. Each font setter edits a LOGFONTA copied from
 * the stock GUI font, rebuilds the font from it and repaints at once. The background setter only
 * swaps the brush, which shows at the next colour request. The label owns its font and both
 * brushes and deletes them in the destructor.
 */
#include "controlcentre/app/colorlabel.h"

#include <cstdio>

#include "controlcentre/app/winextras.h"

CColorLabel::CColorLabel() : textColor_(GetSysColor(COLOR_WINDOWTEXT)) {
    // The default brush follows the button-face colour and is rebuilt in WindowProc when the
    // system colours change.
    defaultBrush_ = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf_, &lf_);
    font_ = CreateFontIndirectA(&lf_);
}

CColorLabel::~CColorLabel() {
    if (font_) DeleteObject(font_);
    if (background_) DeleteObject(background_);
    if (defaultBrush_) DeleteObject(defaultBrush_);
}

void CColorLabel::remakeFont() {
    HFONT next = CreateFontIndirectA(&lf_);
    if (!next) return;  // keep the font we have
    if (font_) DeleteObject(font_);
    font_ = next;
}

void CColorLabel::redraw() {
    if (m_hWnd && IsWindow(m_hWnd)) ccapp::redrawNow(m_hWnd);
}

CColorLabel& CColorLabel::SetTextColor(COLORREF colour) {
    textColor_ = colour;
    redraw();
    return *this;
}

CColorLabel& CColorLabel::SetBold(bool on) {
    lf_.lfWeight = on ? FW_BOLD : FW_NORMAL;
    remakeFont();
    redraw();
    return *this;
}

CColorLabel& CColorLabel::SetItalic(bool on) {
    lf_.lfItalic = on ? 1 : 0;
    remakeFont();
    redraw();
    return *this;
}

CColorLabel& CColorLabel::SetFontSize(int size) {
    // A negative height asks for the character height rather than the cell height: SetFontSize(12)
    // stores -12.
    lf_.lfHeight = -size;
    remakeFont();
    redraw();
    return *this;
}

CColorLabel& CColorLabel::SetFontName(const std::string& face) {
    // A face name too long for the field is cut short and still ends with a null.
    std::snprintf(lf_.lfFaceName, sizeof lf_.lfFaceName, "%s", face.c_str());
    remakeFont();
    redraw();
    return *this;
}

CColorLabel& CColorLabel::SetBackground(COLORREF colour) {
    // No repaint here: the new brush is used from the next colour request.
    if (background_) DeleteObject(background_);
    background_ = CreateSolidBrush(colour);
    return *this;
}

HBRUSH CColorLabel::CtlColor(HDC dc, UINT type) {
    // Font, text colour and transparent mode are set only for a static-control request; any other
    // request still gets the brush.
    if (type == framework::CTLCOLOR_STATIC) {
        SelectObject(dc, font_);
        ::SetTextColor(dc, textColor_);
        SetBkMode(dc, TRANSPARENT);
    }
    return background_ ? background_ : defaultBrush_;
}

LRESULT CColorLabel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOLORCHANGE) {
        // The base handler runs first, and the old default brush is deleted only after its
        // replacement has been made.
        LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        HBRUSH next = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        if (defaultBrush_) DeleteObject(defaultBrush_);
        defaultBrush_ = next;
        redraw();
        return r;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
