// Text as the platform lays it out: DrawText's word breaks and line breaks,
// statics wrapping inside their rectangle in their own font, and message
// boxes that grow to fit their text and their caption.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/framework/paint.h"
#include "platform/framework/caption.h"
#include "platform/framework/picture.h"
#include "platform/framework/system.h"
#include "tests/platform/framework/fixture.h"

using namespace fwtest;
using namespace framework;
using namespace paint;

namespace {

class Text : public Framework {};

int linesOf(HDC dc, const char* text, int width, UINT format) {
    RECT r{0, 0, width, 0};
    SIZE one{};
    GetTextExtentPoint32A(dc, "x", 1, &one);
    int height = DrawTextA(dc, text, -1, &r, format | DT_CALCRECT);
    return height / one.cy;
}

TEST_F(Text, WordBreaksAndLineBreaksMakeTheLines) {
    HDC dc = CreateCompatibleDC(0);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    struct Case {
        int width;
        const char* text;
        UINT format;
        int lines;
    } cases[] = {
        {400, "Fits on one line", DT_WORDBREAK, 1},
        {1, "Four short words here", DT_WORDBREAK, 4},
        {1, "Four short words here", 0, 1},  // without word breaks a line stays whole
        {400, "First\nSecond", 0, 2},
        {400, "First\r\nSecond\r\nThird", DT_WORDBREAK, 3},
        {400, "Ends with a break\n", 0, 2},
        {20, "Unbreakable", DT_WORDBREAK, 1},  // a word wider than the box stands alone
        {400, "First\nSecond", DT_SINGLELINE, 1},
        {1, "To maintain\n\nUpdate now?", DT_WORDBREAK, 5},  // an empty line between the paragraphs
    };
    for (const Case& c : cases) EXPECT_EQ(linesOf(dc, c.text, c.width, c.format), c.lines) << c.text << " in " << c.width;
    DeleteDC(dc);
}

TEST_F(Text, StaticsWrapInTheirFontAndTellWhenCut) {
    DialogTemplate t;
    t.cx = 200;
    t.cy = 100;
    t.items = {{"Static", "A text long enough to need a second and a third line here", 10, SS_LEFT, 0, 5, 5, 80, 30},
               {"Static", "The same text, much too low for it to be read in full", 11, SS_LEFT, 0, 5, 40, 80, 8},
               {"Static", "First line\nSecond line", 12, SS_LEFT, 0, 5, 55, 80, 20},
               {"Static", "Header", 13, SS_LEFT, 0, 100, 5, 30, 12}};
    HWND dlg = CreateDialogIndirectParamA(0, &t, 0, nullptr, 0);
    ASSERT_NE(dlg, 0u);
    // A big bold italic font given to one static, as a page's header labels have.
    LOGFONTA lf{};
    lf.lfHeight = -24;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
    HFONT big = CreateFontIndirectA(&lf);
    SendDlgItemMessageA(dlg, 13, WM_SETFONT, static_cast<WPARAM>(big), FALSE);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 13, WM_GETFONT, 0, 0), static_cast<LRESULT>(big));
    Raster r = drawWindow(dlg);
    EXPECT_FALSE(textCutOff(GetDlgItem(dlg, 10)));
    EXPECT_TRUE(textCutOff(GetDlgItem(dlg, 11)));
    EXPECT_FALSE(textCutOff(GetDlgItem(dlg, 12)));
    EXPECT_TRUE(textCutOff(GetDlgItem(dlg, 13)));  // 24 pixels high in a 19-pixel static
    // Ink on the static's third line and on the second line after the break.
    auto inkIn = [&](RECT box) {
        for (LONG y = box.top; y < box.bottom; ++y)
            for (LONG x = box.left; x < box.right; ++x)
                if (r.pixel(x, y) != kFace) return true;
        return false;
    };
    int top = kCaptionHeight + dluToPixelsY(5);
    EXPECT_TRUE(inkIn({8, top + 26, 120, top + 39}));
    int second = kCaptionHeight + dluToPixelsY(55) + 13;
    EXPECT_TRUE(inkIn({8, second, 120, second + 13}));
    SendDlgItemMessageA(dlg, 13, WM_SETFONT, 0, FALSE);
    drawWindow(dlg);
    EXPECT_FALSE(textCutOff(GetDlgItem(dlg, 13)));
    DestroyWindow(dlg);
    DeleteObject(big);
}

// A long prompt with its question is shown whole: the box grows to fit it,
// within the screen, and breaks its lines between words.
TEST_F(Text, MessageBoxGrowsToFitItsText) {
    std::string prompt =
        "The printer's firmware is older than this software. To maintain the proper operation of the printer the "
        "firmware should be updated.\n\nInstalled version: 1.02\nNew version: 1.10\n\nUpdate the firmware now?";
    bool seen = false;
    script().on(ModalKind::MessageBox, [](const Modal&) { return true; }, [&](Modal& m) {
        seen = true;
        HWND text = GetDlgItem(m.window, 0xFFFF);
        drawWindow(m.window);
        EXPECT_FALSE(textCutOff(text));
        RECT box{}, yes{}, body{};
        GetWindowRect(m.window, &box);
        GetWindowRect(GetDlgItem(m.window, IDYES), &yes);
        GetWindowRect(text, &body);
        EXPECT_LE(box.right - box.left, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_GE(body.bottom - body.top, 13 * 6);  // the paragraphs' lines, and the empty ones between
        EXPECT_GE(yes.top, body.bottom);
        ui::click(GetDlgItem(m.window, IDYES));
    });
    EXPECT_EQ(MessageBoxA(0, prompt.c_str(), "Firmware", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_TRUE(seen);
}

// A short text under a long caption: the box grows to show the caption
// whole, up to the screen's width; a caption wider than the screen is cut.
TEST_F(Text, MessageBoxGrowsToFitItsCaptionUpToTheScreen) {
    const std::string wide(200, 'W');
    const struct {
        std::string caption;
        bool whole;
    } rows[] = {{"F/W Upgrade Utility for Torvane K3820", true}, {wide, false}};
    for (const auto& row : rows) {
        int width = 0;
        bool cut = false;
        script().on(ModalKind::MessageBox, [](const Modal&) { return true; }, [&](Modal& m) {
            drawWindow(m.window);
            RECT box{};
            GetWindowRect(m.window, &box);
            width = box.right - box.left;
            cut = captionCutOff(m.window);
            ui::click(GetDlgItem(m.window, IDOK));
        });
        EXPECT_EQ(MessageBoxA(0, "File open error...(qvusbopn.dll)", row.caption.c_str(), MB_OK | MB_ICONERROR), IDOK);
        SCOPED_TRACE(row.caption.substr(0, 20));
        EXPECT_EQ(cut, !row.whole);
        if (row.whole) EXPECT_GE(width, captionWidthFor(row.caption, WS_CAPTION | WS_SYSMENU));
        else EXPECT_TRUE(width <= GetSystemMetrics(SM_CXSCREEN) && width >= GetSystemMetrics(SM_CXSCREEN) - 2) << width;
    }
}

}  // namespace
