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
#include "tests/controlcentre/services/printedsheet.h"
#include "tools/cmdstream/cmdstream_decoder.h"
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

using testpictures::printedSheet;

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
    form.SetImage(printedSheet(s));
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
