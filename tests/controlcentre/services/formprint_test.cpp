// A new Control Form printed on the installed K3820 printer: the stream
// that leaves the printer's port is decoded back into its sheet, and that
// sheet read as a scanned form; what the form shows is recorded under a
// form ID only when it changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "controlcentre/services/controlform.h"
#include "controlcentre/services/programpath.h"
#include "platform/gdi/gdi.h"
#include "platform/ipc/globalmem.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "tests/controlcentre/services/printedsheet.h"
#include "tools/cmdstream/cmdstream_decoder.h"
#include "tests/support/testroot.h"
#include "tools/install/install.h"
#include "tools/printlink/printlink.h"

using namespace tvn;

namespace {

class FormPrint : public ::testing::Test {
protected:
    void SetUp() override {
        tvn::setProgramPath("C:\\TVN\\tvnk3820.exe");
        std::filesystem::create_directories(root.path() / "c" / "TVN");
        std::ofstream(root.path() / "c" / "TVN" / "FormLayout.cf", std::ios::binary);
    }
    void TearDown() override {
        printlink::disconnect();
        registry::closeConnection();
        tvn::setProgramPath("");
    }
    void design(CFormLayout& l) {
        l.AddRecord(FR_LANDMARK, {250, 250, 7750, 10250}, "", 20);
        for (int n = 0; n < 24; ++n) l.AddRecord(FR_BARCODE, {600 + 300 * n, 600, 765 + 300 * n, 765}, "", n);
        l.AddRecord(FR_COPY, {1000, 1500, 3000, 1700}, "Copy", 1);
        l.AddRecord(FR_COPIES, {4000, 1500, 6000, 1665}, "1", 1);
        l.AddRecord(FR_TEXT, {1000, 2500, 7000, 2800}, "Mark the boxes with a dark pen", 0)->labelWidth = 20;
        l.AddRecord(FR_LINE, {1000, 3000, 7000, 3000}, "", 10);
    }
    std::vector<uint8_t> portBytes() {
        std::ifstream in(spooler::portFilePath(u"USB001"), std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    }
    TestRoot root;
};

TEST_F(FormPrint, WithoutThePrinterNothingPrintsButTheFormIdIsIssued) {
    CControlForm form;
    ASSERT_TRUE(form.Load());
    design(form.Layout());
    EXPECT_FALSE(form.PrintNewForm(true));
    EXPECT_EQ(form.Layout().LastFormId(), 1);
    CControlForm again;
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Layout().LastFormId(), 1);  // saved
}

TEST_F(FormPrint, PrintedFormLeavesThePortAndUnchangedFormsKeepTheirId) {
    ASSERT_EQ(install::installK3820({}), "");
    printlink::connectPrinterDcsToSpooler();
    CControlForm form;
    ASSERT_TRUE(form.Load());
    design(form.Layout());
    ASSERT_TRUE(form.PrintNewForm(true));
    EXPECT_EQ(form.Layout().LastFormId(), 1);
    const std::vector<uint8_t> first = portBytes();
    cmdstream::Stream s = cmdstream::decode(first);
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(s.sheets.size(), 1u);
    EXPECT_TRUE(s.sheets[0].ejected);
    bool inked = false;
    for (const auto& w : s.sheets[0].swaths)
        for (uint8_t b : w.data) inked = inked || b != 0;
    EXPECT_TRUE(inked);

    // Nothing changed: the same form ID and the same page.
    std::filesystem::remove(spooler::portFilePath(u"USB001"));
    ASSERT_TRUE(form.PrintNewForm(true));
    EXPECT_EQ(form.Layout().LastFormId(), 1);
    EXPECT_EQ(portBytes(), first);
}

using testpictures::printedSheet;

TEST_F(FormPrint, FormIdThatCannotBeSavedIsNeitherPrintedNorIssued) {
    ASSERT_EQ(install::installK3820({}), "");
    printlink::connectPrinterDcsToSpooler();
    CControlForm form;
    ASSERT_TRUE(form.Load());
    design(form.Layout());
    const auto blocker = root.path() / "c" / "TVN" / "FormLayout.cf.new";
    std::filesystem::create_directories(blocker);  // the mirror file cannot be made
    EXPECT_FALSE(form.PrintNewForm(true));
    EXPECT_TRUE(portBytes().empty());
    EXPECT_EQ(form.Layout().LastFormId(), 0);

    // Once the file can be written the next sheet carries the ID the file holds.
    std::filesystem::remove(blocker);
    ASSERT_TRUE(form.PrintNewForm(true));
    CControlForm again;
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Layout().LastFormId(), 1);
    cmdstream::Stream s = cmdstream::decode(portBytes());
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(s.sheets.size(), 1u);
    form.SetImage(printedSheet(s));
    ASSERT_EQ(form.Recognize(), 0);
    EXPECT_EQ(form.Layout().ScannedFormId(), 1);
}

