// Scan To jobs on the real road: pages scanned from the device's feeder
// into the user folder, then to text, e-mail or a program of the menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "controlcentre/services/localtime.h"
#include "controlcentre/services/ocrclient.h"
#include "controlcentre/services/recordset.h"
#include "controlcentre/services/registrykey.h"
#include "controlcentre/services/scanfiles.h"
#include "controlcentre/services/strings.h"
#include "outside/ocr/script.h"
#include "platform/base/faults.h"
#include "platform/imaging/dib.h"
#include "platform/ipc/process.h"
#include "tests/controlcentre/services/scanmachine.h"

namespace {

const std::string kFolder = "c:\\My Documents\\My Pictures";

class ScanToTest : public ScanServicesMachine {
protected:
    void SetUp() override {
        ScanServicesMachine::SetUp();
        tvn::setLocalTimeSource([] {
            tvn::ClockRecord c;
            c.Day = 5;
            c.Month = 12;
            c.Year = 2026;
            c.Hour = 10;
            return c;
        });
        addEntry(1, "User Folder", CMFPServices::GetUserFolder(), tvn::FILETYPE_JPG);
        addEntry(2, "Email", CMFPServices::GetUserFolder(), 3);
        ipc::clearProgramStarts();
    }
    void TearDown() override {
        tvn::setLocalTimeSource(nullptr);
        ipc::clearPrograms();
        ScanServicesMachine::TearDown();
    }
    static void addEntry(DWORD index, const std::string& name, const std::string& application, DWORD type) {
        CRegRecordSet set;
        ASSERT_EQ(set.Open(CSettingsKey::ListPath(CSettingsKey::GetScanToEntriesKeyName())), 0);
        ASSERT_GE(set.AddNew(), 0);
        set.SetDWord(tvn::servicesString(tvn::IDS_SCANTO_INDEX), index);
        set.SetString(tvn::servicesString(tvn::IDS_SCANTO_DISPLAYNAME), name);
        set.SetString(tvn::servicesString(tvn::IDS_APPLICATION), application);
        set.SetDWord(tvn::servicesString(tvn::IDS_FILE_TYPE), type);
        set.ClearNewFlag();
    }
    // Entry 1's folder, where every scan saves its pages.
    static void setUserFolder(const std::string& folder) {
        CRegRecordSet set;
        ASSERT_EQ(set.Open(CSettingsKey::ListPath(CSettingsKey::GetScanToEntriesKeyName())), 0);
        set.MoveFirst();
        set.SetString(tvn::servicesString(tvn::IDS_APPLICATION), folder);
    }
    bool exists(const std::string& machinePath) { return std::filesystem::exists(*machine::hostPath(machinePath)); }
};

TEST_F(ScanToTest, PageNamesSkipStemsTakenWithAnyExtension) {
    std::string folder = CMFPServices::GetUserFolder();
    EXPECT_EQ(CMFPServices::MakeScanFileName(folder, tvn::FILETYPE_BMP), kFolder + "\\Dec_5_001.bmp");
    std::ofstream(*machine::hostPath(kFolder + "\\Dec_5_001.txt")) << "x";
    std::ofstream(*machine::hostPath(kFolder + "\\DEC_5_002")) << "x";
    EXPECT_EQ(CMFPServices::MakeScanFileName(folder, tvn::FILETYPE_TIF), kFolder + "\\Dec_5_003.tif");
    EXPECT_EQ(CMFPServices::MakeScanFileName(folder, 3), kFolder + "\\Dec_5_003.");
    std::string t = CMFPServices::MakeTempFileName("JPG", "TVN");
    EXPECT_EQ(t.rfind("C:\\TEMP\\TVN", 0), 0u) << t;
    EXPECT_EQ(t.size(), std::string("C:\\TEMP\\TVN").size() + 36 + 4);
    EXPECT_EQ(t.substr(t.size() - 4), ".JPG");
    EXPECT_NE(t, CMFPServices::MakeTempFileName("JPG", "TVN"));
    EXPECT_EQ(CMFPServices::MakeTempFileName(".tiff", "X").substr(0, 9), "C:\\TEMP\\X");
}

TEST_F(ScanToTest, FolderGetsOneJpegPerSheet) {
    setFeeder(2);
    std::ofstream(*machine::hostPath(kFolder + "\\Dec_5_001.bmp")) << "older scan";
    int count = 0;
    std::vector<std::string> files;
    ASSERT_EQ(services.ScanToJob(tvn::SCANTO_FOLDER, tvn::FILETYPE_JPG, 3, 2, -1, &count, &files), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(files, (std::vector<std::string>{kFolder + "\\Dec_5_002.jpg", kFolder + "\\Dec_5_003.jpg"}));
    for (const auto& f : files) {
        auto p = imaging::loadPicture(f);
        ASSERT_TRUE(p) << f;
        EXPECT_EQ(p->width, 630);
        EXPECT_EQ(p->height, 877 - kBlankTop);
        EXPECT_LT(p->grey(100, 5), 100);
    }
    EXPECT_TRUE(outbox().empty());
    EXPECT_TRUE(ipc::programStarts().empty());
}

TEST_F(ScanToTest, TextPagesAreRecognisedIntoOneFileAndMailedInTheBody) {
    useOcrProgram();  // started for the job, as its own process
    setFeeder(3);
    int count = 0;
    ASSERT_EQ(services.ScanToJob(tvn::SCANTO_EMAIL, tvn::FILETYPE_TXT, 3, 2, -1, &count, nullptr), 0);
    EXPECT_EQ(count, 3);
    // Three TIFF pages scanned black and white at 300 dpi, recognised and deleted.
    for (const char* n : {"001", "002", "003"}) EXPECT_FALSE(exists(kFolder + "\\Dec_5_" + n + ".tif")) << n;
    const std::string textFile = kFolder + "\\Dec_5_001.txt";
    ASSERT_TRUE(exists(textFile));
    const auto& windows = device.scanner().windows();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows.back().xDpi, 300);
    std::ifstream in(*machine::hostPath(textFile), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 3);
    auto mails = outbox();
    ASSERT_EQ(mails.size(), 1u);
    // Each page's line names it, its number in the program's run and its picture's size.
    const std::string size = ", 2520 x 3210 pixels";
    EXPECT_NE(content.find("Recognised page Dec_5_001.tif: page 1" + size), std::string::npos) << content;
    EXPECT_NE(mails[0].find("Recognised page Dec_5_001.tif: page 1" + size), std::string::npos);
    EXPECT_NE(mails[0].find("Recognised page Dec_5_003.tif: page 3" + size), std::string::npos);
    EXPECT_EQ(mails[0].find("Content-Disposition: attachment"), std::string::npos);
}

TEST_F(ScanToTest, FailingOcrStepEndsTheJobWithItsCode) {
    useOcrProgram();
    machine::setSetting("ReadirisRefuse", "[SCAN]");
    std::vector<std::string> files;
    EXPECT_EQ(services.ScanToJob(tvn::SCANTO_EMAIL, 4, 3, 2, -1, nullptr, &files), 9);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(exists(files[0]));  // the caller's page stays
    EXPECT_TRUE(outbox().empty());
}

TEST_F(ScanToTest, ProgramOfTheMenuGetsEveryFileQuoted) {
    addEntry(3, "Photo", "C:\\Program Files\\Photo Editor\\editor.exe", tvn::FILETYPE_BMP);
    ipc::registerProgram("editor.exe", [](const ipc::ProgramStart&) -> DWORD { return 0; });
    setFeeder(2);
    ASSERT_EQ(services.ScanToJob(3, tvn::FILETYPE_BMP, 3, 2, -1, nullptr, nullptr), 0);
    auto starts = ipc::programStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].commandLine, "\"C:\\Program Files\\Photo Editor\\editor.exe\" \"" + kFolder +
                                         "\\Dec_5_001.bmp\" \"" + kFolder + "\\Dec_5_002.bmp\"");
    EXPECT_EQ(starts[0].showCommand, SW_SHOWNORMAL);
    EXPECT_TRUE(exists(kFolder + "\\Dec_5_002.bmp"));
    // A destination without an entry starts nothing and still succeeds.
    setFeeder(1);
    EXPECT_EQ(services.ScanToJob(7, tvn::FILETYPE_BMP, 3, 2, -1, nullptr, nullptr), 0);
    EXPECT_EQ(ipc::programStarts().size(), 1u);
}

