// A scanned Control Form read back: the page of a printed form with its
// corner marks and ID bars, boxes marked by pen, recognised the right way up, upside down, with a corner cut off,
// blank, or not a picture at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "controlcentre/services/controlform.h"
#include "controlcentre/services/programpath.h"
#include "controlcentre/services/registrykey.h"
#include "platform/gdi/gdi.h"
#include "platform/ipc/globalmem.h"
#include "tests/controlcentre/services/monodib.h"
#include "tests/support/testroot.h"

using namespace tvn;

namespace {

constexpr int kDpi = 200;
constexpr int kWidth = 1700;   // 8.5 inches
constexpr int kHeight = 2200;  // 11 inches

// A page picture, top row first, one byte per pixel: 1 dark, 0 white.
struct Page {
    std::vector<uint8_t> dark = std::vector<uint8_t>(size_t(kWidth) * kHeight, 0);
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < kWidth && y < kHeight && dark[size_t(y) * kWidth + x]; }
    void fill(int l, int t, int r, int b, uint8_t v = 1) {
        for (int y = std::max(t, 0); y < std::min(b, kHeight); ++y)
            for (int x = std::max(l, 0); x < std::min(r, kWidth); ++x) dark[size_t(y) * kWidth + x] = v;
    }
    // A pen mark over a box of the layout (thousandths of an inch).
    void mark(const CFormRecord& r) {
        int top = r.rect.bottom - r.rect.top > 165 ? r.rect.top + (r.rect.bottom - r.rect.top - 165) / 2 : r.rect.top;
        fill((r.rect.left + 30) * kDpi / 1000, (top + 30) * kDpi / 1000, (r.rect.left + 140) * kDpi / 1000,
             (top + 140) * kDpi / 1000);
    }
    Page turned() const {
        Page p;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) p.dark[size_t(y) * kWidth + x] = at(kWidth - 1 - x, kHeight - 1 - y);
        return p;
    }
};

// The page as the black-and-white scan sees a printed form of ID 5: the
// corner marks' outline and the bars 0, 2 (the ID) and 16, 18, 20 to 23
// (its check value 245); the grey boxes drop out of the scan.
Page render(CFormLayout& layout) {
    Page p;
    auto px = [](int v) { return v * kDpi / 1000; };
    for (const auto& r : layout.Records()) {
        const FormRect& q = r->rect;
        if (r->type == FR_LANDMARK) {
            const int w = std::max(2, px(r->value)) / 2;
            p.fill(px(q.left) - w, px(q.top) - w, px(q.right) + w, px(q.top) + w);
            p.fill(px(q.left) - w, px(q.bottom) - w, px(q.right) + w, px(q.bottom) + w);
            p.fill(px(q.left) - w, px(q.top) - w, px(q.left) + w, px(q.bottom) + w);
            p.fill(px(q.right) - w, px(q.top) - w, px(q.right) + w, px(q.bottom) + w);
        } else if (r->type == FR_BARCODE) {
            for (int bar : {0, 2, 16, 18, 20, 21, 22, 23})
                if (r->value == bar) p.fill(px(q.left + 82 - 15), px(q.top), px(q.left + 82 + 15), px(q.top + 165));
        }
    }
    return p;
}

// The scanner's picture: a packed bottom-up 1-bit bitmap in global memory.
// With entry 0 black a set bit is white; otherwise a set bit is dark.
HGLOBAL scanned(const Page& p, bool entry0Black = false) {
    return testpictures::monoDib(kWidth, kHeight, entry0Black, [&](int x, int y) { return p.at(x, y); }, 7874);
}

