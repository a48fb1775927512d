// The fault loops over the control centre's file roads: a Scan To into the
// user folder, a Scan To e-mail, and the Control Form layout saved. Each
// road runs with its 1st, 2nd, ... fault point failing (a file not
// created, a write that finds the disk full, a rename or close that fails,
// a registry write refused, the device wire failing) until it completes.
#include <gtest/gtest.h>

#include <filesystem>

#include "controlcentre/services/controlform.h"
#include "controlcentre/services/recordset.h"
#include "controlcentre/services/registrykey.h"
#include "controlcentre/services/scanfiles.h"
#include "controlcentre/services/strings.h"
#include "platform/imaging/dib.h"
#include "tests/controlcentre/services/scanmachine.h"
#include "tests/support/faultloop.h"
#include "tests/support/glass.h"

namespace {

namespace fs = std::filesystem;

class FaultLoop : public ScanServicesMachine {
protected:
    void SetUp() override {
        ScanServicesMachine::SetUp();
        CRegRecordSet set;
        ASSERT_EQ(set.Open(CSettingsKey::ListPath(CSettingsKey::GetScanToEntriesKeyName())), 0);
        ASSERT_GE(set.AddNew(), 0);
        set.SetDWord(tvn::servicesString(tvn::IDS_SCANTO_INDEX), 1);
        set.SetString(tvn::servicesString(tvn::IDS_SCANTO_DISPLAYNAME), "User Folder");
        set.SetString(tvn::servicesString(tvn::IDS_APPLICATION), CMFPServices::GetUserFolder());
        set.SetDWord(tvn::servicesString(tvn::IDS_FILE_TYPE), tvn::FILETYPE_JPG);
        set.ClearNewFlag();
        folder = *machine::hostPath(CMFPServices::GetUserFolder());
        // A small page: each of its few scan transactions is a point of
        // the device wire.
        device.scanner().setGlass(evenGlass(60, 80, 75, 40));
    }
    void TearDown() override {
        faults::failAt(0);
        ScanServicesMachine::TearDown();
    }
    // The user folder's files by name; each must be a whole picture.
    std::vector<std::string> wholePictures() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            const std::string machinePath = CMFPServices::GetUserFolder() + "\\" + e.path().filename().string();
            EXPECT_TRUE(imaging::loadPicture(machinePath)) << machinePath << " is cut short";
            names.push_back(machinePath);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    void emptyFolder() {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) fs::remove(e.path(), ec);
    }

    fs::path folder;
    int result = 0, count = 0;
    std::vector<std::string> files;
};

// The file and registry points, every one; the device wire's, of which a
// scan has about a thousand, every 97th (the test below takes every one).
constexpr unsigned kFileKinds = faults::Create | faults::Write | faults::Rename | faults::Close | faults::Registry;

class ScanToFolderLoop : public FaultLoop {
protected:
    unsigned long run(unsigned kinds, unsigned step) {
        auto road = [&] {
            setFeeder(2);
            count = -1;
            result = services.ScanToJob(tvn::SCANTO_FOLDER, tvn::FILETYPE_JPG, 3, 2, -1, &count, &files);
            return result == 0;
        };
        auto check = [&](bool succeeded) {
            std::vector<std::string> listed = files;
            std::sort(listed.begin(), listed.end());
            // The pages listed are the folder's pages, whole, whatever the answer.
            EXPECT_EQ(wholePictures(), listed);
            if (succeeded) {
                EXPECT_EQ(count, 2);
                EXPECT_EQ(files.size(), 2u) << "a scan that answered success lost a page";
            } else {
                // A failure keeps and lists the pages saved before it, both
                // of them when the wire fails as the feeder is asked for a
                // third sheet: the scan cannot tell that none was left, so
                // it answers failure, and the user is told the pages saved
                // are kept (the folder check above holds them to the list).
                EXPECT_EQ(count, 0);
            }
            emptyFolder();
        };
        return testfaults::faultLoop(kinds, road, check, step);
    }
};

TEST_F(ScanToFolderLoop, FilesAndRegistry) { EXPECT_GT(run(kFileKinds, 1), 0u); }
TEST_F(ScanToFolderLoop, DeviceWireSampled) { EXPECT_GT(run(faults::Device, 97), 0u); }
// Every point of the wire: a long run, made by the optimised build's tests
// (by hand: --gtest_also_run_disabled_tests).
TEST_F(ScanToFolderLoop, DISABLED_DeviceWireEveryPoint) { EXPECT_GT(run(faults::Device, 1), 0u); }

TEST_F(FaultLoop, ScanToEmail) {
    auto road = [&] {
        setFeeder(1);
        result = services.ScanToJob(tvn::SCANTO_EMAIL, tvn::FILETYPE_JPG, 3, 2, -1, &count, &files);
        return result == 0;
    };
    auto check = [&](bool succeeded) {
        const auto mails = outbox();
        std::vector<std::string> listed = files;
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(wholePictures(), listed);
        if (succeeded) {
            ASSERT_EQ(mails.size(), 1u);
            ASSERT_EQ(files.size(), 1u);
            const std::string name = files[0].substr(files[0].rfind('\\') + 1);
            EXPECT_NE(mails[0].find("filename=\"" + name + "\""), std::string::npos) << name;
            EXPECT_NE(mails[0].find("--=_K3820_part_boundary--"), std::string::npos) << "the message is whole";
        } else {
            EXPECT_TRUE(mails.empty()) << "a failed job sent its mail";
        }
        fs::remove_all(root.path() / "outbox");
        emptyFolder();
        framework::script().reset();
    };
    EXPECT_GT(testfaults::faultLoop(kFileKinds, road, check), 0u);
}

TEST_F(FaultLoop, ControlFormSave) {
    writeMachineFile("Program Files/Torvane/FormLayout.cf", "");
    const std::string layoutFile = CMFPServices::GetFormFilePath();
    const fs::path layoutFolder = machine::hostPath(layoutFile)->parent_path();
    size_t saved = 0;  // the records in the file on the disk
    auto road = [&] {
        CControlForm form;
        if (!form.Load()) return false;
        EXPECT_EQ(form.Layout().Records().size(), saved);
        form.Layout().AddRecord(tvn::FR_SCANFILE, {1000, 4000, 3000, 4165}, "JPEG " + std::to_string(saved),
                                tvn::FILETYPE_JPG);
        return form.Save();
    };
    auto check = [&](bool succeeded) {
        CControlForm reread;
        ASSERT_TRUE(reread.Load()) << "the layout file is whole";
        const auto& records = reread.Layout().Records();
        ASSERT_EQ(records.size(), saved + (succeeded ? 1 : 0));
        if (succeeded) {
            EXPECT_EQ(records.back()->label, "JPEG " + std::to_string(saved));
            saved = records.size();
        }
        for (const auto& e : fs::directory_iterator(layoutFolder)) {
            const std::string name = e.path().filename().string();
            EXPECT_FALSE(name.size() > 4 && (name.substr(name.size() - 4) == ".new" || name.substr(name.size() - 4) == ".old"))
                << name << " left behind";
        }
    };
    EXPECT_GT(testfaults::faultLoop(faults::kAllKinds, road, check), 0u);
}

}  // namespace
