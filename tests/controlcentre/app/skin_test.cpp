// Skin dialogs, picture buttons and colour labels, drawn to pictures and
// checked by pixel away from text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <vector>

#include "controlcentre/app/colorlabel.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/skinbutton.h"
#include "controlcentre/app/skindialog.h"
#include "platform/framework/mouse.h"
#include "platform/framework/picture.h"
#include "platform/framework/resources.h"
#include "platform/framework/ui.h"
#include "tests/support/testroot.h"

using namespace ccapp;

namespace {

// Resource identifiers for the test's own dialog, its three controls and a generated picture, all
// registered under kAppModule.
constexpr int kDialog = 9100;
constexpr int kButton = 1001;
constexpr int kLabel = 1002;
constexpr int kHeading = 1003;
constexpr int kUniquePicture = 9200;  // a picture whose every pixel differs

// Packs the low byte of x into bits 16 to 23, the low byte of y into bits 8 to 15, and x >> 8 and
// y >> 8 into the two nibbles of the low byte, so x and y values below 4096 give distinct colours.
// For example, unique(300, 5) = 0x2C0000 | 0x0500 | 0x10 = 0x2C0510.
uint32_t unique(int x, int y) { return static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x >> 8) << 4 | (y >> 8))); }

void registerUnique(int w, int h) {
    // Pixels are stored row by row, at index y * w + x, before the picture is registered.
    std::vector<uint32_t> px(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y * w + x)] = unique(x, y);
    framework::registerBitmap(kAppModule, kUniquePicture, framework::makeDib(w, h, px));
}

// The sizes are in dialog units, as the stretch test checks against dluToPixelsX and dluToPixelsY;
// the label starts empty so that hover help can be seen appearing and clearing.
void registerTestDialog(int cx, int cy) {
    framework::DialogTemplate t;
    t.style = WS_POPUP;
    t.x = 10;
    t.y = 10;
    t.cx = cx;
    t.cy = cy;
    t.items = {{"Button", "OK", kButton, BS_OWNERDRAW, 0, 10, 10, 50, 14},
               {"Static", "", kLabel, 0, 0, 10, 60, 100, 10},
               {"Static", "Heading", kHeading, 0, 0, 10, 80, 100, 12}};
    framework::registerDialog(kAppModule, kDialog, t);
}

class Page : public CSkinDialog {
public:
    Page() : CSkinDialog(kDialog) {}
    CSkinButton button;
    CColorLabel help, heading;
    // The base initialisation runs before the controls are subclassed, and its result is returned;
    // the button is then pointed at the label to write its help text into.
    BOOL OnInitDialog() override {
        BOOL r = CSkinDialog::OnInitDialog();
        button.SubclassDlgItem(kButton, this);
        help.SubclassDlgItem(kLabel, this);
        heading.SubclassDlgItem(kHeading, this);
        button.helpLabel = help.m_hWnd;
        button.helpText = "Closes the page";
        return r;
    }
};

class Skin : public ::testing::Test {
protected:
    void SetUp() override {
        registerResources();
        InitCommonControls();
    }
    // Registers the template at the requested size before creating the dialog, so each test can
    // choose its own size; the default is 353 by 240 dialog units.
    void open(int cx = 353, int cy = 240) {
        registerTestDialog(cx, cy);
        ASSERT_TRUE(page.Create(kDialog));
        ShowWindow(page.m_hWnd, SW_SHOW);
    }
    void TearDown() override {
        if (page.m_hWnd) page.DestroyWindow();
    }
    // A point of the client area in screen coordinates.
    POINT screen(HWND h, int x, int y) {
        POINT p{x, y};
        ClientToScreen(h, &p);
        return p;
    }
    TestRoot root;
    Page page;
};

