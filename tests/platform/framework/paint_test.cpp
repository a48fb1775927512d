// Windows painting themselves through DCs: shapes, blits with masks, text
// in chosen fonts, owner-drawn buttons and colour messages, all landing in
// the window's framebuffer and its picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/framework/afx.h"
#include "platform/framework/afxgdi.h"
#include "platform/framework/paint.h"
#include "platform/framework/picture.h"
#include "platform/framework/resources.h"
#include "tests/platform/framework/fixture.h"

using namespace fwtest;
using namespace framework;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;

int g_paints = 0;

// Paints a red block, a green rectangle with a blue outline, a black
// triangle and a black diagonal line over a white (class brush) background.
LRESULT shapesProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m != WM_PAINT) return DefWindowProcA(h, m, w, l);
    ++g_paints;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT block{10, 10, 30, 30};
    FillRect(dc, &block, red);
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HGDIOBJ oldPen = SelectObject(dc, blue);
    HGDIOBJ oldBrush = SelectObject(dc, green);
    Rectangle(dc, 40, 10, 70, 30);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    POINT tri[3] = {{10, 60}, {50, 60}, {10, 40}};
    Polygon(dc, tri, 3);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, 60, 40, nullptr);
    LineTo(dc, 80, 60);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_TRUE(DeleteObject(blue));
    EXPECT_TRUE(DeleteObject(green));
    EndPaint(h, &ps);
    return 0;
}

void registerShapes() {
    WNDCLASSEXA probe{};
    if (GetClassInfoExA(0, "PaintShapes", &probe)) return;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = shapesProc;
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "PaintShapes";
    ASSERT_NE(RegisterClassExA(&wc), 0);
}