class ControlFormRead : public ::testing::Test {
protected:
    void SetUp() override {
        tvn::setProgramPath("C:\\TVN\\tvnk3820.exe");
        std::filesystem::create_directories(root.path() / "c" / "TVN");
        std::ofstream(root.path() / "c" / "TVN" / "FormLayout.cf", std::ios::binary);
        ASSERT_TRUE(form.Load());
        CFormLayout& l = form.Layout();
        l.AddRecord(FR_LANDMARK, {250, 250, 8250, 10750}, "", 20);
        for (int n = 0; n < 24; ++n) l.AddRecord(FR_BARCODE, {600 + 300 * n % 7200, 600 + 300 * (n / 24), 765 + 300 * n % 7200, 765}, "", n);
        copy = l.AddRecord(FR_COPY, {1000, 1500, 3000, 1665}, "Copy", 1);
        fax = l.AddRecord(FR_FAX, {4000, 1500, 6000, 1665}, "Fax", 1);
        mode1 = l.AddRecord(FR_SCANMODE, {1000, 2500, 3000, 2700}, "Text", 1);
        mode2 = l.AddRecord(FR_SCANMODE, {4000, 2500, 6000, 2700}, "Photo", 2);
        to1 = l.AddRecord(FR_FAXTO, {1000, 3500, 3000, 3665}, "", 1);
        to2 = l.AddRecord(FR_FAXTO, {4000, 3500, 6000, 3665}, "", 2);
        note = l.AddRecord(FR_FAXNOTE, {1000, 5000, 7000, 9000}, "", 10);
        l.AddRecord(FR_TEXT, {1000, 9500, 7000, 9800}, "Mark the boxes with a dark pen", 40)->labelWidth = 30;
        // Form ID 5: five saves, each with a changed snapshot.
        for (int k = 0; k < 5; ++k) {
            FormSettings s;
            s.contrast = k;
            l.AddSnapshot(s);
            ASSERT_TRUE(form.Save());
        }
        l.AddToList({CFormFaxEntry(3, "Office"), CFormFaxEntry(7, "Home")});
        ASSERT_EQ(l.LastFormId(), 5);
    }
    void TearDown() override { tvn::setProgramPath(""); }

    TestRoot root;
    CControlForm form;
    CFormRecord *copy, *fax, *mode1, *mode2, *to1, *to2, *note;
};

TEST_F(ControlFormRead, MarkedFormReadsItsMarksAndFormId) {
    Page p = render(form.Layout());
    p.mark(*fax);
    p.mark(*mode2);
    p.mark(*to2);
    for (bool entry0Black : {false, true}) {
        SCOPED_TRACE(entry0Black);
        form.Layout().SetScannedFormId(0);
        form.SetImage(scanned(p, entry0Black));
        ASSERT_EQ(form.Recognize(), 0);
        EXPECT_EQ(form.Layout().ScannedFormId(), 5);
        EXPECT_TRUE(fax->marked);
        EXPECT_FALSE(copy->marked);
        EXPECT_TRUE(mode2->marked);
        EXPECT_FALSE(mode1->marked);
        EXPECT_TRUE(to2->marked);
        EXPECT_FALSE(to1->marked);
        EXPECT_LE(copy->darkness, 10);
        EXPECT_EQ(form.GetMarkedValue(FR_SCANMODE, 0), 2);
        // The note area lands where the layout puts it.
        const FormRect& n = form.Recognizer().NoteArea();
        EXPECT_NEAR(n.left, 200, 3);
        EXPECT_NEAR(n.top, 1000, 3);
        EXPECT_NEAR(n.right, 1400, 3);
        EXPECT_NEAR(n.bottom, 1800, 3);
    }
}

TEST_F(ControlFormRead, UpsideDownFormIsTurnedAndRead) {
    Page p = render(form.Layout());
    p.mark(*copy);
    p.mark(*mode1);
    form.SetImage(scanned(p.turned()));
    ASSERT_EQ(form.Recognize(), 0);
    EXPECT_EQ(form.Layout().ScannedFormId(), 5);
    EXPECT_TRUE(copy->marked);
    EXPECT_TRUE(mode1->marked);
    EXPECT_FALSE(fax->marked);
}

