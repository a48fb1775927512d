// The common base of the control centre's dialogs and pages: a picture
// background (stretched or tiled) or a fill colour, one background colour
// for static controls, and an invisible button that takes the focus from a
// picture button when the mouse leaves it for the background.
#pragma once

#include "platform/framework/afx.h"
#include "platform/framework/paint.h"

class CSkinDialog : public framework::CDialog {
public:
    CSkinDialog(int templateId, framework::CWnd* parent = nullptr);
    ~CSkinDialog() override;

    COLORREF SetFillColor(COLORREF colour);
    COLORREF SetStaticColor(COLORREF colour);
    // id -1: no picture. FALSE when the picture resource cannot be loaded.
    BOOL SetBackgroundBitmap(int id, bool tile);

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(HDC dc, framework::CWnd* control, UINT type) override;

    // For tests and pages.
    HWND hiddenButton() const { return hidden_.m_hWnd; }
    HBITMAP backgroundBitmap() const { return bitmap_; }
    bool tiled() const { return tile_ != 0; }
    COLORREF fillColor() const { return fill_; }
    COLORREF staticColor() const { return staticColour_; }
    BYTE colourStatics = 1;

protected:
    // The creation step: default colours and picture, the hidden button.
    // -1 when the window could not be set up.
    int OnCreate();

private:
    BOOL OnEraseBkgnd(HDC dc);
    void lockUpdates(bool lock);

    framework::CWnd hidden_;
    HBITMAP bitmap_ = 0;
    COLORREF fill_ = CLR_INVALID;
    COLORREF staticColour_ = CLR_INVALID;
    HBRUSH staticBrush_ = 0;
    BYTE tile_ = 1;
    bool created_ = false;
};