void pump() {
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

class Paint : public Framework {};

TEST_F(Paint, WindowPaintsShapesIntoItsFramebuffer) {
    registerShapes();
    HWND h = CreateWindowExA(0, "PaintShapes", "Shapes", WS_POPUP | WS_VISIBLE, 100, 100, 100, 80, 0, 0, 0, nullptr);
    ASSERT_NE(h, 0u);
    g_paints = 0;
    Raster r = drawWindow(h);
    EXPECT_EQ(g_paints, 1);
    ASSERT_EQ(r.width(), 100);
    ASSERT_EQ(r.height(), 80);
    EXPECT_EQ(r.pixel(5, 5), kWhite);  // erased with the class brush
    EXPECT_EQ(r.pixel(10, 10), kRed);
    EXPECT_EQ(r.pixel(29, 29), kRed);
    EXPECT_EQ(r.pixel(30, 30), kWhite);  // right and bottom are outside
    EXPECT_EQ(r.pixel(40, 10), kBlue);   // outline
    EXPECT_EQ(r.pixel(69, 29), kBlue);
    EXPECT_EQ(r.pixel(55, 20), kGreen);  // inside
    EXPECT_EQ(r.pixel(70, 20), kWhite);
    EXPECT_EQ(r.pixel(12, 57), kBlack);  // inside the triangle
    EXPECT_EQ(r.pixel(45, 45), kWhite);  // beyond its slanted side
    EXPECT_EQ(r.pixel(70, 50), kBlack);  // on the line
    EXPECT_EQ(r.pixel(80, 60), kWhite);  // its last point is not drawn

    // Drawing outside WM_PAINT (a timer's border) stays in the framebuffer.
    HDC wdc = GetWindowDC(h);
    ASSERT_NE(wdc, 0u);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT all{0, 0, 100, 80};
    FrameRect(wdc, &all, blue);
    EXPECT_EQ(ReleaseDC(h, wdc), 1);
    DeleteObject(blue);
    Raster now = currentPicture(h);
    EXPECT_EQ(now.pixel(0, 40), kBlue);
    EXPECT_EQ(now.pixel(10, 10), kRed);

    // An invalidated window is painted by the message loop; UpdateWindow paints at once.
    InvalidateRect(h, nullptr, TRUE);
    pump();
    EXPECT_EQ(g_paints, 2);
    EXPECT_EQ(currentPicture(h).pixel(0, 40), kWhite);  // erased and painted again
    RedrawWindow(h, nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_EQ(g_paints, 3);
    UpdateWindow(h);  // valid: nothing to paint
    EXPECT_EQ(g_paints, 3);
    DestroyWindow(h);
    EXPECT_EQ(GetWindowDC(h), 0u);
}

TEST_F(Paint, MaskAndImageBlitsAndStretchedResourceBitmaps) {
    HDC screen = GetDC(0);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    HDC dst = CreateCompatibleDC(screen), mask = CreateCompatibleDC(screen), image = CreateCompatibleDC(screen);
    HBITMAP dstBm = CreateCompatibleBitmap(screen, 8, 8), maskBm = CreateCompatibleBitmap(screen, 8, 8),
            imageBm = CreateCompatibleBitmap(screen, 8, 8);
    HGDIOBJ oldDst = SelectObject(dst, dstBm);
    SelectObject(mask, maskBm);
    SelectObject(image, imageBm);
    RECT all{0, 0, 8, 8}, square{2, 2, 6, 6};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255)), red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dst, &all, blue);
    FillRect(mask, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FillRect(mask, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    FillRect(image, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    FillRect(image, &square, red);
    ASSERT_TRUE(BitBlt(dst, 0, 0, 8, 8, mask, 0, 0, SRCAND));
    ASSERT_TRUE(BitBlt(dst, 0, 0, 8, 8, image, 0, 0, SRCPAINT));
    EXPECT_EQ(GetPixel(dst, 3, 3), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dst, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dst, 7, 5), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dst, 8, 0), CLR_INVALID);
    ASSERT_TRUE(BitBlt(dst, 0, 0, 2, 2, 0, 0, 0, DSTINVERT));
    EXPECT_EQ(GetPixel(dst, 0, 0), RGB(255, 255, 0));
    // Selected objects are not deleted; a DC saved and restored gets its objects back.
    EXPECT_FALSE(DeleteObject(dstBm));
    int level = SaveDC(dst);
    EXPECT_EQ(level, 1);
    SelectObject(dst, maskBm);
    SetTextColor(dst, RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(dst, 3, 3), RGB(0, 0, 0));
    EXPECT_TRUE(RestoreDC(dst, -1));
    EXPECT_EQ(GetPixel(dst, 3, 3), RGB(255, 0, 0));
    EXPECT_EQ(GetTextColor(dst), RGB(0, 0, 0));
    EXPECT_FALSE(RestoreDC(dst, -1));

    // A 2 x 2 bitmap resource with a colour table, stretched to 4 x 4.
    registerBitmap(0, 500, makeDib8(2, 2, {0x00FF00, 0xFFFF00}, {0, 1, 1, 0}));
    HBITMAP picture = LoadBitmapA(0, MAKEINTRESOURCEA(500));
    ASSERT_NE(picture, 0u);
    BITMAP info{};
    ASSERT_EQ(GetObjectA(picture, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_EQ(info.bmHeight, 2);
    HDC pic = CreateCompatibleDC(screen);
    SelectObject(pic, picture);
    ASSERT_TRUE(StretchBlt(dst, 0, 0, 4, 4, pic, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(GetPixel(dst, 1, 1), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dst, 3, 0), RGB(255, 255, 0));
    EXPECT_EQ(GetPixel(dst, 0, 3), RGB(255, 255, 0));
    EXPECT_EQ(GetPixel(dst, 3, 3), RGB(0, 255, 0));
    // The same resource through FindResource/LockResource and CreateDIBitmap.
    HRSRC res = FindResourceA(0, MAKEINTRESOURCEA(500), RT_BITMAP);
    ASSERT_NE(res, 0u);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(0, res)));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(SizeofResource(0, res), 40u + 8u + 8u);
    const BYTE* bits = reinterpret_cast<const BYTE*>(header) + 40 + 8;
    HBITMAP made = CreateDIBitmap(screen, header, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
    ASSERT_NE(made, 0u);
    SelectObject(pic, made);
    EXPECT_EQ(GetPixel(pic, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(pic, 1, 0), RGB(255, 255, 0));
    // Palettes are kept and selected, with nothing to realise on a true-colour raster.
    std::vector<BYTE> store(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(store.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    HPALETTE pal = CreatePalette(lp);
    ASSERT_NE(pal, 0u);
    HPALETTE oldPal = SelectPalette(dst, pal, FALSE);
    EXPECT_EQ(oldPal, GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(RealizePalette(dst), 0u);
    WORD entries = 0;
    EXPECT_EQ(GetObjectA(pal, sizeof entries, &entries), 2);
    EXPECT_EQ(entries, 256);
    SelectPalette(dst, oldPal, FALSE);

    SelectObject(dst, oldDst);
    for (HDC d : {dst, mask, image, pic}) EXPECT_TRUE(DeleteDC(d));
    for (HGDIOBJ o : {dstBm, maskBm, imageBm, picture, made, blue, red, pal}) EXPECT_TRUE(DeleteObject(o));
    EXPECT_EQ(ReleaseDC(0, screen), 1);
}

TEST_F(Paint, MalformedBitmapResourcesAreRefused) {
    std::vector<BYTE> good = makeDib8(4, 4, {0xFF0000}, std::vector<BYTE>(16, 0));
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"rows cut short", std::vector<BYTE>(good.begin(), good.end() - 1)});
    std::vector<BYTE> colours = good;
    colours[32] = 0x01;  // 257 colours for 8 bits a pixel
    colours[33] = 0x01;
    cases.push_back({"colour table beyond the bits", colours});
    std::vector<BYTE> header = good;
    header[0] = 0xFF;  // header longer than the resource
    cases.push_back({"header size", header});
    std::vector<BYTE> wide = good;
    wide[7] = 0x7F;  // width 2^30
    cases.push_back({"width", wide});
    cases.push_back({"header cut short", std::vector<BYTE>(good.begin(), good.begin() + 20)});
    int id = 600;
    for (const Case& c : cases) {
        registerBitmap(0, id, c.bytes);
        EXPECT_EQ(LoadBitmapA(0, MAKEINTRESOURCEA(id)), 0u) << c.what;
        ++id;
    }
    // CreateDIBitmap over a resource's bytes stops at the resource's end.
    registerBitmap(0, 700, std::vector<BYTE>(good.begin(), good.end() - 4));
    HRSRC res = FindResourceA(0, MAKEINTRESOURCEA(700), RT_BITMAP);
    const auto* h = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(0, res)));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(CreateDIBitmap(0, h, CBM_INIT, reinterpret_cast<const BYTE*>(h) + 44, reinterpret_cast<const BITMAPINFO*>(h),
                             DIB_RGB_COLORS),
              0u);
    EXPECT_EQ(LoadBitmapA(0, MAKEINTRESOURCEA(701)), 0u);  // missing
}

// Text in a 20-pixel bold "Arial", red on a transparent background, centred.
TEST_F(Paint, TextInAChosenFontAndColourStaysInItsRectangle) {
    HDC screen = GetDC(0);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bm = CreateCompatibleBitmap(screen, 200, 60);
    SelectObject(dc, bm);
    RECT all{0, 0, 200, 60};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HFONT font = CreateFontA(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, "Arial");
    HFONT small = CreateFontA(-10, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, "Arial");
    ASSERT_NE(font, 0u);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    RECT box{50, 10, 150, 50};
    RECT calc = box;
    int height = DrawTextA(dc, "Copy", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "Copy", 4, &extent));
    EXPECT_EQ(calc.right - calc.left, extent.cx);
    EXPECT_EQ(height, extent.cy);
    EXPECT_GE(extent.cy, 20);
    EXPECT_LE(extent.cy, 26);
    EXPECT_EQ(GetPixel(dc, 100, 30), RGB(255, 255, 255));  // nothing drawn by measuring
    DrawTextA(dc, "Copy", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    int reds = 0, outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            bool inBox = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            if (!inBox && c != RGB(255, 255, 255)) ++outside;
            if (inBox && GetRValue(c) > 200 && GetGValue(c) < 80) ++reds;
            // Centred: no ink near the box's left and right ends.
            if (inBox && (x < box.left + 10 || x >= box.right - 10)) {
                EXPECT_EQ(c, RGB(255, 255, 255)) << x << "," << y;
            }
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(reds, 40);
    SelectObject(dc, small);
    SIZE smallExtent{};
    GetTextExtentPoint32A(dc, "Copy", 4, &smallExtent);
    EXPECT_LT(smallExtent.cx, extent.cx);
    // Opaque text fills its cell with the background colour; word breaks make lines.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 255));
    TextOutA(dc, 0, 0, "ab", 2);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
    RECT narrow{0, 0, 40, 0};
    int twoLines = DrawTextA(dc, "one two three", -1, &narrow, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_GE(twoLines, 2 * smallExtent.cy);
    LOGFONTA lf{};
    ASSERT_EQ(GetObjectA(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    SelectObject(dc, oldFont);
    DeleteDC(dc);
    for (HGDIOBJ o : {bm, font, small}) EXPECT_TRUE(DeleteObject(o));
    ReleaseDC(0, screen);
    // The stock GUI font is there and cannot be deleted.
    HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
    ASSERT_NE(gui, 0u);
    EXPECT_EQ(GetObjectType(gui), OBJ_FONT);
    EXPECT_TRUE(DeleteObject(gui));
    EXPECT_EQ(GetObjectType(gui), OBJ_FONT);
}

std::vector<UINT> g_itemStates;
HBRUSH g_labelBrush = 0;

INT_PTR ownerDrawProc(HWND, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
        g_itemStates.push_back(dis->itemState);
        HBRUSH b = CreateSolidBrush((dis->itemState & ODS_DISABLED) ? RGB(128, 128, 128)
                                    : (dis->itemState & ODS_SELECTED) ? RGB(0, 0, 255)
                                                                      : RGB(0, 255, 0));
        FillRect(dis->hDC, &dis->rcItem, b);
        DeleteObject(b);
        return TRUE;
    }
    if (m == WM_CTLCOLORSTATIC && GetDlgCtrlID(static_cast<HWND>(l)) == 20) {
        SetTextColor(static_cast<HDC>(w), RGB(255, 255, 255));
        SetBkMode(static_cast<HDC>(w), TRANSPARENT);
        return static_cast<INT_PTR>(g_labelBrush);
    }
    return FALSE;
}

TEST_F(Paint, OwnerDrawnButtonsAndColouredStaticsLandInThePicture) {
    DialogTemplate t;
    t.style = WS_POPUP;  // no caption: the picture starts at the client area
    t.cx = 120;  // 180 pixels
    t.cy = 60;   // 97 pixels
    t.items = {{"Button", "", 10, BS_OWNERDRAW | WS_TABSTOP, 0, 8, 8, 40, 16},   // 12,13 .. 72,39
               {"Static", "Ink", 20, 0, 0, 60, 8, 40, 10},                      // 90,13 .. 150,29
               {"Static", "Plain", 21, 0, 0, 60, 30, 40, 10}};                  // 90,48 .. 150,64
    g_itemStates.clear();
    g_labelBrush = CreateSolidBrush(RGB(255, 0, 255));
    HWND dlg = CreateDialogIndirectParamA(0, &t, 0, ownerDrawProc, 0);
    ASSERT_NE(dlg, 0u);
    Raster r = drawWindow(dlg);
    ASSERT_EQ(g_itemStates.size(), 1u);
    EXPECT_EQ(g_itemStates[0] & (ODS_SELECTED | ODS_DISABLED), 0u);
    EXPECT_EQ(r.pixel(14, 15), kGreen);
    EXPECT_EQ(r.pixel(71, 38), kGreen);
    EXPECT_EQ(r.pixel(73, 20), kFace);       // the dialog's own background
    EXPECT_EQ(r.pixel(91, 14), 0xFF00FFu);   // the static's background from its parent's brush
    EXPECT_EQ(r.pixel(91, 49), kFace);       // the other static keeps the dialog's
    bool whiteInk = false;
    for (int y = 13; y < 29; ++y)
        for (int x = 90; x < 150; ++x) whiteInk = whiteInk || ((r.pixel(x, y) >> 8) & 0xFF) > 0xE0;  // white over magenta
    EXPECT_TRUE(whiteInk);

    HWND button = GetDlgItem(dlg, 10);
    SetFocus(button);
    SendMessageA(button, BM_SETSTATE, TRUE, 0);
    r = drawWindow(dlg);
    ASSERT_EQ(g_itemStates.size(), 2u);
    EXPECT_EQ(g_itemStates[1] & (ODS_SELECTED | ODS_FOCUS), ODS_SELECTED | ODS_FOCUS);
    EXPECT_EQ(r.pixel(14, 15), kBlue);
    SendMessageA(button, BM_SETSTATE, FALSE, 0);
    EnableWindow(button, FALSE);
    r = drawWindow(dlg);
    EXPECT_NE(g_itemStates.back() & ODS_DISABLED, 0u);
    EXPECT_EQ(r.pixel(14, 15), 0x808080u);
    DestroyWindow(dlg);
    DeleteObject(g_labelBrush);
}

// A framework object over an edit: the edit paints its default look, then
// the object draws a flat one-pixel border over it through a window DC, as
// a flat-look manager does, and a gauge of its own through CPaintDC.
class FlatEdit : public CWnd {
public:
    static const MessageMap map;
    const MessageMap* GetMessageMap() const override { return &map; }
};
const MessageMap FlatEdit::map{&CWnd::map, {onMessage(WM_PAINT, [](CWnd& w, WPARAM, LPARAM) {
                                   LRESULT r = w.Default();  // the edit's own painting
                                   CWindowDC dc(&w);
                                   RECT box{};
                                   ::GetWindowRect(w.m_hWnd, &box);
                                   RECT frame{0, 0, box.right - box.left, box.bottom - box.top};
                                   dc.Draw3dRect(&frame, RGB(255, 0, 0), RGB(0, 0, 255));
                                   return r;
                               })}};

class Gauge : public CWnd {
public:
    static const MessageMap map;
    const MessageMap* GetMessageMap() const override { return &map; }
};
const MessageMap Gauge::map{&CWnd::map, {onMessage(WM_PAINT, [](CWnd& w, WPARAM, LPARAM) {
                                CPaintDC dc(&w);
                                dc.FillSolidRect(0, 0, 10, 10, RGB(32, 160, 64));
                                CFont font;
                                font.CreatePointFont(80, "MS Sans Serif");
                                dc.SelectObject(&font);
                                SIZE s = dc.GetTextExtent("4");
                                EXPECT_GT(s.cy, 8);
                                EXPECT_LT(s.cy, 16);
                                dc.SelectStockObject(SYSTEM_FONT);
                                return LRESULT{0};
                            })}};

TEST_F(Paint, FrameworkObjectsPaintOverTheControlsDefaultLook) {
    DialogTemplate t;
    t.style = WS_POPUP;
    t.cx = 100;
    t.cy = 40;
    t.items = {{"Edit", "", 10, 0, 0, 4, 4, 40, 12},          // 6,6 .. 66,25
               {"Static", "", 11, 0, 0, 50, 4, 20, 12}};      // 75,6 .. 105,25
    HWND dlg = CreateDialogIndirectParamA(0, &t, 0, nullptr, 0);
    ASSERT_NE(dlg, 0u);
    FlatEdit edit;
    Gauge gauge;
    ASSERT_TRUE(edit.SubclassDlgItem(10, CWnd::FromHandle(dlg)));
    ASSERT_TRUE(gauge.SubclassDlgItem(11, CWnd::FromHandle(dlg)));
    Raster r = drawWindow(dlg);
    EXPECT_EQ(r.pixel(6, 10), kRed);     // the border on the left
    EXPECT_EQ(r.pixel(65, 10), kBlue);   // and on the right
    EXPECT_EQ(r.pixel(30, 15), kWindow);  // the edit's own white inside
    EXPECT_EQ(r.pixel(76, 7), 0x20A040u);
    EXPECT_EQ(r.pixel(90, 20), kFace);
    // Locked or told not to redraw, the controls leave the picture as it is.
    HWND plain = GetDlgItem(dlg, 10);
    ASSERT_TRUE(LockWindowUpdate(dlg));
    EXPECT_FALSE(LockWindowUpdate(plain));  // one window at a time
    HDC locked = GetDC(plain);
    RECT all{0, 0, 60, 19};
    FillRect(locked, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(plain, locked);
    EXPECT_EQ(currentPicture(dlg).pixel(30, 15), kWindow);
    EXPECT_TRUE(LockWindowUpdate(0));
    edit.UnsubclassWindow();
    gauge.UnsubclassWindow();
    ShowWindow(dlg, SW_SHOW);  // painted by UpdateWindow from here on
    SendMessageA(plain, WM_SETREDRAW, FALSE, 0);
    SetWindowTextA(plain, "changed");
    HDC dc = GetDC(plain);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(plain, dc);
    InvalidateRect(plain, nullptr, TRUE);
    UpdateWindow(plain);
    EXPECT_EQ(currentPicture(dlg).pixel(30, 15), kBlack);
    SendMessageA(plain, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(plain, nullptr, TRUE);
    UpdateWindow(plain);
    EXPECT_EQ(currentPicture(dlg).pixel(60, 15), kWindow);
    DestroyWindow(dlg);
    CWnd::DeleteTempMap();
}

// A dialog that lets the default painting run first and then draws a red
// block through GetDC inside its group box, as a program adds a picture to
// a dialog.
WNDPROC g_dialogDefault = nullptr;
LRESULT drawAfterDefaultProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    LRESULT r = CallWindowProcA(g_dialogDefault, h, m, w, l);
    if (m == WM_PAINT) {
        HDC dc = GetDC(h);
        RECT block{40, 40, 60, 60};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &block, red);
        DeleteObject(red);
        ReleaseDC(h, dc);
    }
    return r;
}

TEST_F(Paint, DrawingAfterTheDialogsDefaultPaintingStaysInsideAGroupBox) {
    // The default painting erases the dialog; the group box then draws only
    // its frame and caption, so the block shows through it.
    DialogTemplate t;
    t.style = WS_POPUP;
    t.cx = 100;
    t.cy = 60;
    t.items = {{"Button", "Group", 10, BS_GROUPBOX, 0, 4, 4, 80, 48}};  // 6,6 .. 126,84
    HWND dlg = CreateDialogIndirectParamA(0, &t, 0, nullptr, 0);
    ASSERT_NE(dlg, 0u);
    g_dialogDefault = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(drawAfterDefaultProc)));
    Raster r = drawWindow(dlg);
    EXPECT_EQ(r.pixel(50, 50), kRed);
    EXPECT_EQ(r.pixel(100, 70), kFace);  // the rest of the inside is the dialog's
    SetWindowLongPtrA(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_dialogDefault));
    DestroyWindow(dlg);
}

}  // namespace