TEST_F(ControlFormRead, DebugSettingKeepsTheScannedAndParsedPictures) {
    auto exists = [&](const std::string& name) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(root.path() / "c"))
            if (e.path().filename() == name) return true;
        return false;
    };
    Page p = render(form.Layout());
    p.mark(*fax);
    form.SetImage(scanned(p.turned()));
    ASSERT_EQ(form.Recognize(), 0);
    EXPECT_FALSE(exists("Scanned Form.bmp"));
    EXPECT_FALSE(exists("Parsed Form.bmp"));
    std::filesystem::create_directories(root.path() / "c" / "windows" / "desktop");
    CSettingsKey debug;
    ASSERT_TRUE(debug.Open("Debug"));
    ASSERT_TRUE(debug.SetDWord("ControlForm", 1));
    form.SetImage(scanned(p.turned()));
    ASSERT_EQ(form.Recognize(), 0);  // turned: "Scanned Form.bmp" written after the turn
    EXPECT_TRUE(exists("Scanned Form.bmp"));
    EXPECT_TRUE(exists("Parsed Form.bmp"));
    EXPECT_TRUE(fax->marked);

    // Each box's darkness is written in red just below its rectangle.
    std::ifstream in(root.path() / "c" / "windows" / "desktop" / "Parsed Form.bmp", std::ios::binary);
    std::vector<unsigned char> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bmp.size(), 54u);
    auto u32 = [&](size_t at) { return uint32_t(bmp[at]) | bmp[at + 1] << 8 | bmp[at + 2] << 16 | uint32_t(bmp[at + 3]) << 24; };
    const int width = int(u32(18)), height = int(u32(22));
    const size_t bits = u32(10), stride = (size_t(width) * 3 + 3) & ~size_t(3);
    ASSERT_EQ(bmp.size(), bits + stride * size_t(height));
    auto redBelow = [&](const tvn::FormRect& r) {
        int red = 0;
        for (int y = r.bottom + 1; y < std::min(r.bottom + 30, height); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.left + 80, width); ++x) {
                const unsigned char* p = &bmp[bits + size_t(height - 1 - y) * stride + size_t(x) * 3];
                red += p[2] == 255 && p[1] == 0 && p[0] == 0;
            }
        return red;
    };
    EXPECT_GT(redBelow(fax->pictureRect), 20);
    EXPECT_GT(redBelow(copy->pictureRect), 20);
}

TEST_F(ControlFormRead, JobsRefusedBeforeTheDeviceIsUsed) {
    EXPECT_EQ(form.Execute(), 5);  // no operation marked
    std::vector<std::string> files;
    EXPECT_EQ(form.ExecuteFax(files, false, false, -1), 7);  // no From list and nothing chosen: 7
    to2->marked = true;
    EXPECT_EQ(form.ExecuteFax(files, false, false, -1), 6);  // no From entries
    form.Layout().AddFromList({CFormFaxEntry(4, "Me")});
    // The entries are no longer in the Speed Send list: the form is outdated.
    EXPECT_EQ(form.ExecuteFax(files, false, false, -1), 3);
}

TEST_F(ControlFormRead, ThreeCornersSufficeWhicheverIsMissing) {
    const Page full = render(form.Layout());
    // The corner marks' corners, each cleared in turn.
    const int cuts[4][4] = {{0, 0, 110, 110}, {1590, 0, 1700, 110}, {0, 2090, 110, 2200}, {1590, 2090, 1700, 2200}};
    for (const auto& c : cuts) {
        SCOPED_TRACE(c[0] * 10000 + c[1]);
        Page p = full;
        p.mark(*fax);
        p.fill(c[0], c[1], c[2], c[3], 0);
        form.SetImage(scanned(p));
        ASSERT_EQ(form.Recognize(), 0) << [&] {
            std::string s;
            for (int k = 0; k < 4; ++k)
                s += std::to_string(form.Recognizer().Found(k)) + ":" + std::to_string(form.Recognizer().Landmark(k).x) +
                     "," + std::to_string(form.Recognizer().Landmark(k).y) + " ";
            return s;
        }();
        EXPECT_EQ(form.Layout().ScannedFormId(), 5);
        EXPECT_TRUE(fax->marked);
    }
}

TEST_F(ControlFormRead, BlankOrDamagedPicturesAreNotRead) {
    form.SetImage(scanned(Page{}));
    EXPECT_EQ(form.Recognize(), 1);
    // Not turned: the blank picture is the one given.
    HGLOBAL blank = form.Image();
    EXPECT_EQ(form.Recognize(), 1);
    EXPECT_EQ(form.Image(), blank);

    // Headers that lie about the rows behind them, and cut-off blocks.
    HGLOBAL good = scanned(render(form.Layout()));
    const size_t size = GlobalSize(good);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(GlobalLock(good)), static_cast<uint8_t*>(GlobalLock(good)) + size);
    GlobalUnlock(good);
    GlobalUnlock(good);
    GlobalFree(good);
    auto withField = [&](size_t offset, uint32_t v) {
        std::vector<uint8_t> b = bytes;
        for (int i = 0; i < 4; ++i) b[offset + i] = uint8_t(v >> (8 * i));
        return b;
    };
    const std::vector<std::vector<uint8_t>> cases = {
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40),
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + 48 + 1000),
        std::vector<uint8_t>(bytes.begin(), bytes.end() - 1),
        withField(8, 100000),               // taller than the rows there
        withField(4, 0x7FFFFFFF),           // wider than a row
        withField(8, 0xFFFFFFFF),           // negative height
        withField(20, 1),                   // image size giving empty rows
        withField(0, 12),                   // another header
        withField(12, 1 | (24u << 16)),     // 24 bits per pixel
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        HGLOBAL h = GlobalAlloc(GHND, cases[k].size());
        std::memcpy(GlobalLock(h), cases[k].data(), cases[k].size());
        GlobalUnlock(h);
        form.SetImage(h);
        EXPECT_EQ(form.Recognize(), 1);
    }
    form.FreeImage();
    EXPECT_EQ(form.Recognize(), 1);  // no picture
}

