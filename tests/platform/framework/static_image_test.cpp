// Picture statics: setting and answering their images, the size they take,
// who deletes the bitmaps, their pixels, and a dialog's drag icon.
#include <gtest/gtest.h>

#include "platform/framework/paint.h"
#include "platform/framework/picture.h"
#include "platform/framework/resources.h"
#include "tests/platform/framework/fixture.h"

using namespace fwtest;
using namespace framework;

namespace {

// Fixture for picture statics; bitmaps come from pixel functions so drawn pixels can be compared
// with the source.
class StaticImage : public Framework {
protected:
    // A bitmap of `w` x `h` from 0x00RRGGBB pixels, registered as resource `id` of module 0 and loaded.
    static HBITMAP bitmap(int id, int w, int h, uint32_t (*colour)(int x, int y)) {
        // Row-major fill, y outer and x inner, so px[y * w + x] = colour(x, y).
        std::vector<uint32_t> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px.push_back(colour(x, y));
        registerBitmap(0, id, makeDib(w, h, px));
        return LoadBitmapA(0, MAKEINTRESOURCEA(id));
    }
    // The client rect starts at 0,0, so right and bottom are the width and height.
    static SIZE clientSize(HWND h) {
        RECT r{};
        GetClientRect(h, &r);
        return {r.right, r.bottom};
    }
};

// Green top-left pixel, red left half, blue right half.
uint32_t halves(int x, int y) { return x == 0 && y == 0 ? 0x00FF00 : x < 6 ? 0xFF0000 : 0x0000FF; }
// A uniform grey, used where only the size matters.
uint32_t grey(int, int) { return 0x808080; }

TEST_F(StaticImage, SetAndGetAnswerThePreviousImageOfTheStaticsOwnType) {
    DialogTemplate t;
    t.cx = 200;
    t.cy = 100;
    t.items = {{"Static", "", 20, SS_BITMAP, 0, 8, 8, 40, 20},
               {"Static", "", 21, SS_ICON, 0, 60, 8, 40, 20},
               {"Static", "words", 22, SS_LEFT, 0, 8, 40, 40, 10}};
    HWND dlg = CreateDialogIndirectParamA(0, &t, 0, nullptr, 0);
    ASSERT_NE(dlg, 0u);
    HWND pic = GetDlgItem(dlg, 20), icon = GetDlgItem(dlg, 21), text = GetDlgItem(dlg, 22);
    HBITMAP a = bitmap(700, 12, 8, halves), b = bitmap(701, 30, 10, grey);
    registerIcon(0, 128);
    registerIcon(0, 129);
    HICON i1 = LoadIconA(0, MAKEINTRESOURCEA(128)), i2 = LoadIconA(0, MAKEINTRESOURCEA(129));

    // A new bitmap static holds no image.
    EXPECT_EQ(SendMessageA(pic, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(SendMessageA(pic, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(a)), 0);
    EXPECT_EQ(SendMessageA(pic, STM_GETIMAGE, IMAGE_BITMAP, 0), LRESULT(a));
    // Setting a bitmap resizes the static to the bitmap, 12 x 8 here.
    EXPECT_EQ(clientSize(pic).cx, 12);  // the static takes the bitmap's size
    EXPECT_EQ(clientSize(pic).cy, 8);
    // Each set returns the image it replaces.
    EXPECT_EQ(SendMessageA(pic, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(b)), LRESULT(a));
    EXPECT_EQ(clientSize(pic).cx, 30);
    // Refused without a change: another type, a handle that is no bitmap, a text static.
    EXPECT_EQ(SendMessageA(pic, STM_SETIMAGE, IMAGE_ICON, LPARAM(i1)), 0);
    EXPECT_EQ(SendMessageA(pic, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(0x12345)), 0);
    EXPECT_EQ(SendMessageA(pic, STM_GETIMAGE, IMAGE_ICON, 0), 0);
    EXPECT_EQ(SendMessageA(pic, STM_GETIMAGE, IMAGE_BITMAP, 0), LRESULT(b));
    EXPECT_EQ(SendMessageA(text, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(a)), 0);
    EXPECT_EQ(SendMessageA(text, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    // Icons: through either message, at the icon size.
    EXPECT_EQ(SendMessageA(icon, STM_SETICON, WPARAM(i1), 0), 0);
    EXPECT_EQ(SendMessageA(icon, STM_GETICON, 0, 0), LRESULT(i1));
    EXPECT_EQ(SendMessageA(icon, STM_SETIMAGE, IMAGE_ICON, LPARAM(i2)), LRESULT(i1));
    EXPECT_EQ(SendMessageA(icon, STM_GETIMAGE, IMAGE_ICON, 0), LRESULT(i2));
    // An icon static refuses a bitmap and keeps its 32 x 32 size.
    EXPECT_EQ(SendMessageA(icon, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(a)), 0);
    EXPECT_EQ(clientSize(icon).cx, 32);
    EXPECT_EQ(clientSize(icon).cy, 32);
    // Setting none answers the last and keeps the size.
    EXPECT_EQ(SendMessageA(pic, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(0)), LRESULT(b));
    EXPECT_EQ(SendMessageA(pic, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(clientSize(pic).cx, 30);
    // Setting repaints the static.
    ValidateRect(pic, nullptr);
    SendMessageA(pic, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(a));
    RECT dirty{};
    EXPECT_TRUE(GetUpdateRect(pic, &dirty, FALSE));
    DestroyWindow(dlg);
    // The caller's bitmaps outlive the static.
    EXPECT_EQ(GetObjectType(a), OBJ_BITMAP);
    EXPECT_EQ(GetObjectType(b), OBJ_BITMAP);
    DeleteObject(a);
    DeleteObject(b);
}

TEST_F(StaticImage, CreationTextLoadsTheBitmapWhichTheStaticDeletesUnlessHandedOver) {
    HBITMAP mine = bitmap(710, 12, 8, halves);
    DialogTemplate t;
    t.cx = 200;
    t.cy = 100;
    // "#710" names bitmap resource 710 of the dialog's module; each static loads it on creation,
    // and a missing id leaves the static empty.
    t.items = {{"Static", "#710", 30, SS_BITMAP, 0, 8, 8, 100, 40},
               {"Static", "#710", 31, SS_BITMAP, 0, 8, 50, 100, 40},
               {"Static", "#711", 32, SS_BITMAP, 0, 8, 70, 100, 10}};  // no such bitmap
    HWND dlg = CreateDialogIndirectParamA(0, &t, 0, nullptr, 0);
    ASSERT_NE(dlg, 0u);
    auto loaded = HBITMAP(SendDlgItemMessageA(dlg, 30, STM_GETIMAGE, IMAGE_BITMAP, 0));
    auto handedOver = HBITMAP(SendDlgItemMessageA(dlg, 31, STM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_NE(loaded, 0u);
    EXPECT_NE(loaded, handedOver);  // each static loads its own
    EXPECT_EQ(clientSize(GetDlgItem(dlg, 30)).cx, 12);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 32, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    // Handing in a bitmap returns the loaded one, which the static then stops deleting; the one
    // still loaded by static 30 is deleted with it.
    EXPECT_EQ(SendDlgItemMessageA(dlg, 31, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(mine)), LRESULT(handedOver));
    DestroyWindow(dlg);
    EXPECT_EQ(GetObjectType(loaded), 0u) << "deleted with its static";
    EXPECT_EQ(GetObjectType(handedOver), OBJ_BITMAP) << "the caller's once answered";
    EXPECT_EQ(GetObjectType(mine), OBJ_BITMAP);
    DeleteObject(handedOver);
    DeleteObject(mine);
}

TEST_F(StaticImage, BitmapIsDrawnAtTheCornerCentredOrStretched) {
    DialogTemplate t;
    t.cx = 200;
    t.cy = 100;
    // All three are 40 x 20 in dialog units; the plain one shrinks to the bitmap, the other two
    // keep their size.
    t.items = {{"Static", "", 40, SS_BITMAP, 0, 8, 8, 40, 20},
               {"Static", "", 41, SS_BITMAP | SS_CENTERIMAGE, 0, 60, 8, 40, 20},  // 60 x 33 pixels
               {"Static", "", 42, SS_BITMAP | SS_REALSIZECONTROL, 0, 120, 8, 40, 20}};
    HWND dlg = CreateDialogIndirectParamA(0, &t, 0, nullptr, 0);
    ASSERT_NE(dlg, 0u);
    HBITMAP a = bitmap(720, 12, 8, halves);
    for (int id : {40, 41, 42}) SendDlgItemMessageA(dlg, id, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(a));

    Raster corner = drawWindow(GetDlgItem(dlg, 40));
    EXPECT_EQ(corner.width(), 12);
    for (auto [x, y] : {std::pair{0, 0}, {3, 5}, {5, 7}, {6, 0}, {11, 7}}) EXPECT_EQ(corner.pixel(x, y), halves(x, y)) << x << "," << y;

    HWND centred = GetDlgItem(dlg, 41);
    EXPECT_EQ(clientSize(centred).cx, 60) << "keeps its size";
    Raster c = drawWindow(centred);
    // Centring 12 x 8 in 60 x 33 gives left (60-12)/2 = 24 and top (33-8)/2 = 12.
    int left = (60 - 12) / 2, top = (33 - 8) / 2;
    for (auto [x, y] : {std::pair{0, 0}, {3, 5}, {6, 1}, {11, 7}})
        EXPECT_EQ(c.pixel(left + x, top + y), halves(x, y)) << x << "," << y;
    // Outside the centred bitmap the static fills with the bitmap's top-left colour, green here,
    // both below it and just right of it.
    EXPECT_EQ(c.pixel(2, 30), 0x00FF00u) << "the rest in the top-left pixel's colour";
    EXPECT_EQ(c.pixel(left + 12, top), 0x00FF00u);

    // SS_REALSIZECONTROL stretches 12 x 8 to 60 x 33: pixel 20,20 maps to about source 4,4, in the
    // red half, and 59,32 to the blue corner.
    HWND stretched = GetDlgItem(dlg, 42);
    EXPECT_EQ(clientSize(stretched).cx, 60);
    Raster s = drawWindow(stretched);
    EXPECT_EQ(s.pixel(0, 0), 0x00FF00u);
    EXPECT_EQ(s.pixel(20, 20), 0xFF0000u);
    EXPECT_EQ(s.pixel(59, 32), 0x0000FFu);

    // A bitmap deleted behind the static's back draws nothing and breaks nothing.
    SendDlgItemMessageA(dlg, 40, STM_SETIMAGE, IMAGE_BITMAP, 0);
    SendDlgItemMessageA(dlg, 41, STM_SETIMAGE, IMAGE_BITMAP, 0);
    SendDlgItemMessageA(dlg, 42, STM_SETIMAGE, IMAGE_BITMAP, 0);
    HBITMAP gone = bitmap(721, 12, 8, halves);
    SendDlgItemMessageA(dlg, 40, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(gone));
    DeleteObject(gone);
    EXPECT_EQ(drawWindow(GetDlgItem(dlg, 40)).pixel(8, 4), kFace);
    DestroyWindow(dlg);
    DeleteObject(a);
}

TEST_F(StaticImage, IconsDrawTheirPictureWhenTheyHaveOne) {
    // All blue except a red top-left and a green bottom-right, so the corners show scaling and
    // orientation.
    std::vector<uint32_t> px(16 * 16, 0x0000FF);
    px[0] = 0xFF0000;                  // top-left red
    px[16 * 16 - 1] = 0x00FF00;        // bottom-right green
    // At 32 x 32 each source pixel covers two: 1,1 is still source 0,0 (red), 2,2 is source 1,1
    // (blue), 31,31 is source 15,15 (green).
    registerIcon(0, 300, makeDib(16, 16, px));  // drawn at 32 x 32: each pixel twice each way
    registerIcon(0, 301);
    HICON pictured = LoadIconA(0, MAKEINTRESOURCEA(300)), bare = LoadIconA(0, MAKEINTRESOURCEA(301));
    DialogTemplate t;
    t.cx = 200;
    t.cy = 100;
    t.items = {{"Static", "#300", 50, SS_ICON, 0, 8, 8, 40, 40},
               {"Static", "", 51, SS_ICON | SS_CENTERIMAGE, 0, 60, 8, 40, 40},  // 60 x 65 pixels
               {"Static", "#301", 52, SS_ICON, 0, 120, 8, 40, 40}};
    HWND dlg = CreateDialogIndirectParamA(0, &t, 0, nullptr, 0);
    ASSERT_NE(dlg, 0u);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 50, STM_GETICON, 0, 0), LRESULT(pictured));
    Raster r = drawWindow(GetDlgItem(dlg, 50));
    EXPECT_EQ(r.width(), 32);
    EXPECT_EQ(r.pixel(1, 1), 0xFF0000u);
    EXPECT_EQ(r.pixel(2, 2), 0x0000FFu);
    EXPECT_EQ(r.pixel(31, 31), 0x00FF00u);
    SendDlgItemMessageA(dlg, 51, STM_SETICON, WPARAM(pictured), 0);
    Raster c = drawWindow(GetDlgItem(dlg, 51));
    // Centred in 60 x 65 the icon's top-left lands at 14,16.
    EXPECT_EQ(c.pixel((60 - 32) / 2, (65 - 32) / 2), 0xFF0000u);
    EXPECT_EQ(c.pixel(2, 2), kFace) << "around an icon the background";
    EXPECT_EQ(drawWindow(GetDlgItem(dlg, 52)).pixel(10, 10), kFace) << "no picture, nothing drawn";
    // DrawIcon: the picture through a DC; nothing for a bare icon; FALSE for no icon.
    HDC dc = GetDC(dlg);
    // DrawIcon draws at 32 x 32 too: 152,80 is source 1,0, already blue.
    EXPECT_TRUE(DrawIcon(dc, 150, 80, pictured));
    EXPECT_EQ(GetPixel(dc, 150, 80), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 152, 80), RGB(0, 0, 255));
    // A bare icon draws nothing but still succeeds; an unknown icon or an unknown DC gives FALSE.
    EXPECT_TRUE(DrawIcon(dc, 100, 100, bare));
    EXPECT_FALSE(DrawIcon(dc, 100, 100, 0x1234));
    ReleaseDC(dlg, dc);
    EXPECT_FALSE(DrawIcon(0x4321, 0, 0, pictured));
    DestroyWindow(dlg);
    // Registered again, the icon has the new picture or none.
    registerIcon(0, 300, {1, 2, 3});  // no DIB
    EXPECT_FALSE(iconPicture(pictured));
    registerIcon(0, 300, makeDib(16, 16, px));
    EXPECT_TRUE(iconPicture(pictured));
    registerIcon(0, 300);
    EXPECT_FALSE(iconPicture(pictured));
}

TEST_F(StaticImage, MessageBoxShowsTheStockIconOfItsKind) {
    const std::pair<UINT, uintptr_t> kinds[] = {{MB_ICONERROR, IDI_HAND}, {MB_ICONQUESTION, IDI_QUESTION},
                                                {MB_ICONWARNING, IDI_EXCLAMATION}, {MB_ICONINFORMATION, IDI_ASTERISK}};
    for (auto [flag, id] : kinds) {
        LRESULT shown = 0;
        // The handler accepts every message box, reads the icon of its control 20 and closes it
        // with IDOK.
        script().on(ModalKind::MessageBox, [](const Modal&) { return true; }, [&](Modal& m) {
            shown = SendDlgItemMessageA(m.window, 20, STM_GETICON, 0, 0);
            EndDialog(m.window, IDOK);
        });
        MessageBoxA(0, "Paper jam", "Printer", MB_OK | flag);
        EXPECT_EQ(shown, LRESULT(LoadIconA(0, MAKEINTRESOURCEA(int(id))))) << flag;
    }
}

// Answers WM_QUERYDRAGICON with icon 128 and returns FALSE for every other message, leaving them
// to the default dialog handling.
INT_PTR answersDrag(HWND, UINT m, WPARAM, LPARAM) {
    return m == WM_QUERYDRAGICON ? INT_PTR(LoadIconA(0, MAKEINTRESOURCEA(128))) : FALSE;
}

TEST_F(StaticImage, DialogsDragIconIsTheClassIconTheStockOneOrTheProceduresAnswer) {
    // Icon 128 must be registered before the procedure and the class can load it.
    registerIcon(0, 128);
    DialogTemplate t;
    t.cx = 100;
    t.cy = 50;
    HWND plain = CreateDialogIndirectParamA(0, &t, 0, nullptr, 0);
    // With no procedure and the default dialog class, the answer is the stock IDI_APPLICATION
    // icon.
    EXPECT_EQ(SendMessageA(plain, WM_QUERYDRAGICON, 0, 0), LRESULT(LoadIconA(0, MAKEINTRESOURCEA(IDI_APPLICATION))));
    HWND answering = CreateDialogIndirectParamA(0, &t, 0, answersDrag, 0);
    EXPECT_EQ(SendMessageA(answering, WM_QUERYDRAGICON, 0, 0), LRESULT(LoadIconA(0, MAKEINTRESOURCEA(128))));
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // DefDlgProcA with DLGWINDOWEXTRA lets the class host a dialog, and its hIcon becomes the drag
    // icon.
    wc.lpfnWndProc = DefDlgProcA;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hIcon = LoadIconA(0, MAKEINTRESOURCEA(128));
    wc.lpszClassName = "IconDialog";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    t.className = "IconDialog";
    HWND classy = CreateDialogIndirectParamA(0, &t, 0, nullptr, 0);
    EXPECT_EQ(SendMessageA(classy, WM_QUERYDRAGICON, 0, 0), LRESULT(wc.hIcon));
    for (HWND h : {plain, answering, classy}) DestroyWindow(h);
    UnregisterClassA("IconDialog", 0);
}

}  // namespace
