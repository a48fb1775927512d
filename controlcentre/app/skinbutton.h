// An owner-drawn push button showing one of up to four pictures by state
// (normal, pressed, focused, disabled) with its caption over it. The mouse
// over it gives it the focus; while focused it writes its help text into a
// label.
#pragma once

#include <string>

#include "platform/framework/afx.h"
#include "platform/framework/paint.h"

class CSkinButton : public framework::CWnd {
public:
    CSkinButton();
    ~CSkinButton() override;

    // Picture ids, 0 for none. FALSE when the normal picture or any other
    // given one cannot be loaded (the loaded ones stay).
    BOOL SetBitmaps(int normal, int pressed, int focused, int disabled);
    void DrawItem(DRAWITEMSTRUCT* item) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::string helpText;
    HWND helpLabel = 0;
    int fontSize = 10;
    COLORREF captionColor = RGB(100, 100, 100);
    HINSTANCE module;

    HBITMAP bitmap(int state) const { return bitmaps_[state]; }
    HPALETTE palette() const { return palette_; }
    HFONT font() const { return font_; }
    enum State { Normal, Pressed, Focused, Disabled };

private:
    void freeAll();
    // A picture resource as a screen bitmap; with `palette`, the palette of
    // its colour table too (pictures of at most 8 bits a pixel).
    HBITMAP loadPicture(int id, HPALETTE* palette);

    HBITMAP bitmaps_[4] = {0, 0, 0, 0};
    HPALETTE palette_ = 0;
    HFONT font_ = 0;
};