TEST_F(FormPrint, PrintedFormIsReadBackWithItsFormId) {
    ASSERT_EQ(install::installK3820({}), "");
    printlink::connectPrinterDcsToSpooler();
    CControlForm form;
    ASSERT_TRUE(form.Load());
    design(form.Layout());
    for (int k = 0; k < 5; ++k) {
        FormSettings snapshot;
        snapshot.contrast = 10 + k;
        form.Layout().AddSnapshot(snapshot);
        ASSERT_TRUE(form.Save());
    }
    ASSERT_TRUE(form.PrintNewForm(true));
    const int id = form.Layout().LastFormId();
    ASSERT_EQ(id, 6);
    cmdstream::Stream s = cmdstream::decode(portBytes());
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(s.sheets.size(), 1u);
    form.SetImage(printedSheet(s));
    ASSERT_NE(form.Image(), 0u);
    ASSERT_EQ(form.Recognize(), 0);
    EXPECT_EQ(form.Layout().ScannedFormId(), 6);
    for (CFormRecord* r : form.Layout().RecordsOf(FR_BARCODE))
        EXPECT_EQ(r->marked, r->value < 16 ? ((6 >> r->value) & 1) != 0 : (((250 - 6) >> (r->value - 16)) & 1) != 0)
            << "bar " << r->value;
    EXPECT_FALSE(form.GetMarkedValue(FR_COPY, 0));
}

// The printed width of a text in the form's default font (11 points of
// "Arial") at the printed sheet's 300 dots per inch.
int printedWidth(const std::u16string& text) {
    HDC dc = CreateCompatibleDC(0);
    LOGFONTW lf{};
    lf.lfHeight = -110 * 300 / 720;
    for (size_t k = 0; k < 5; ++k) lf.lfFaceName[k] = u"Arial"[k];
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size));
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return int(size.cx);
}

// A TEXT record wraps at the printed width of its first labelWidth
// characters: wide letters are neither cut at the average character width
// nor run past that width.
TEST_F(FormPrint, TextWrapsAtThePrintedWidthOfItsFirstCharacters) {
    ASSERT_EQ(install::installK3820({}), "");
    printlink::connectPrinterDcsToSpooler();
    CControlForm form;
    ASSERT_TRUE(form.Load());
    form.Layout().AddRecord(FR_TEXT, {1000, 1000, 7000, 1300}, "MMMMMMMM", 0)->labelWidth = 4;
    ASSERT_TRUE(form.PrintNewForm(true));
    cmdstream::Stream s = cmdstream::decode(portBytes());
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(s.sheets.size(), 1u);
    const cmdstream::Planes p = testpictures::printedPlanes(s);
    // The inked lines of text, each with its width in dots.
    std::vector<int> widths;
    bool inLine = false;
    for (int y = 0; y < p.height; ++y) {
        int x0 = p.width, x1 = -1;
        for (int x = 0; x < p.width; ++x)
            if (p.count[0][size_t(y) * size_t(p.width) + size_t(x)]) x0 = std::min(x0, x), x1 = std::max(x1, x);
        if (x1 < 0) {
            inLine = false;
            continue;
        }
        if (!inLine) widths.push_back(0);
        inLine = true;
        widths.back() = std::max(widths.back(), x1 - x0 + 1);
    }
    const int three = printedWidth(u"MMM"), four = printedWidth(u"MMMM");
    ASSERT_GT(three, 0);
    ASSERT_EQ(widths.size(), 2u);
    for (int w : widths) {
        EXPECT_GT(w, three);
        EXPECT_LE(w, four);
    }
}

}  // namespace