namespace {

// Reads a bitmap drawn through a memory DC back as DIB rows.
TEST(PaintDib, GetDIBitsCopiesScanLinesInTheDibsOrderAndChecksTheBitmap) {
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 5, 3);
    ASSERT_TRUE(dc && bmp);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 5, 3};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetPixel(dc, 0, 0, RGB(10, 20, 30));    // top-left
    SetPixel(dc, 4, 2, RGB(200, 100, 50));  // bottom-right
    SelectObject(dc, old);

    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[2];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(&info);
    // Without bits: the bitmap described.
    EXPECT_EQ(GetDIBits(dc, bmp, 0, 0, nullptr, bmi, DIB_RGB_COLORS), 3);
    EXPECT_EQ(info.h.biWidth, 5);
    EXPECT_EQ(info.h.biHeight, 3);
    EXPECT_EQ(info.h.biBitCount, 32);
    EXPECT_EQ(info.h.biSizeImage, 60u);

    // 24 bits, bottom-up: scan line 0 is the bottom row; rows padded to 16 bytes.
    info.h.biBitCount = 24;
    std::vector<BYTE> bits(64, 0xAA);
    EXPECT_EQ(GetDIBits(dc, bmp, 0, 3, bits.data(), bmi, DIB_RGB_COLORS), 3);
    EXPECT_EQ(info.h.biSizeImage, 48u);
    const BYTE bottomRight[] = {50, 100, 200};
    EXPECT_EQ(std::memcmp(&bits[12], bottomRight, 3), 0);
    EXPECT_EQ(bits[15], 0) << "padding";
    const BYTE topLeft[] = {30, 20, 10};
    EXPECT_EQ(std::memcmp(&bits[32], topLeft, 3), 0);
    EXPECT_EQ(bits[35], 255);
    EXPECT_EQ(bits[48], 0xAA) << "nothing past the lines asked for";

    // 32 bits, top-down, two lines asked from line 1 of three: rows 1 and 2.
    info.h.biBitCount = 32;
    info.h.biHeight = -3;
    std::fill(bits.begin(), bits.end(), 0xAA);
    EXPECT_EQ(GetDIBits(dc, bmp, 1, 2, bits.data(), bmi, DIB_RGB_COLORS), 2);
    const BYTE secondRowBottomRight[] = {50, 100, 200, 0};
    EXPECT_EQ(std::memcmp(&bits[20 + 16], secondRowBottomRight, 4), 0);
    EXPECT_EQ(bits[40], 0xAA);
    // Lines past the bitmap's are not copied nor counted.
    EXPECT_EQ(GetDIBits(dc, bmp, 2, 10, bits.data(), bmi, DIB_RGB_COLORS), 1);
    EXPECT_EQ(GetDIBits(dc, bmp, 3, 1, bits.data(), bmi, DIB_RGB_COLORS), 0);

    // A DIB wider and taller than the bitmap: zeros past its width, its rows only.
    info.h.biWidth = 7;
    info.h.biHeight = 10;
    std::vector<BYTE> wide(7 * 4 * 10, 0xAA);
    EXPECT_EQ(GetDIBits(dc, bmp, 0, 10, wide.data(), bmi, DIB_RGB_COLORS), 3);
    EXPECT_EQ(wide[5 * 4], 0);
    EXPECT_EQ(wide[3 * 28], 0xAA);

    // Refused: other depths, palette colours, a short header, an unknown bitmap or DC.
    const struct {
        WORD bitCount;
        UINT usage;
        DWORD size;
        HBITMAP bitmap;
        HDC dc;
    } refused[] = {{16, DIB_RGB_COLORS, 40, bmp, dc},
                   {32, DIB_PAL_COLORS, 40, bmp, dc},
                   {32, DIB_RGB_COLORS, 12, bmp, dc},
                   {32, DIB_RGB_COLORS, 40, 0x1234, dc},
                   {32, DIB_RGB_COLORS, 40, bmp, 0x1234}};
    for (const auto& k : refused) {
        info.h.biSize = k.size;
        info.h.biBitCount = k.bitCount;
        EXPECT_EQ(GetDIBits(k.dc, k.bitmap, 0, 3, wide.data(), bmi, k.usage), 0) << k.bitCount << " " << k.usage;
    }
    EXPECT_EQ(GetDIBits(dc, bmp, 0, 3, wide.data(), nullptr, DIB_RGB_COLORS), 0);
    DeleteObject(bmp);
    DeleteDC(dc);
}

}  // namespace