TEST_F(ScanToTest, EmailAttachesImagePages) {
    setFeeder(2);
    ASSERT_EQ(services.ScanToJob(tvn::SCANTO_EMAIL, tvn::FILETYPE_JPG, 3, 2, -1, nullptr, nullptr), 0);
    auto mails = outbox();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("filename=\"Dec_5_001.jpg\""), std::string::npos);
    EXPECT_NE(mails[0].find("filename=\"Dec_5_002.jpg\""), std::string::npos);
    EXPECT_NE(mails[0].find("To: user@example.com"), std::string::npos);  // addressed in the dialog
}

// Pages that cannot be saved (no such folder, a file in its place) fail
// the job on every destination before anything is sent or started; the
// scan stops at that page, and no file is left for it.
TEST_F(ScanToTest, PagesThatCannotBeSavedFailTheJobAndLeaveNothingHalfWritten) {
    addEntry(3, "Photo", "C:\\Program Files\\Photo Editor\\editor.exe", tvn::FILETYPE_BMP);
    ipc::registerProgram("editor.exe", [](const ipc::ProgramStart&) -> DWORD { return 0; });
    const auto folderHost = *machine::hostPath(kFolder);
    for (bool fileInPlace : {false, true}) {
        setUserFolder(fileInPlace ? kFolder : "c:\\No such folder");
        std::filesystem::remove_all(folderHost);
        if (fileInPlace) std::ofstream(folderHost) << "not a folder";
        for (int destination : {tvn::SCANTO_FOLDER, tvn::SCANTO_EMAIL, 3}) {
            SCOPED_TRACE(std::string(fileInPlace ? "a file in the folder's place" : "no such folder") +
                         ", destination " + std::to_string(destination));
            setFeeder(2);
            int count = -1;
            std::vector<std::string> files{"stale"};
            EXPECT_EQ(services.ScanToJob(destination, tvn::FILETYPE_JPG, 3, 2, -1, &count, &files),
                      tvn::SCANTO_NOT_SAVED);
            EXPECT_EQ(count, 0);
            EXPECT_TRUE(files.empty());
            EXPECT_EQ(feeder(), 1) << "no more sheets are drawn in to be lost";
            EXPECT_TRUE(outbox().empty());
            EXPECT_TRUE(ipc::programStarts().empty());
            EXPECT_TRUE(framework::script().messageBoxes().empty());
            EXPECT_EQ(std::filesystem::is_regular_file(folderHost), fileInPlace);
            EXPECT_FALSE(exists("c:\\No such folder"));
        }
    }
}

