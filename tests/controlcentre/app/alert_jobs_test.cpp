// Jobs that the alert window runs for the front panel, followed to their
// end: a copy printed on the installed printer and decoded from its port,
// and a marked Control Form fed through the scanner.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "controlcentre/services/controlform.h"
#include "controlcentre/services/mfpservices.h"
#include "platform/spooler/spooler.h"
#include "tests/controlcentre/services/faxentries.h"
#include "tests/controlcentre/services/formpicture.h"
#include "tests/controlcentre/app/alertmachine.h"
#include "tools/machineroot/spoiledpage.h"
#include "tools/cmdstream/cmdstream_decoder.h"
#include "tools/install/install.h"
#include "tools/printlink/printlink.h"

namespace {

using alertwindow::PanelRequest;
using alertwindow::request;
using testpictures::FormPicture;

// The K3820 printer installed on the machine before the Portshare sections
// name its port, its printer DCs spooled to that port; on the glass a black
// square of one inch, one inch from the top left corner.
class PanelCopy : public PanelRequest {
protected:
    static constexpr int kDpi = 75;

    void SetUp() override {
        ASSERT_EQ(install::installK3820({}), "");
        printlink::connectPrinterDcsToSpooler();
        PanelRequest::SetUp();
        sim::Glass g = evenGlass(3 * kDpi, 3 * kDpi, kDpi, 255);
        for (int y = kDpi; y < 2 * kDpi; ++y)
            std::fill_n(g.rgb.begin() + (std::ptrdiff_t(y) * g.width + kDpi) * 3, kDpi * 3, uint8_t(0));
        device.scanner().setGlass(g);
    }
    void TearDown() override {
        PanelRequest::TearDown();
        printlink::disconnect();
    }
    // The inked width of each sheet that left the printer's port, in 1/2400 inch.
    std::vector<long> printedWidths() {
        std::ifstream in(spooler::portFilePath(u"USB001"), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        cmdstream::Stream s = cmdstream::decode(bytes);
        EXPECT_TRUE(s.ok) << s.error;
        std::vector<long> widths;
        for (const auto& sheet : s.sheets) {
            long first = 0xFFFF, last = 0;
            for (const auto& w : sheet.swaths)
                first = std::min<long>(first, w.firstPos), last = std::max<long>(last, w.lastPos);
            widths.push_back(sheet.swaths.empty() ? 0 : last - first);
        }
        return widths;
    }
};

// The panel's scale is honoured; a scale of 0 (the panel leaves it unset)
// copies at 100 %.
TEST_F(PanelCopy, ScaleZeroCopiesAtFullSize) {
    std::vector<long> widths;
    for (BYTE scale : {0, 75}) {
        std::filesystem::remove(spooler::portFilePath(u"USB001"));
        machine::setSetting("ScannerFeeder", "1");
        sim::PanelEvent e = request(tvn::PANEL_COPY, 1, 0, 2, 0);  // one copy, black and white
        e.scale = scale;
        panelRequest(e);
        EXPECT_EQ(feeder(), 0) << int(scale);
        const std::vector<long> sheets = printedWidths();
        ASSERT_EQ(sheets.size(), 1u) << int(scale);
        widths.push_back(sheets[0]);
    }
    // The square's inch, widened a little by the scanned edges.
    EXPECT_NEAR(widths[0], 2400, 360);
    EXPECT_NEAR(double(widths[1]) / double(widths[0]), 0.75, 0.04) << widths[1];
}

// A copy of two sheets whose first page file is spoiled before it is
// printed: no sheet leaves the printer, the copy's pages are gone, and the
// box says why in the program's words.
TEST_F(PanelCopy, PageThatCannotBeReadPrintsNothingAndSaysSo) {
    std::filesystem::remove(spooler::portFilePath(u"USB001"));
    machine::setSetting("ScannerFeeder", "2");
    spoilPageWhenSaved(clock, root.path() / "c" / "Pictures", 1);
    panelRequest(request(tvn::PANEL_COPY, 1, 0, 2, 0));
    EXPECT_EQ(feeder(), 0);
    const auto port = spooler::portFilePath(u"USB001");
    EXPECT_TRUE(!std::filesystem::exists(port) || std::filesystem::file_size(port) == 0) << "no sheet was printed";
    EXPECT_TRUE(pictures().empty());
    expectOneWarning("Torvane K3820 Settings",
                     "The Copy operation failed. A scanned page could not be read, so no page was printed.");
}

// The program's Control Form layout, issued once with the Speed Send
// choices (a From entry and a To entry); on the glass the form as the user
// marked it, in the feeder that one sheet.
class PanelForm : public PanelRequest {
protected:
    void SetUp() override {
        PanelRequest::SetUp();
        testlists::addFaxEntry(2, "Me", "5550002", true, false);
        testlists::addFaxEntry(3, "Office", "5550003", false, true);
        auto file = root.path() / "c" / "Program Files" / "Torvane" / "FormLayout.cf";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).flush();  // an empty layout loads
        ASSERT_TRUE(layout.Load());
        CFormLayout& l = layout.Layout();
        l.AddRecord(tvn::FR_LANDMARK, {250, 250, 8250, 10750}, "", 20);
        for (int n = 0; n < 24; ++n) l.AddRecord(tvn::FR_BARCODE, {600 + 300 * n, 600, 765 + 300 * n, 765}, "", n);
        faxBox = l.AddRecord(tvn::FR_FAX, {1000, 1500, 3000, 1665}, "Fax", 1);
        toBox = l.AddRecord(tvn::FR_FAXTO, {1000, 3000, 3000, 3165}, "", 1);
        FormFaxList from, to;
        l.BuildFaxLists(from, to);
        ASSERT_EQ(to.size(), 1u);
        ASSERT_EQ(from.size(), 1u);
        l.AddToList(to);
        l.AddFromList(from);
        l.AddSnapshot({});
        ASSERT_TRUE(layout.Save());
    }
    // The sheet the user marked, on the glass at the picture's resolution.
    void placeMarkedForm(const std::vector<const CFormRecord*>& marks) {
        FormPicture p;
        p.printed(layout.Layout(), layout.Layout().LastFormId());
        for (const CFormRecord* r : marks) p.mark(*r);
        sim::Glass g;
        g.width = FormPicture::kWidth;
        g.height = FormPicture::kHeight;
        g.dpi = FormPicture::kDpi;
        g.rgb.resize(p.dark.size() * 3);
        for (size_t i = 0; i < p.dark.size(); ++i) std::fill_n(g.rgb.begin() + std::ptrdiff_t(i) * 3, 3, p.dark[i] ? 0 : 255);
        device.scanner().setGlass(g);
    }
    static std::string groupName(int number) {
        std::string name;
        BYTE members[46] = {};
        return CMFPServices::GetSpeedSendGroup(number, name, members) ? name : "";
    }