// A closed drop-down combo box is only its field: below it, over the rows
// its list takes when dropped, the parent's background shows, also when the
// list has a scroll bar and when a flat look draws over the box's window
// rectangle.
TEST_F(Paint, AClosedComboBoxLeavesItsListsPlaceToTheParent) {
    DialogTemplate t;
    t.style = WS_POPUP;
    t.cx = 160;
    t.cy = 80;
    t.items = {{"ComboBox", "", 10, CBS_DROPDOWNLIST | WS_VSCROLL, 0, 4, 4, 60, 60},
               {"ComboBox", "", 11, CBS_DROPDOWN, 0, 80, 4, 60, 60}};
    HWND dlg = CreateDialogIndirectParamA(0, &t, 0, nullptr, 0);
    ASSERT_NE(dlg, 0u);
    for (int id : {10, 11}) {
        HWND cb = GetDlgItem(dlg, id);
        SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
        SendMessageA(cb, CB_SETCURSEL, 0, 0);
    }
    FlatEdit flat;  // a frame drawn over the window rectangle
    ASSERT_TRUE(flat.SubclassDlgItem(10, CWnd::FromHandle(dlg)));
    Raster r = drawWindow(dlg);
    for (int id : {10, 11}) {
        HWND cb = GetDlgItem(dlg, id);
        RECT box{}, dialog{}, dropped{};
        GetWindowRect(cb, &box);
        GetWindowRect(dlg, &dialog);
        SendMessageA(cb, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
        EXPECT_EQ(box.bottom - box.top, kComboFieldHeight) << id << ": the window is the closed field";
        EXPECT_EQ(dropped.bottom - dropped.top, 98) << id << ": the list reaches the template's height";
        // Where the template put the box, below its field.
        RECT made{id == 10 ? 4 : 80, 4, id == 10 ? 64 : 140, 64};
        MapDialogRect(dlg, &made);
        int differing = 0;
        for (LONG y = made.top + kComboFieldHeight + 1; y < made.bottom; ++y)
            for (LONG x = made.left; x < made.right; ++x) differing += r.pixel(x, y) != kFace;
        EXPECT_EQ(differing, 0) << id;
        EXPECT_EQ(r.pixel(box.left - dialog.left + 5, box.top - dialog.top + 5), kWindow) << id << ": the field is drawn";
    }
    DestroyWindow(dlg);
}
