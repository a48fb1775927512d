// A dialog drawn to a picture: non-text pixels checked, and the PNG read back.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

#include "platform/framework/picture.h"
#include "tests/platform/framework/fixture.h"

using namespace fwtest;
using namespace framework;

namespace {

class Picture : public Framework {};

TEST_F(Picture, DialogIsDrawnWithCaptionControlsAndStates) {
    DialogTemplate t;
    t.cx = 160;  // 240 pixels
    t.cy = 80;   // 130 pixels
    t.caption = "Copy";
    t.items = {{"msctls_progress32", "", 10, 0, 0, 8, 8, 80, 8},  // 12,13 .. 132,26
               {"Button", "Fast", 11, BS_AUTOCHECKBOX, 0, 8, 30, 60, 10},
               {"Edit", "12", 12, 0, 0, 8, 50, 40, 12}};
    HWND dlg = CreateDialogIndirectParamA(0, &t, 0, nullptr, 0);
    ASSERT_NE(dlg, 0u);
    SendDlgItemMessageA(dlg, 10, PBM_SETPOS, 50, 0);
    CheckDlgButton(dlg, 11, BST_CHECKED);
    Raster r = drawWindow(dlg);
    EXPECT_EQ(r.width(), 240);
    EXPECT_EQ(r.height(), 130 + kCaptionHeight);
    EXPECT_EQ(r.pixel(200, 2), kCaption);
    EXPECT_EQ(r.pixel(235, 145), kFace);
    int y = kCaptionHeight + 19;
    EXPECT_EQ(r.pixel(20, y), kSelection);  // the first half is done
    EXPECT_EQ(r.pixel(120, y), kFace);      // the second is not
    EXPECT_EQ(r.pixel(12, y), kShadow);     // sunken border
    // The check box's mark: 13 pixels square at the left, filled inside when checked.
    int cy = kCaptionHeight + (49 + 65) / 2;
    EXPECT_EQ(r.pixel(12 + 6, cy), kText);
    CheckDlgButton(dlg, 11, BST_UNCHECKED);
    EXPECT_EQ(drawWindow(dlg).pixel(12 + 6, cy), kWindow);
    // The edit's white field right of its text.
    EXPECT_EQ(r.pixel(12 + 55, kCaptionHeight + 81 + 10), kWindow);

    std::string path = (root.path() / "copy.png").string();
    ASSERT_TRUE(drawWindowToPng(dlg, path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    EXPECT_EQ(png_get_image_width(png, info), 240u);
    EXPECT_EQ(png_get_image_height(png, info), 150u);
    png_bytepp rows = png_get_rows(png, info);
    png_bytep px = rows[2] + 200 * 3;
    EXPECT_EQ((uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2], kCaption);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    DestroyWindow(dlg);
    EXPECT_FALSE(drawWindowToPng(dlg, path));
}

}  // namespace