// The default picture is stretched over the whole client area. A picture exactly one pixel wider
// and taller is drawn at its own size, so each pixel equals unique(x, y). A picture two pixels
// larger is squeezed, so the last client pixel shows the picture's last pixel, (c.right + 1,
// c.bottom + 1).
TEST_F(Skin, BackgroundStretchedUnlessOnePixelLargerThanTheClientArea) {
    open();
    RECT c{};
    GetClientRect(page.m_hWnd, &c);
    ASSERT_EQ(c.right, framework::dluToPixelsX(353));
    ASSERT_EQ(c.bottom, framework::dluToPixelsY(240));
    EXPECT_FALSE(page.tiled());
    // The default picture stretched over the whole client area.
    framework::Raster r = framework::drawWindow(page.m_hWnd);
    EXPECT_EQ(r.pixel(0, 0), backgroundPixel(0, 0));
    EXPECT_EQ(r.pixel(c.right - 1, c.bottom - 1), backgroundPixel(kBackgroundWidth - 1, kBackgroundHeight - 1));
    EXPECT_EQ(r.pixel(c.right / 2, 5), backgroundPixel(kBackgroundWidth / 2, 1));

    // Exactly one pixel wider and taller: drawn at its own size.
    registerUnique(c.right + 1, c.bottom + 1);
    ASSERT_TRUE(page.SetBackgroundBitmap(kUniquePicture, false));
    r = framework::drawWindow(page.m_hWnd);
    for (POINT p : {POINT{0, 0}, POINT{c.right - 1, c.bottom - 1}, POINT{300, 200}, POINT{c.right - 1, 3}})
        EXPECT_EQ(r.pixel(p.x, p.y), unique(p.x, p.y)) << p.x << "," << p.y;

    // Two pixels larger: stretched (squeezed), so the far corner shows the picture's far corner.
    registerUnique(c.right + 2, c.bottom + 2);
    ASSERT_TRUE(page.SetBackgroundBitmap(kUniquePicture, false));
    r = framework::drawWindow(page.m_hWnd);
    EXPECT_EQ(r.pixel(c.right - 1, c.bottom - 1), unique(c.right + 1, c.bottom + 1));
}

TEST_F(Skin, TiledPictureFillColourAndMissingPicture) {
    open();
    ASSERT_TRUE(page.SetBackgroundBitmap(IDB_BACKGROUND, true));
    framework::Raster r = framework::drawWindow(page.m_hWnd);
    // Points one tile apart across, down and diagonally must all equal the same picture pixel (5,
    // 7).
    for (POINT p : {POINT{5, 7}, POINT{kBackgroundWidth + 5, 7}, POINT{5, kBackgroundHeight + 7},
                    POINT{3 * kBackgroundWidth + 5, 2 * kBackgroundHeight + 7}})
        EXPECT_EQ(r.pixel(p.x, p.y), backgroundPixel(5, 7)) << p.x << "," << p.y;

    // SetFillColor returns the previous colour, which starts as CLR_INVALID. The raster stores
    // colours as 0xRRGGBB, so RGB(10, 20, 30) reads back as 0x0A141E.
    EXPECT_EQ(page.SetFillColor(RGB(10, 20, 30)), CLR_INVALID);
    page.SendMessage(WM_SIZE, 0, 0);
    r = framework::drawWindow(page.m_hWnd);
    EXPECT_EQ(r.pixel(300, 300), 0x0A141Eu);
    EXPECT_EQ(page.SetFillColor(CLR_INVALID), RGB(10, 20, 30));

    // A picture that is not there: no picture, the default erase.
    EXPECT_FALSE(page.SetBackgroundBitmap(4321, false));
    EXPECT_EQ(page.backgroundBitmap(), 0u);
    r = framework::drawWindow(page.m_hWnd);
    EXPECT_EQ(r.pixel(300, 300), framework::kFace);
}

