// A static text with its own text colour, font and background: headings
// and help texts of the control centre's pages. Setters chain.
#pragma once

#include <string>

#include "platform/framework/afx.h"
#include "platform/framework/paint.h"

class CColorLabel : public framework::CWnd {
public:
    CColorLabel();
    ~CColorLabel() override;

    CColorLabel& SetTextColor(COLORREF colour);
    CColorLabel& SetBold(bool on);
    CColorLabel& SetItalic(bool on);
    CColorLabel& SetFontSize(int size);
    CColorLabel& SetFontName(const std::string& face);
    CColorLabel& SetBackground(COLORREF colour);

    // The colour request reflected from the parent.
    HBRUSH CtlColor(HDC dc, UINT type) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // For tests and drawing code.
    const LOGFONTA& fontDescription() const { return lf_; }
    HFONT font() const { return font_; }
    COLORREF textColor() const { return textColor_; }
    HBRUSH backgroundBrush() const { return background_; }
    HBRUSH defaultBrush() const { return defaultBrush_; }

private:
    void remakeFont();
    void redraw();

    COLORREF textColor_;
    HBRUSH background_ = 0;
    HBRUSH defaultBrush_ = 0;
    LOGFONTA lf_{};
    HFONT font_ = 0;
};