TEST_F(ControlFormRead, MarksByGroupAndThreshold) {
    form.Recognizer().SetLayout(&form.Layout());
    struct Case {
        int m1, m2, t1, t2;
        bool mark1, mark2, tmark1, tmark2;
    } cases[] = {
        {30, 30, 12, 40, true, false, true, true},   // equals: the earlier box
        {10, 9, 10, 11, false, false, false, true},  // 10 is not a mark
        {11, 60, 0, 0, false, true, false, false},
    };
    for (const Case& c : cases) {
        mode1->darkness = c.m1, mode2->darkness = c.m2, to1->darkness = c.t1, to2->darkness = c.t2;
        form.Recognizer().SelectMarks();
        EXPECT_EQ(mode1->marked, c.mark1);
        EXPECT_EQ(mode2->marked, c.mark2);
        EXPECT_EQ(to1->marked, c.tmark1);
        EXPECT_EQ(to2->marked, c.tmark2);
    }
}

// Records made in memory may hold any 32-bit coordinates (a file's are
// refused off the page): mapping, measuring and drawing them stay in range.
TEST_F(ControlFormRead, ExtremeCoordinatesAreMappedAndDrawnInRange) {
    CFormLayout& l = form.Layout();
    const HGLOBAL page = scanned(render(l));
    const FormRect extremes[] = {{INT_MAX - 100, INT_MAX - 100, INT_MAX, INT_MAX},
                                 {INT_MIN, INT_MIN, INT_MIN + 100, INT_MIN + 100},
                                 {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                                 {INT_MAX, INT_MAX, INT_MIN, INT_MIN}};
    for (const FormRect& r : extremes) {
        l.AddRecord(FR_COPIES, r, "1", 1);
        l.AddRecord(FR_FAXNOTE, r, "", 10);
        l.AddRecord(FR_BOX, r, "", 10);
        l.AddRecord(FR_LINE, r, "", 10);
        l.AddRecord(FR_TEXT, r, "Far away", 0)->labelWidth = 4;
        l.AddRecord(FR_BARCODE, r, "", 0);
    }
    form.SetImage(page);
    ASSERT_EQ(form.Recognize(), 0);
    for (const CFormRecord* r : l.RecordsOf(FR_COPIES)) EXPECT_FALSE(r->marked);

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 170;
    bi.bmiHeader.biHeight = 220;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, 0, 0);
    ASSERT_NE(bitmap, 0u);
    HGDIOBJ old = SelectObject(dc, bitmap);
    l.Draw(dc, 20);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(ControlFormRead, FormIdNeedsItsCheckValue) {
    auto setBars = [&](int id, int check) {
        for (CFormRecord* r : form.Layout().RecordsOf(FR_BARCODE))
            r->marked = r->value < 16 ? (id >> r->value) & 1 : (check >> (r->value - 16)) & 1;
    };
    form.Layout().SetScannedFormId(0);
    setBars(5, 244);
    EXPECT_FALSE(form.CheckFormID());
    EXPECT_EQ(form.Layout().ScannedFormId(), 0);
    setBars(5, 245);
    EXPECT_TRUE(form.CheckFormID());
    EXPECT_EQ(form.Layout().ScannedFormId(), 5);
    setBars(250, 250);
    EXPECT_TRUE(form.CheckFormID());
    EXPECT_EQ(form.Layout().ScannedFormId(), 250);
}

TEST_F(ControlFormRead, LayoutWithoutCornerMarksIsNotRead) {
    CControlForm other;
    std::ofstream(root.path() / "c" / "TVN" / "FormLayout.cf", std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(other.Load());
    other.Layout().AddRecord(FR_COPY, {1000, 1500, 3000, 1665}, "Copy", 1);
    other.Recognizer().SetLayout(&other.Layout());
    other.SetImage(scanned(render(form.Layout())));
    EXPECT_EQ(other.Recognize(), 1);
}

}  // namespace
