// One file that includes both drawing call sets: the printer graphics
// system's and the framework's window drawing. Their records are one type,
// so the same packed DIB and the same LOGBRUSH go to either; a name the two
// share is called by its namespace. (The printer graphics system draws on
// printer DCs only, which its own tests cover.)
#include <gtest/gtest.h>

#include <cstring>

#include "platform/framework/paint.h"
#include "platform/gdi/gdi.h"
#include "tests/support/testroot.h"

namespace {

TEST(BothCallSets, OneSetOfRecordsServesBoth) {
    TestRoot root;
    // 4 by 2 pixels at 4 bits a pixel, bottom row first, two colours.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } dib{{sizeof(BITMAPINFOHEADER), 4, 2, 1, 4, BI_RGB, 0, 0, 0, 2, 0}, {{0, 0, 255, 0}, {255, 128, 0, 0}}};
    const BYTE rows[8] = {0x01, 0x10, 0, 0,   // bottom: red, blue, blue, red
                          0x11, 0x00, 0, 0};  // top: blue, blue, red, red
    const auto* info = reinterpret_cast<const BITMAPINFO*>(&dib);
    struct {
        decltype(dib) info;
        BYTE rows[8];
    } packed;

    // The printer graphics system takes the packed DIB as a pattern brush,
    // and its header for a DIB section of the same size and depth.
    packed.info = dib;
    std::memcpy(packed.rows, rows, sizeof rows);
    HBRUSH pattern = CreateDIBPatternBrushPt(&packed, DIB_RGB_COLORS);
    EXPECT_NE(pattern, 0u);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(0, info, DIB_RGB_COLORS, &bits, 0, 0);
    ASSERT_NE(section, 0u);
    ASSERT_NE(bits, nullptr);

    // The window drawing: a memory DC over a bitmap of the screen.
    HDC screen = GetDC(0);
    HDC windowSide = paint::CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 2);
    HGDIOBJ old = paint::SelectObject(windowSide, bitmap);
    EXPECT_EQ(paint::SetDIBitsToDevice(windowSide, 0, 0, 4, 2, 0, 0, 0, 2, rows, info, DIB_RGB_COLORS), 2);

    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 128, 255);
    const COLORREF want[2][4] = {{blue, blue, red, red}, {red, blue, blue, red}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(windowSide, x, y), want[y][x]) << x << "," << y;

    // A brush described by one call set makes a pen in the other.
    HBRUSH brush = paint::CreateSolidBrush(blue);
    LOGBRUSH described{};
    ASSERT_EQ(GetObjectA(brush, sizeof described, &described), int(sizeof described));
    EXPECT_EQ(described.lbColor, blue);
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, &described, 0, nullptr);
    EXPECT_NE(pen, 0u);

    EXPECT_TRUE(gdi::DeleteObject(pen));
    EXPECT_TRUE(paint::DeleteObject(brush));
    paint::SelectObject(windowSide, old);
    EXPECT_TRUE(paint::DeleteObject(bitmap));
    EXPECT_TRUE(paint::DeleteDC(windowSide));
    ReleaseDC(0, screen);
    EXPECT_TRUE(gdi::DeleteObject(section));
    EXPECT_TRUE(gdi::DeleteObject(pattern));
}

}  // namespace
