// Control Form jobs on the real road: a marked form's picture read by the
// recogniser, the pages behind it scanned from the simulated device's
// feeder through TWAIN, the fax sent through the temporary Speed Send
// group as PC fax packets, its first page (the cover page) decoded back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "controlcentre/services/controlform.h"
#include "controlcentre/services/localtime.h"
#include "controlcentre/services/ocrclient.h"
#include "controlcentre/services/recordset.h"
#include "controlcentre/services/registrykey.h"
#include "controlcentre/services/scanfiles.h"
#include "controlcentre/services/strings.h"
#include "outside/ocr/script.h"
#include "platform/imaging/dib.h"
#include "platform/ipc/globalmem.h"
#include "tests/controlcentre/services/faxentries.h"
#include "tests/controlcentre/services/formpicture.h"
#include "tests/controlcentre/services/scanmachine.h"
#include "tools/machineroot/spoiledpage.h"

using namespace tvn;

namespace {

const std::string kBase = "Software\\Torvane\\K3820 All-In-One";
using testlists::addFaxEntry;
using testpictures::FormPicture;
constexpr int kWidth = FormPicture::kWidth, kHeight = FormPicture::kHeight;

// The decoded fax page seen in cover-page pixels.
struct FaxPage {
    imaging::Picture p;
    bool dark(int x, int y) const {
        const int fx = int(int64_t(x) * p.width / kWidth), fy = int(int64_t(y) * p.height / kHeight);
        return p.grey(std::min(fx, p.width - 1), std::min(fy, p.height - 1)) < 128;
    }
    // Dark pixels in a rectangle of the cover page (sampled on the fax's grid).
    int darkIn(int l, int t, int r, int b) const {
        int n = 0;
        const int fl = int(int64_t(l) * p.width / kWidth), fr = int(int64_t(r) * p.width / kWidth);
        const int ft = int(int64_t(t) * p.height / kHeight), fb = int(int64_t(b) * p.height / kHeight);
        for (int y = ft; y < fb; ++y)
            for (int x = fl; x < fr; ++x) n += p.grey(x, y) < 128;
        return n;
    }
    int area(int l, int t, int r, int b) const {
        return (int(int64_t(r) * p.width / kWidth) - int(int64_t(l) * p.width / kWidth)) *
               (int(int64_t(b) * p.height / kHeight) - int(int64_t(t) * p.height / kHeight));
    }
};

class FormJob : public ScanServicesMachine {
protected:
    void SetUp() override {
        ScanServicesMachine::SetUp();
        theServices.RegisterAlertWindow(client);
        tvn::setLocalTimeSource([] {
            ClockRecord c;
            c.Day = 5;
            c.Month = 12;
            c.Year = 2026;
            c.Hour = 10;
            return c;
        });
        addScanTo(1, "User Folder", CMFPServices::GetUserFolder(), FILETYPE_JPG);
        addFaxEntry(2, "Me", "5550002", true, false);
        addFaxEntry(3, "Office", "5550003", false, true);
        addFaxEntry(4, "Branch", "5550004", false, true);
        addFaxEntry(5, "Home", "5550005", false, true);
        writeMachineFile("Program Files/Torvane/FormLayout.cf", "");
        ASSERT_TRUE(form.Load());
        CFormLayout& l = form.Layout();
        l.AddRecord(FR_LANDMARK, {250, 250, 8250, 10750}, "", 20);
        for (int n = 0; n < 24; ++n) l.AddRecord(FR_BARCODE, {600 + 300 * n, 600, 765 + 300 * n, 765}, "", n);
        faxBox = l.AddRecord(FR_FAX, {1000, 1500, 3000, 1665}, "Fax", 1);
        copyBox = l.AddRecord(FR_COPY, {3500, 1500, 5500, 1665}, "Copy", 1);
        scanBox = l.AddRecord(FR_SCAN, {6000, 1500, 8000, 1665}, "Scan", 1);
        coverBox = l.AddRecord(FR_FAXCOVER, {1000, 2000, 3000, 2165}, "Cover page", 1);
        for (int k = 0; k < 3; ++k)
            toBox[k] = l.AddRecord(FR_FAXTO, {1000 + 2500 * k, 3000, 3000 + 2500 * k, 3165}, "", k + 1);
        l.AddRecord(FR_FAXFROM, {1000, 3500, 3000, 3665}, "", 1);
        l.AddRecord(FR_FAXNOTE, {1000, 5000, 7000, 9000}, "", 10);
        l.AddRecord(FR_SCANFILE, {1000, 4000, 3000, 4165}, "JPEG", FILETYPE_JPG);
        textBox = l.AddRecord(FR_SCANFILE, {3500, 4000, 5500, 4165}, "Text", FILETYPE_TXT);
    }
    void TearDown() override {
        form.FreeImage();
        tvn::setLocalTimeSource(nullptr);
        theServices.UnregisterAlertWindow();
        ScanServicesMachine::TearDown();
    }
    static void addScanTo(DWORD index, const std::string& name, const std::string& application, DWORD type) {
        CRegRecordSet set;
        ASSERT_EQ(set.Open(CSettingsKey::ListPath(CSettingsKey::GetScanToEntriesKeyName())), 0);
        ASSERT_GE(set.AddNew(), 0);
        set.SetDWord(servicesString(IDS_SCANTO_INDEX), index);
        set.SetString(servicesString(IDS_SCANTO_DISPLAYNAME), name);
        set.SetString(servicesString(IDS_APPLICATION), application);
        set.SetDWord(servicesString(IDS_FILE_TYPE), type);
        set.ClearNewFlag();
    }
    // What the form shows recorded under the next form ID: the Speed Send
    // choices of the registry and the snapshot.
    void issueForm(const FormSettings& snapshot = {}) {
        CFormLayout& l = form.Layout();
        const int before = l.LastFormId();
        FormFaxList from, to;
        l.BuildFaxLists(from, to);
        ASSERT_EQ(to.size(), 3u);
        ASSERT_EQ(from.size(), 1u);
        l.AddToList(to);
        l.AddFromList(from);
        l.AddSnapshot(snapshot);
        ASSERT_TRUE(form.Save());
        ASSERT_EQ(l.LastFormId(), before + 1);
    }
    // The scanned form: its corner marks, the bars of the last form ID and
    // its check value, the boxes marked and a note written in the note area.
    void readForm(const std::vector<const CFormRecord*>& marks) {
        const int id = form.Layout().LastFormId();
        FormPicture p;
        p.printed(form.Layout(), id);
        for (const CFormRecord* r : marks) p.mark(*r);
        // The note: a block 200 x 100 at (100, 50) inside the note area,
        // which lies at (200, 1000) to (1400, 1800) in the picture.
        p.fill(300, 1050, 500, 1150);
        form.SetImage(p.dib());
        ASSERT_EQ(form.Recognize(), 0);
        ASSERT_EQ(form.Layout().ScannedFormId(), id);
    }
    // The fax pages that reached the device, decoded.
    std::vector<FaxPage> faxPages() {
        std::vector<FaxPage> pages;
        std::vector<BYTE> data;
        bool in = false;
        for (const auto& p : device.pcFaxPackets()) {
            if (p[7] == 4) in = true, data.clear();
            if (in && p[7] == 6) data.insert(data.end(), p.begin() + 8, p.end());
            if (in && p[7] == 7) {
                in = false;
                std::ofstream(root.path() / "c" / "page.tif", std::ios::binary | std::ios::trunc)
                    .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
                auto picture = imaging::loadPicture("c:\\page.tif");
                EXPECT_TRUE(picture);
                if (picture) pages.push_back({*picture});
            }
        }
        return pages;
    }
    bool fineFax() {
        for (const auto& p : device.pcFaxPackets())
            if (p[7] == 3) return p[8] == 1;
        return false;
    }
    // Files left in a folder of the machine, by extension.
    std::vector<std::string> filesIn(const std::string& machineFolder) {
        std::vector<std::string> out;
        auto host = machine::hostPath(machineFolder);
        if (!host || !std::filesystem::exists(*host)) return out;
        for (auto& e : std::filesystem::directory_iterator(*host)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    CControlForm form;
    CFormRecord *faxBox, *copyBox, *scanBox, *coverBox, *textBox, *toBox[3];
};

TEST_F(FormJob, FaxWithCoverPageSendsTheCoverFirst) {
    issueForm();
    readForm({faxBox, coverBox, toBox[0], toBox[2]});
    setFeeder(2);
    ASSERT_EQ(form.Execute(), 0);
    EXPECT_EQ(feeder(), 0);

    // The temporary group: the two marked entries.
    std::string name;
    BYTE members[46] = {};
    ASSERT_TRUE(CMFPServices::GetSpeedSendGroup(69, name, members));
    EXPECT_EQ(name, "Control Form");
    for (int n = 1; n <= 70; ++n) EXPECT_EQ(tvn::IsBitSet(n, members), n == 3 || n == 5) << n;

    std::vector<FaxPage> pages = faxPages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_FALSE(fineFax());
    const FaxPage& cover = pages[0];
    auto band = [&](int row, int l, int r) { return cover.darkIn(l, 700 + 50 * row - 25, r, 700 + 50 * row + 5); };
    // The title, then row 0 (pages and date), the To rows 2 and 3, the From
    // row 5; row 4 is the free row under the To rows' rule.
    EXPECT_GT(cover.darkIn(150, 420, 600, 560), 500);
    for (int row : {0, 2, 5}) {
        SCOPED_TRACE(row);
        EXPECT_GT(band(row, 225, 370), 20);   // label 1
        EXPECT_GT(band(row, 375, 840), 20);   // value 1
        EXPECT_GT(band(row, 850, 970), 20);   // label 2
        EXPECT_GT(band(row, 972, 1475), 20);  // value 2
    }
    // Only the first To row carries the labels.
    EXPECT_EQ(band(3, 225, 370), 0);
    EXPECT_GT(band(3, 375, 840), 20);
    EXPECT_EQ(band(3, 850, 970), 0);
    EXPECT_GT(band(3, 972, 1475), 20);
    EXPECT_EQ(cover.darkIn(225, 892, 1475, 915), 0);  // row 4 under its rule
    // The rules of rows 1, 4 and 6 across the page at y = 50 * row + 687.
    for (int row : {1, 4, 6}) {
        SCOPED_TRACE(row);
        const int y = 50 * row + 687;
        int across = 0;
        for (int x = 240; x < 1460; x += 10) across += cover.dark(x, y) || cover.dark(x, y + 1);
        EXPECT_EQ(across, 122);
        EXPECT_FALSE(cover.dark(215, y));
        EXPECT_FALSE(cover.dark(1490, y));
    }
    // The note cut out of the form, centred: the area is 1,200 wide, so it
    // starts at x 250 and its top at 700 + 50 * 9; the block lies 100 right and 50 down in it.
    EXPECT_EQ(cover.darkIn(225, 1000, 1475, 1190), 0);
    const int l = 250 + 100, t = 1150 + 50;
    EXPECT_GT(cover.darkIn(l + 4, t + 4, l + 196, t + 96), cover.area(l + 4, t + 4, l + 196, t + 96) * 95 / 100);
    EXPECT_EQ(cover.darkIn(l - 60, t - 40, l - 6, t + 140), 0);
    EXPECT_EQ(cover.darkIn(l + 206, t - 40, l + 400, t + 140), 0);
    EXPECT_EQ(cover.darkIn(0, 1400, kWidth, kHeight), 0);

    // The pages after it are the scanned ones: the glass's bands.
    EXPECT_GT(pages[1].darkIn(0, 300, kWidth, 2000), 0);
    // Faxed alone: neither the scanned pages nor the cover file stay.
    EXPECT_EQ(filesIn(CMFPServices::GetUserFolder()), std::vector<std::string>{});
    for (const std::string& f : filesIn(machine::tempDirectory())) EXPECT_EQ(f.find("TVN"), std::string::npos) << f;
}

TEST_F(FormJob, FaxAloneWithoutPagesSendsOnlyTheCoverPage) {
    issueForm();
    readForm({faxBox, toBox[1]});  // no cover page asked for
    setFeeder(0);
    ASSERT_EQ(form.Execute(), 0);
    std::vector<FaxPage> pages = faxPages();
    ASSERT_EQ(pages.size(), 1u);
    const FaxPage& cover = pages[0];
    EXPECT_GT(cover.darkIn(150, 420, 600, 560), 500);  // the title
    // One To row (row 2): its rule at row 3, the From row 4, its rule at row 5.
    for (int row : {3, 5}) {
        int across = 0;
        for (int x = 240; x < 1460; x += 10) across += cover.dark(x, 50 * row + 687) || cover.dark(x, 50 * row + 688);
        EXPECT_EQ(across, 122) << row;
    }
    EXPECT_GT(cover.darkIn(225, 875, 370, 905), 20);  // "From:" on row 4
    for (const std::string& f : filesIn(machine::tempDirectory())) EXPECT_EQ(f.find("TVN"), std::string::npos) << f;
}

// A group the user made as 69 before that number was kept for these faxes
// moves to the first free user number; with none free it is kept and the
// fax is not sent.
TEST_F(FormJob, FaxKeepsAUserGroupNumbered69) {
    BYTE one[46] = {};
    tvn::SetBit(1, one, true);
    for (int g = 60; g <= 67; ++g) {
        ASSERT_TRUE(CMFPServices::SetSpeedSendGroup(g, std::string("G").append(std::to_string(g)), one, false, false));
    }
    ASSERT_TRUE(CMFPServices::SetSpeedSendGroup(69, "Family", one, false, false));
    issueForm();
    readForm({faxBox, toBox[1]});
    setFeeder(0);
    ASSERT_EQ(form.Execute(), 0);
    std::string name;
    BYTE members[46] = {};
    ASSERT_TRUE(CMFPServices::GetSpeedSendGroup(68, name, members));
    EXPECT_EQ(name, "Family");
    EXPECT_TRUE(tvn::IsBitSet(1, members));
    ASSERT_TRUE(CMFPServices::GetSpeedSendGroup(69, name, members));
    EXPECT_EQ(name, "Control Form");

    // Groups 60 to 68 all taken: the fax says why it was not sent, sends
    // nothing and leaves no cover page behind.
    ASSERT_TRUE(CMFPServices::SetSpeedSendGroup(69, "Again", one, false, false));
    readForm({faxBox, coverBox, toBox[1]});
    const size_t packets = device.pcFaxPackets().size();
    EXPECT_EQ(form.Execute(), 10);
    EXPECT_EQ(device.pcFaxPackets().size(), packets);
    ASSERT_TRUE(CMFPServices::GetSpeedSendGroup(69, name, members));
    EXPECT_EQ(name, "Again");
    EXPECT_TRUE(tvn::IsBitSet(1, members));
    for (const std::string& f : filesIn(machine::tempDirectory())) EXPECT_EQ(f.find("TVN"), std::string::npos) << f;
}

TEST_F(FormJob, ThreeToEntriesPutTheFromRowAtRowSixAndTheNoteAt1200) {
    issueForm();
    readForm({faxBox, toBox[0], toBox[1], toBox[2]});
    setFeeder(0);
    ASSERT_EQ(form.Execute(), 0);
    std::vector<FaxPage> pages = faxPages();
    ASSERT_EQ(pages.size(), 1u);
    const FaxPage& cover = pages[0];
    EXPECT_GT(cover.darkIn(225, 975, 370, 1005), 20);    // "From:" on the baseline at y 1000
    EXPECT_EQ(cover.darkIn(225, 1040, 1475, 1190), 0);   // the free rows after its rule
    // The note's block, 50 below the note's top at 1200.
    EXPECT_GT(cover.darkIn(354, 1254, 546, 1346), cover.area(354, 1254, 546, 1346) * 95 / 100);
    EXPECT_EQ(cover.darkIn(354, 1200, 546, 1244), 0);
}

TEST_F(FormJob, FailuresGiveTheirResultsAndLeaveNoFiles) {
    issueForm();
    struct Case {
        const char* what;
        std::vector<int> marks;  // 0 fax, 1 copy, 2 scan, 3 cover, 4.. To positions
        int sheets;
        bool silentUpload;
        int result;
    };
    const Case cases[] = {
        {"copy without pages", {1}, 0, false, 4},
        {"copy without the printer", {1}, 2, false, 9},
        {"fax whose list does not reach the device", {0, 3, 4}, 2, true, 8},
        {"nothing marked", {}, 2, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const CFormRecord*> marks;
        for (int m : c.marks) marks.push_back(m == 0 ? faxBox : m == 1 ? copyBox : m == 2 ? scanBox : m == 3 ? coverBox : toBox[m - 4]);
        readForm(marks);
        setFeeder(c.sheets);
        sim::Faults f;
        if (c.silentUpload) f.silentCommands = {CMD_SET};  // the Speed Send list
        setFaults(f);
        const size_t faxPackets = device.pcFaxPackets().size();
        EXPECT_EQ(form.Execute(), c.result);
        setFaults({});
        EXPECT_EQ(device.pcFaxPackets().size(), faxPackets);
        EXPECT_EQ(form.Image(), 0u);  // the picture is freed
        EXPECT_EQ(filesIn(CMFPServices::GetUserFolder()), std::vector<std::string>{});
        for (const std::string& f : filesIn(machine::tempDirectory())) EXPECT_EQ(f.find("TVN"), std::string::npos) << f;
    }
}

// A page that cannot be read, first, in the middle or last (after the
// cover page, when one is asked for), fails the fax before any part of it
// reaches the device, and leaves no file behind.
TEST_F(FormJob, FaxWithAPageThatCannotBeReadSendsNothing) {
    issueForm();
    struct Case {
        const char* what;
        bool cover;
        size_t spoiledPage;  // the page file spoiled once the scan saved it (1 the first)
    };
    const Case cases[] = {
        {"first", false, 1},
        {"in the middle", false, 2},
        {"last, after the cover page", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const CFormRecord*> marks{faxBox, toBox[0]};
        if (c.cover) marks.push_back(coverBox);
        readForm(marks);
        setFeeder(3);
        spoilPageWhenSaved(clock, *machine::hostPath(CMFPServices::GetUserFolder()), c.spoiledPage);
        EXPECT_EQ(form.Execute(), 13);
        EXPECT_TRUE(device.pcFaxPackets().empty());
        EXPECT_EQ(filesIn(CMFPServices::GetUserFolder()), std::vector<std::string>{});
        for (const std::string& f : filesIn(machine::tempDirectory())) EXPECT_EQ(f.find("TVN"), std::string::npos) << f;
    }
}

TEST_F(FormJob, ScannedPagesStayAndUnmarkedChoicesComeFromTheSnapshot) {
    FormSettings snapshot;
    snapshot.fileType = FILETYPE_TIF;
    snapshot.faxResolution = 1;
    issueForm(snapshot);
    readForm({faxBox, scanBox, toBox[0]});
    setFeeder(2);
    ASSERT_EQ(form.Execute(), 0);
    // Scan To the user folder in the snapshot's file type; the fax in fine
    // resolution without a cover page.
    std::vector<std::string> kept = filesIn(CMFPServices::GetUserFolder());
    ASSERT_EQ(kept.size(), 2u);
    for (const std::string& f : kept) EXPECT_EQ(f.substr(f.size() - 4), ".tif") << f;
    EXPECT_TRUE(fineFax());
    EXPECT_EQ(faxPages().size(), 2u);
}

TEST_F(FormJob, ScanModeFromTheSnapshotAndRaisedForAFax) {
    struct Case {
        std::vector<int> marks;  // 0 fax, 1 copy, 2 scan
        int snapshotMode;
        int dpi;
        bool colour;
    };
    const Case cases[] = {
        {{0, 1}, 0, 300, false},  // mode 0 becomes 1 with a copy
        {{0, 2}, 3, 150, true},   // mode 3 becomes 4 with a scan
        {{1}, 0, 150, false},     // a copy alone keeps mode 0
        {{0}, 3, 300, false},     // a fax alone is scanned in mode 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snapshotMode * 10 + int(c.marks.size()));
        FormSettings snapshot;
        snapshot.scanMode = c.snapshotMode;
        issueForm(snapshot);
        std::vector<const CFormRecord*> marks{toBox[0]};
        for (int m : c.marks) marks.push_back(m == 0 ? faxBox : m == 1 ? copyBox : scanBox);
        readForm(marks);
        setFeeder(1);
        const size_t before = device.scanner().windows().size();
        form.Execute();
        const auto& windows = device.scanner().windows();
        ASSERT_EQ(windows.size(), before + 1);
        EXPECT_EQ(windows.back().xDpi, c.dpi);
        EXPECT_EQ(windows.back().dataType == 5, c.colour);
    }
}

// A scan whose pages cannot reach their destination fails the form's job:
// nothing is faxed or copied, the pages that were scanned stay in the user
// folder when a scan was asked for, and nothing half-made is left.
TEST_F(FormJob, AScanThatFailsAfterItsPagesKeepsThemAndFailsTheJob) {
    useOcrProgram();
    CFormRecord* mailBox = form.Layout().AddRecord(FR_SCANTO, {6000, 4000, 8000, 4165}, "E-mail", 2);
    issueForm();
    const std::string folder = CMFPServices::GetUserFolder();
    struct Case {
        const char* what;
        std::vector<int> marks;  // 0 fax, 1 copy, 2 scan, 3 text, 4 e-mail, 5.. To positions
        bool folderIsAFile;
        const char* ocrRefuses;
        bool outboxIsAFile;
        int result;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"text the OCR program refuses", {2, 3}, false, "[OCR]", false, 11, {"Dec_5_001.tif", "Dec_5_002.tif"}},
        {"text the OCR program refuses at its first step", {2, 3, 1}, false, "[LANGUAGE_OCR](1)", false, 11,
         {"Dec_5_001.tif", "Dec_5_002.tif"}},
        {"e-mail the mail system cannot store", {2, 4}, false, nullptr, true, 11, {"Dec_5_001.jpg", "Dec_5_002.jpg"}},
        {"scan and copy into a file in the folder's place", {2, 1}, true, nullptr, false, 11, {}},
        {"copy alone into a file in the folder's place", {1}, true, nullptr, false, 9, {}},
        {"fax alone into a file in the folder's place", {0, 5}, true, nullptr, false, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = *machine::hostPath(folder);
        std::filesystem::remove_all(host);
        if (c.folderIsAFile) {
            std::filesystem::create_directories(host.parent_path());
            std::ofstream(host) << "not a folder";
        } else {
            std::filesystem::create_directories(host);
        }
        machine::setSetting("ReadirisRefuse", c.ocrRefuses ? c.ocrRefuses : "");
        const auto outbox = root.path() / "outbox";
        std::filesystem::remove_all(outbox);
        if (c.outboxIsAFile) std::ofstream(outbox) << "not a folder";
        std::vector<const CFormRecord*> marks;
        for (int m : c.marks)
            marks.push_back(m == 0   ? faxBox
                            : m == 1 ? copyBox
                            : m == 2 ? scanBox
                            : m == 3 ? textBox
                            : m == 4 ? mailBox
                                     : toBox[m - 5]);
        readForm(marks);
        setFeeder(2);
        const size_t faxPackets = device.pcFaxPackets().size();
        EXPECT_EQ(form.Execute(), c.result);
        machine::setSetting("ReadirisRefuse", "");
        std::filesystem::remove_all(outbox);
        EXPECT_EQ(device.pcFaxPackets().size(), faxPackets);
        if (c.folderIsAFile) {
            std::ifstream in(host);
            std::string text;
            std::getline(in, text);
            EXPECT_EQ(text, "not a folder");
            EXPECT_EQ(feeder(), 1) << "the scan stopped at the page it could not save";
        } else {
            EXPECT_EQ(filesIn(folder), c.kept);
        }
        for (const std::string& f : filesIn(machine::tempDirectory())) EXPECT_EQ(f.find("TVN"), std::string::npos) << f;
    }
}

TEST_F(FormJob, ScannedToTextKeepsTheTextAndDeletesThePageImages) {
    useOcrProgram();
    issueForm();
    readForm({scanBox, textBox});
    setFeeder(2);
    ASSERT_EQ(form.Execute(), 0);
    std::vector<std::string> kept = filesIn(CMFPServices::GetUserFolder());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].substr(kept[0].size() - 4), ".txt");
    EXPECT_TRUE(device.pcFaxPackets().empty());
}

}  // namespace