// Hovering over the button gives it the focus, writes its help text, shows the focused picture and
// sets the hand cursor. BM_SETSTATE shows the pressed picture while it is held.
TEST_F(Skin, HoverPressAndLeaveShowTheirPicturesAndHelpText) {
    open();
    ASSERT_TRUE(page.button.SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_PRESSED, IDB_BUTTON_FOCUSED, 0));
    RECT b{};
    GetClientRect(page.button.m_hWnd, &b);
    EXPECT_EQ(b.right, kButtonWidth);
    EXPECT_EQ(b.bottom, kButtonHeight);
    RECT wr{};
    GetWindowRect(page.button.m_hWnd, &wr);
    POINT bp{wr.left, wr.top};
    ScreenToClient(page.m_hWnd, &bp);
    auto face = [&] { return framework::drawWindow(page.m_hWnd).pixel(bp.x + 3, bp.y + 3); };

    EXPECT_EQ(face(), kButtonNormalColour);
    POINT over = screen(page.button.m_hWnd, 5, 5);
    EXPECT_EQ(framework::ui::moveMouse(over.x, over.y), page.button.m_hWnd);
    EXPECT_EQ(GetFocus(), page.button.m_hWnd);
    EXPECT_EQ(framework::ui::text(page.help.m_hWnd), "Closes the page");
    EXPECT_EQ(face(), kButtonFocusedColour);
    HCURSOR hand = LoadCursorA(kAppModule, MAKEINTRESOURCEA(IDC_HANDCURSOR));
    EXPECT_EQ(GetCursor(), hand);

    page.button.SendMessage(BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(face(), kButtonPressedColour);
    page.button.SendMessage(BM_SETSTATE, FALSE, 0);

    // Onto the page's background: the hidden button takes the focus.
    POINT away = screen(page.m_hWnd, 400, 300);
    EXPECT_EQ(framework::ui::moveMouse(away.x, away.y), page.m_hWnd);
    EXPECT_EQ(GetFocus(), page.hiddenButton());
    EXPECT_FALSE(IsWindowVisible(page.hiddenButton()));
    EXPECT_EQ(framework::ui::text(page.help.m_hWnd), "");
    EXPECT_EQ(face(), kButtonNormalColour);

    // Disabled without a disabled picture: the normal one.
    page.button.EnableWindow(FALSE);
    EXPECT_EQ(face(), kButtonNormalColour);
}

// The caption over the face: how far its pixels lie from the face colour
// (the largest difference of one channel).
int captionContrast(const framework::Raster& r, const RECT& b, uint32_t face) {
    int most = 0;
    for (int y = b.top + 2; y < b.bottom - 2; ++y)
        for (int x = b.left + 2; x < b.right - 2; ++x) {
            uint32_t p = r.pixel(x, y);
            for (int shift : {0, 8, 16})
                most = std::max(most, std::abs(int((p >> shift) & 0xFF) - int((face >> shift) & 0xFF)));
        }
    return most;
}

TEST_F(Skin, AnEnabledCaptionStandsOutFromItsFaceMoreThanADisabledOne) {
    open();
    ASSERT_TRUE(page.button.SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_PRESSED, IDB_BUTTON_FOCUSED, 0));
    RECT wr{};
    GetWindowRect(page.button.m_hWnd, &wr);
    POINT bp{wr.left, wr.top};
    ScreenToClient(page.m_hWnd, &bp);
    RECT b{bp.x, bp.y, bp.x + kButtonWidth, bp.y + kButtonHeight};
    int enabled = captionContrast(framework::drawWindow(page.m_hWnd), b, kButtonNormalColour);
    page.button.EnableWindow(FALSE);
    int disabled = captionContrast(framework::drawWindow(page.m_hWnd), b, kButtonNormalColour);
    EXPECT_GT(enabled, 100) << "the dark caption reads on the face";
    EXPECT_GT(enabled, disabled + 40) << "the embossed grey caption of a disabled button fades into the face";
}

