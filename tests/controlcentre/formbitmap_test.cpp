// A Control Form with a picture of the program's bitmap resources printed
// on the installed K3820 printer: the sheet decoded from the printer's port
// and read as a scanned form shows the bitmap at its record's place, 900
// bitmap pixels to the inch, in its colour table's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "controlcentre/services/controlform.h"
#include "controlcentre/services/programpath.h"
#include "controlcentre/services/resourcebitmap.h"
#include "platform/ipc/globalmem.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "tests/support/decoder/cmdstream_decoder.h"
#include "tests/support/testroot.h"
#include "tools/install/install.h"
#include "tools/printlink/printlink.h"

using namespace tvn;

namespace formbitmap {
void registerHalfBlack(int id);
std::vector<BYTE> smallDib();
void registerBytes(int id, const std::vector<BYTE>& bytes);
}  // namespace formbitmap

namespace {

constexpr int kPicture = 900;  // left half black, right half white, through a two-entry table
constexpr int kMissing = 901;

// The printed sheet's black dots as a scanner sees them: a bottom-up 1-bit
// picture at 300 dots per inch cut to the inked area with a white margin.
HGLOBAL pictureOf(const cmdstream::Stream& s) {
    cmdstream::RenderParams rp;
    rp.config = 1;
    rp.resolutionMode = 1;
    rp.width = int(s.width) + 600;
    rp.height = 2 * int(s.length) + 600;
    rp.planes[0] = {208, 0};
    cmdstream::Planes p = cmdstream::render(s, 0, rp, 0);
    int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.count[0][size_t(y) * size_t(p.width) + size_t(x)]) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) return 0;
    const int margin = 40, w = x1 - x0 + 1 + 2 * margin, h = (y1 - y0 + 1) / 2 + 2 * margin;
    const size_t rowBytes = (size_t(w) + 31) / 32 * 4;
    HGLOBAL g = GlobalAlloc(GHND, 48 + rowBytes * size_t(h));
    auto* b = static_cast<uint8_t*>(GlobalLock(g));
    const uint32_t header[] = {40, uint32_t(w), uint32_t(h), 1 | (1u << 16), 0, 0, 0, 0, 2, 0};
    for (int k = 0; k < 10; ++k)
        for (int i = 0; i < 4; ++i) b[k * 4 + i] = uint8_t(header[k] >> (8 * i));
    b[40] = b[41] = b[42] = 255;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b + 48 + size_t(h - 1 - y) * rowBytes;
        for (int x = 0; x < w; ++x) {
            int sx = x0 + x - margin, sy = y0 + 2 * (y - margin);
            if (sx >= 0 && sy >= 0 && sx < p.width && sy < p.height && p.count[0][size_t(sy) * size_t(p.width) + size_t(sx)])
                row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
    GlobalUnlock(g);
    return g;
}

class FormBitmap : public ::testing::Test {
protected:
    void SetUp() override {
        tvn::setProgramPath("C:\\TVN\\tvnk3820.exe");
        std::filesystem::create_directories(root.path() / "c" / "TVN");
        std::ofstream(root.path() / "c" / "TVN" / "FormLayout.cf", std::ios::binary);
        // 450 x 225 pixels: half an inch by a quarter when printed.
        formbitmap::registerHalfBlack(kPicture);
    }
    void TearDown() override {
        printlink::disconnect();
        registry::closeConnection();
        tvn::setProgramPath("");
    }
    TestRoot root;
};

TEST_F(FormBitmap, BitmapRecordsPrintTheirResourceAtTheirPlace) {
    ASSERT_EQ(install::installK3820({}), "");
    printlink::connectPrinterDcsToSpooler();
    CControlForm form;
    ASSERT_TRUE(form.Load());
    CFormLayout& l = form.Layout();
    l.AddRecord(FR_LANDMARK, {250, 250, 7750, 10250}, "", 20);
    for (int n = 0; n < 24; ++n) l.AddRecord(FR_BARCODE, {600 + 300 * n, 600, 765 + 300 * n, 765}, "", n);
    // A check box as every form has: the sheet then comes in the raster
    // that pictureOf reads (a page of black alone is printed otherwise).
    l.AddRecord(FR_COPY, {1000, 1500, 3000, 1700}, "Copy", 1);
    l.AddRecord(FR_BITMAP, {5000, 4000, 6000, 5000}, "", kPicture);
    l.AddRecord(FR_BITMAP, {2000, 6000, 4000, 8000}, "", kMissing);  // not drawn
    ASSERT_TRUE(form.PrintNewForm(true));
    std::ifstream in(spooler::portFilePath(u"USB001"), std::ios::binary);
    cmdstream::Stream s = cmdstream::decode(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {}));
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(s.sheets.size(), 1u);
    form.SetImage(pictureOf(s));
    ASSERT_EQ(form.Recognize(), 0);
    ASSERT_EQ(form.Layout().ScannedFormId(), 1);

    // Dark share in percent of a layout rectangle (thousandths of an inch).
    CFormRecognizer& r = form.Recognizer();
    auto darkness = [&](int left, int top, int right, int bottom) {
        int x0, y0, x1, y1;
        r.MapPoint(left, top, x0, y0);
        r.MapPoint(right, bottom, x1, y1);
        int dark = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) dark += r.IsDark(x, y), ++all;
        return all ? dark * 100 / all : -1;
    };
    EXPECT_GE(darkness(5020, 4020, 5230, 4230), 90);  // the black half
    EXPECT_LE(darkness(5270, 4020, 5480, 4230), 2);   // the white half
    EXPECT_LE(darkness(4800, 3800, 6200, 3980), 2);   // above it
    EXPECT_LE(darkness(5000, 4270, 6200, 4600), 2);   // below it: 225 pixels are a quarter inch
    EXPECT_LE(darkness(4800, 4000, 4980, 4250), 2);   // left of it
    EXPECT_LE(darkness(1900, 5900, 4100, 8100), 2);   // the missing resource
}

TEST_F(FormBitmap, MalformedResourcesDoNotLoad) {
    CResourceBitmap b;
    EXPECT_FALSE(b.Load(0, kMissing));
    EXPECT_EQ(b.MemoryDC(), 0u);
    std::vector<BYTE> good = formbitmap::smallDib();
    std::vector<BYTE> cut(good.begin(), good.end() - 1);
    std::vector<BYTE> tall = good;
    tall[8] = 200;  // more rows than there are bytes
    formbitmap::registerBytes(910, cut);
    formbitmap::registerBytes(911, tall);
    EXPECT_FALSE(b.Load(0, 910));
    EXPECT_FALSE(b.Load(0, 911));
    EXPECT_FALSE(b.Load(0, 0));
}

}  // namespace