// The disk fills while the second page is written: that page's cut file
// goes, the first page stays listed and whole, and the job fails.
TEST_F(ScanToTest, ADiskThatFillsDuringAPageFailsTheJobAndKeepsTheWholePages) {
    setFeeder(2);
    faults::failAt(2, faults::Write, true);  // every write from the second page's on
    std::vector<std::string> files;
    int count = -1;
    const int result = services.ScanToJob(tvn::SCANTO_FOLDER, tvn::FILETYPE_JPG, 3, 2, -1, &count, &files);
    faults::failAt(0);
    EXPECT_EQ(result, tvn::SCANTO_NOT_SAVED);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(files, std::vector<std::string>{kFolder + "\\Dec_5_001.jpg"});
    EXPECT_TRUE(imaging::loadPicture(files[0]));
    EXPECT_FALSE(exists(kFolder + "\\Dec_5_002.jpg")) << "the cut page is removed";
}

TEST_F(ScanToTest, AMenuProgramThatCannotBeStartedFailsTheJobAndKeepsThePages) {
    addEntry(3, "Photo", "C:\\Program Files\\Removed\\editor.exe", tvn::FILETYPE_BMP);
    setFeeder(1);
    std::vector<std::string> files;
    EXPECT_EQ(services.ScanToJob(3, tvn::FILETYPE_BMP, 3, 2, -1, nullptr, &files), tvn::SCANTO_PROGRAM_NOT_STARTED);
    ASSERT_EQ(files, std::vector<std::string>{kFolder + "\\Dec_5_001.bmp"});
    EXPECT_TRUE(exists(files[0]));
}

TEST_F(ScanToTest, MailThatCannotBeSentFailsTheJob) {
    // The mail system cannot write the message: its outbox is a file.
    auto outboxHost = machine::rootFolder("outbox");
    std::filesystem::remove_all(outboxHost);
    std::ofstream(outboxHost) << "not a folder";
    setFeeder(1);
    std::vector<std::string> files;
    EXPECT_EQ(services.ScanToJob(tvn::SCANTO_EMAIL, tvn::FILETYPE_JPG, 3, 2, -1, nullptr, &files),
              tvn::SCANTO_MAIL_NOT_SENT);
    EXPECT_EQ(framework::script().messageBoxes().size(), 1u);  // the mail client said so
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(exists(files[0])) << "the page stays in the user folder";
    std::filesystem::remove(outboxHost);
    // A dialog the user cancels is no failure.
    machine::setSetting("MailDialog", "cancel");
    setFeeder(1);
    EXPECT_EQ(services.ScanToJob(tvn::SCANTO_EMAIL, tvn::FILETYPE_JPG, 3, 2, -1, nullptr, nullptr), 0);
}

TEST_F(ScanToTest, StackOf45SheetsStopsAfter42Pages) {
    // Short sheets (each scan ends 800 lines before its window does): what
    // counts here is the number of pages, and each page's lines cost their
    // way through the port.
    sim::ScannerSetup setup = device.scanner().setup();
    setup.missingLines = 800;
    device.scanner().setSetup(setup);
    setFeeder(45);
    std::vector<std::string> files;
    ASSERT_EQ(services.ScanToFiles(tvn::FILETYPE_BMP, 3, 2, -1, nullptr, &files), 0);
    EXPECT_EQ(files.size(), 42u);
    EXPECT_EQ(files.back(), kFolder + "\\Dec_5_042.bmp");
    EXPECT_EQ(feeder(), 3);  // the remaining sheets stay in the feeder
}

}  // namespace