// A missing focused picture makes SetBitmaps fail, yet the normal picture still draws while the
// button has the focus.
TEST_F(Skin, MissingFocusedPictureFailsButNormalShows) {
    open();
    EXPECT_FALSE(page.button.SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_PRESSED, 4444, 0));
    EXPECT_EQ(page.button.palette(), 0u);  // a 24-bit picture has no colour table
    SetFocus(page.button.m_hWnd);
    RECT wr{};
    GetWindowRect(page.button.m_hWnd, &wr);
    POINT bp{wr.left, wr.top};
    ScreenToClient(page.m_hWnd, &bp);
    EXPECT_EQ(framework::drawWindow(page.m_hWnd).pixel(bp.x + 3, bp.y + 3), kButtonNormalColour);
    // An 8-bit picture brings a palette of its colour table.
    EXPECT_TRUE(page.button.SetBitmaps(IDB_BACKGROUND, 0, 0, 0));
    WORD entries = 0;
    // For a palette, GetObjectA fills a WORD with its number of entries, here the 256 of the 8-bit
    // picture's colour table.
    EXPECT_TRUE(GetObjectA(page.button.palette(), sizeof entries, &entries));
    EXPECT_EQ(entries, 256);
    // A missing normal picture fails the call and leaves the Normal slot empty.
    EXPECT_FALSE(page.button.SetBitmaps(4444, 0, 0, 0));
    EXPECT_EQ(page.button.bitmap(CSkinButton::Normal), 0u);
}

TEST_F(Skin, HeadingLabelGetsThePageStaticBrushUnlessColourStaticsAreOff) {
    open();
    // Each setter returns the label, so the calls chain; the size 18 becomes lfHeight -18, a
    // character height in the LOGFONT convention.
    page.heading.SetFontName("Arial").SetBold(true).SetItalic(true).SetFontSize(18).SetTextColor(RGB(100, 101, 111));
    const LOGFONTA& lf = page.heading.fontDescription();
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfHeight, -18);

    HDC dc = GetDC(page.m_hWnd);
    // The page answers by setting the label's text colour, transparent mode and a background of
    // RGB(175, 168, 175), selecting the label's font into the DC, and returning a brush of that
    // same colour.
    auto brush = static_cast<HBRUSH>(
        SendMessageA(page.m_hWnd, WM_CTLCOLORSTATIC, static_cast<WPARAM>(dc), static_cast<LPARAM>(page.heading.m_hWnd)));
    EXPECT_EQ(GetTextColor(dc), RGB(100, 101, 111));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(GetBkColor(dc), RGB(175, 168, 175));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), page.heading.font());
    LOGBRUSH lb{};
    ASSERT_TRUE(GetObjectA(brush, sizeof lb, &lb));
    EXPECT_EQ(lb.lbColor, RGB(175, 168, 175));

    // Colour statics off: the label's own answer, its default brush, then its own background.
    page.colourStatics = 0;
    brush = static_cast<HBRUSH>(
        SendMessageA(page.m_hWnd, WM_CTLCOLORSTATIC, static_cast<WPARAM>(dc), static_cast<LPARAM>(page.heading.m_hWnd)));
    EXPECT_EQ(brush, page.heading.defaultBrush());
    page.heading.SetBackground(RGB(0, 0, 0)).SetTextColor(RGB(255, 255, 255));
    brush = static_cast<HBRUSH>(
        SendMessageA(page.m_hWnd, WM_CTLCOLORSTATIC, static_cast<WPARAM>(dc), static_cast<LPARAM>(page.heading.m_hWnd)));
    EXPECT_EQ(brush, page.heading.backgroundBrush());
    ReleaseDC(page.m_hWnd, dc);

    // A system colour change makes a new default brush of the button face.
    HBRUSH before = page.heading.defaultBrush();
    page.heading.SendMessage(0x0015, 0, 0);
    ASSERT_TRUE(GetObjectA(page.heading.defaultBrush(), sizeof lb, &lb));
    EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_BTNFACE));
    (void)before;
}

}  // namespace