    CControlForm layout;
    CFormRecord *faxBox = nullptr, *toBox = nullptr;
};

// A faxed form whose temporary group 69 would replace the user's own group
// 69 (no number from 60 to 68 free to move it to): nothing is sent, the
// group stays, and the user is told why.
TEST_F(PanelForm, FaxThatWouldReplaceAUserGroup69IsRefusedWithItsMessage) {
    BYTE one[46] = {};
    tvn::SetBit(3, one, true);
    for (int g = 60; g <= 68; ++g) {
        std::string name = "G";
        name += std::to_string(g);  // appended, not "G" + string: GCC 12's optimiser warns on that form
        ASSERT_TRUE(CMFPServices::SetSpeedSendGroup(g, name, one, false, false));
    }
    ASSERT_TRUE(CMFPServices::SetSpeedSendGroup(69, "Family", one, false, false));
    placeMarkedForm({faxBox, toBox});
    panelRequest(panel(tvn::PANEL_CONTROL_FORM, 0, 0));
    EXPECT_EQ(feeder(), 0);  // the form was read
    auto boxes = framework::script().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Control Form");
    EXPECT_EQ(boxes[0].owner, main());
    EXPECT_EQ(boxes[0].flags, UINT(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes[0].text.rfind("The fax was not sent. The Control Form sends its faxes through Speed Send group 69", 0),
              0u)
        << boxes[0].text;
    EXPECT_TRUE(device.pcFaxPackets().empty());
    EXPECT_EQ(groupName(69), "Family");
    EXPECT_EQ(groupName(68), "G68");
    EXPECT_FALSE(app.alertWindow().busy());
}

// A faxed form whose page behind it is spoiled once scanned: no part of the
// fax reaches the device, and the Control Form's box says why.
TEST_F(PanelForm, FaxWithAPageThatCannotBeReadSendsNothingAndSaysSo) {
    placeMarkedForm({faxBox, toBox});
    machine::setSetting("ScannerFeeder", "2");  // the form and one page behind it
    spoilPageWhenSaved(clock, root.path() / "c" / "Pictures", 1);
    panelRequest(panel(tvn::PANEL_CONTROL_FORM, 0, 0));
    EXPECT_EQ(feeder(), 0);
    EXPECT_TRUE(device.pcFaxPackets().empty());
    expectOneWarning("Control Form", "The Fax operation failed. A scanned page could not be read, so nothing was sent.");
    EXPECT_FALSE(app.alertWindow().busy());
}

}  // namespace
