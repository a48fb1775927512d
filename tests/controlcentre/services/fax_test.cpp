// Speed Send on the real road: e-mail members get a message in the outbox,
// fax members one PC fax job in CMD_PC_FAX packets on the simulated device.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controlcentre/services/faxsender.h"
#include "controlcentre/services/recordset.h"
#include "controlcentre/services/speedsendrecords.h"
#include "platform/framework/script.h"
#include "platform/imaging/dib.h"
#include "tests/controlcentre/services/servicesmachine.h"

namespace {

const std::string kBase = "Software\\Torvane\\K3820 All-In-One";

class FaxTest : public ServicesMachine {
protected:
    static void addEntry(DWORD index, const std::string& name, DWORD type, const std::string& number,
                         const std::string& address) {
        CRegRecordSet set;
        ASSERT_EQ(set.Open(kBase + "\\SpeedSendEntries"), 0);
        ASSERT_GE(set.AddNew(), 0);
        set.SetDWord("SpeedSendIndex", index);
        set.SetString("DisplayName", name);
        set.SetDWord("Type", type);
        set.SetString("EmailAddress", address);
        set.SetString("FaxNumber", number);
        set.SetDWord("FaxNoEmail", 0);
        set.SetDWord("ControlFormTo", 1);
        set.SetDWord("ControlFormFrom", 0);
        set.ClearNewFlag();
    }
    void writeFile(const std::string& rel, size_t size) {
        auto p = root.path() / "c" / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        for (size_t i = 0; i < size; ++i) out.put(char(i * 7));
    }
    // A scanned page: a picture file in the user folder.
    std::string writePage(const std::string& name) {
        imaging::Picture p;
        p.width = 200;
        p.height = 260;
        p.pixels.assign(size_t(p.width) * size_t(p.height), 255);
        for (int y = 40; y < 80; ++y)
            for (int x = 20; x < 180; ++x) p.pixels[size_t(y) * 200 + size_t(x)] = 0;
        std::filesystem::create_directories(root.path() / "c" / "pics");
        const std::string path = "c:\\pics\\" + name;
        EXPECT_TRUE(imaging::savePicture(p, path, imaging::Format::Jpeg, 0, 8));
        return path;
    }
    // The sub-commands the device took, and the packets of one of them.
    std::vector<int> subCommands() {
        std::vector<int> out;
        for (const auto& p : device.pcFaxPackets()) out.push_back(p[7]);
        return out;
    }
};

TEST_F(FaxTest, FilesGoInBlocksOfAtMost2048Bytes) {
    struct Case {
        size_t size;
        std::vector<size_t> blocks;
    };
    const Case cases[] = {{4096, {2048, 2048}}, {4100, {2048, 2048, 4}}, {10, {10}}};
    for (const Case& c : cases) {
        writeFile("pics/page.mmr", c.size);
        const size_t before = device.pcFaxPackets().size();
        CFaxSender sender(services);
        BYTE status = 9;
        EXPECT_EQ(sender.SendFile("c:\\pics\\page.mmr", status), 0);
        EXPECT_EQ(status, 0);
        std::vector<size_t> ready, data;
        auto packets = device.pcFaxPackets();
        for (size_t i = before; i < packets.size(); ++i) {
            const auto& p = packets[i];
            if (p[7] == 5) ready.push_back(size_t(p[8]) << 8 | p[9]);
            if (p[7] == 6) data.push_back(p.size() - 8);
        }
        EXPECT_EQ(ready, c.blocks) << c.size;
        EXPECT_EQ(data, c.blocks) << c.size;
    }
    const size_t before = device.pcFaxPackets().size();
    CFaxSender sender(services);
    BYTE status = 0;
    EXPECT_EQ(sender.SendFile("c:\\pics\\none.mmr", status), 1);
    std::vector<BYTE> big(2049, 0);
    EXPECT_EQ(sender.SendBlock(big.data(), big.size(), status), 1);
    EXPECT_EQ(device.pcFaxPackets().size(), before);
}

TEST_F(FaxTest, GroupOfOneMailAndTwoFaxMembers) {
    addEntry(3, "Office", 1, "5550003", "");
    addEntry(4, "Branch", 1, "5550004", "");
    addEntry(12, "Mail", 0, "", "someone@example.com");
    std::vector<BYTE> members(46, 0);
    for (int n : {3, 4, 12}) tvn::SetBit(n, members.data(), true);
    ASSERT_TRUE(CMFPServices::SetSpeedSendGroup(62, "Everyone", members.data(), false, false));
    const std::vector<std::string> pages = {writePage("p1.jpg"), writePage("p2.jpg")};
    ASSERT_EQ(services.SpeedSendJob(62, true, pages), 0);

    auto mails = outbox();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("To: someone@example.com"), std::string::npos);
    EXPECT_NE(mails[0].find("Subject: Fax-to-Email"), std::string::npos);
    EXPECT_NE(mails[0].find("filename=\"p2.jpg\""), std::string::npos);

    auto packets = device.pcFaxPackets();
    auto subs = subCommands();
    ASSERT_GE(subs.size(), 9u);
    EXPECT_EQ(std::count(subs.begin(), subs.end(), 1), 1);  // one job
    EXPECT_EQ(subs.front(), 1);
    EXPECT_EQ(subs.back(), 8);
    const auto& dest = packets[1];
    ASSERT_EQ(dest.size(), 75u);
    EXPECT_EQ(dest[7], 2);
    EXPECT_EQ(dest[8], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&dest[9])), "Everyone");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&dest[29])), "S62");
    ASSERT_EQ(packets[2].size(), 10u);
    EXPECT_EQ(packets[2][8], 1);  // fine
    EXPECT_EQ(std::count(subs.begin(), subs.end(), 4), 2);  // two pages
    std::vector<int> pageEnds;
    for (const auto& p : packets)
        if (p[7] == 7) pageEnds.push_back(p[8]);
    EXPECT_EQ(pageEnds, (std::vector<int>{1, 0}));
    // The pages' data is a group 4 TIFF of 1,728 x 2,071 dots, whole.
    std::vector<BYTE> firstPage;
    bool inFirst = false;
    for (const auto& p : packets) {
        if (p[7] == 4) inFirst = firstPage.empty();
        if (p[7] == 7) inFirst = false;
        if (inFirst && p[7] == 6) firstPage.insert(firstPage.end(), p.begin() + 8, p.end());
    }
    std::ofstream(root.path() / "c" / "check.tif", std::ios::binary)
        .write(reinterpret_cast<const char*>(firstPage.data()), std::streamsize(firstPage.size()));
    auto fax = imaging::loadPicture("c:\\check.tif");
    ASSERT_TRUE(fax);
    EXPECT_EQ(fax->width, 1728);
    EXPECT_EQ(fax->height, 2071);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "c" / "pics" / "p1.mmr"));
}

// A mail the mail system cannot store (its outbox is a file) is told by
// the mail client's own box, alone or in a group, and fails nothing more:
// the group's fax still goes out.
TEST_F(FaxTest, MailThatFailsIsToldByTheMailClientAndTheFaxStillGoes) {
    addEntry(3, "Office", 1, "5550003", "");
    addEntry(12, "Mail", 0, "", "someone@example.com");
    std::vector<BYTE> members(46, 0);
    for (int n : {3, 12}) tvn::SetBit(n, members.data(), true);
    ASSERT_TRUE(CMFPServices::SetSpeedSendGroup(62, "Both", members.data(), false, false));
    const std::vector<std::string> pages = {writePage("p1.jpg")};
    std::ofstream(root.path() / "outbox") << "not a folder";
    EXPECT_EQ(services.SpeedSendJob(12, false, pages), 0);
    EXPECT_TRUE(device.pcFaxPackets().empty());
    EXPECT_EQ(services.SpeedSendJob(62, false, pages), 0);
    auto subs = subCommands();
    EXPECT_EQ(std::count(subs.begin(), subs.end(), 4), 1) << "the fax page went out";
    EXPECT_EQ(subs.back(), 8);
    EXPECT_EQ(framework::script().messageBoxes().size(), 2u) << "the mail client said so each time";
    std::filesystem::remove(root.path() / "outbox");
    EXPECT_EQ(services.SpeedSendJob(12, false, pages), 0);
}

TEST_F(FaxTest, FaxThatCannotGoOutSendsNoOpenJobAndFails) {
    addEntry(5, "Nobody", 1, "", "");
    addEntry(6, "Office", 1, "5550006", "");
    struct Case {
        int number;
        std::vector<std::string> pages;
        int result;
    };
    const Case cases[] = {
        {5, {writePage("p.jpg")}, tvn::SPEEDSEND_FAX_NOT_SENT},                 // no number to dial
        {6, {"c:\\pics\\missing.jpg"}, tvn::SPEEDSEND_PAGE_UNREADABLE},  // a page that cannot be read
        {44, {}, tvn::SPEEDSEND_NO_ENTRY},                                      // neither an entry nor a group
    };
    for (const Case& c : cases) {
        EXPECT_EQ(services.SpeedSendJob(c.number, false, c.pages), c.result) << c.number;
        EXPECT_EQ(subCommands(), std::vector<int>{}) << c.number << ": no job is opened on the device";
    }
}

// A page that cannot be read, wherever it is among the pages, is found
// before anything goes out: no part of the fax reaches the device, no mail
// is sent, and no fax page is left beside the pages.
TEST_F(FaxTest, PageThatCannotBeReadSendsNothingWhereverItIs) {
    addEntry(3, "Office", 1, "5550003", "");
    addEntry(12, "Mail", 0, "", "someone@example.com");
    std::vector<BYTE> members(46, 0);
    for (int n : {3, 12}) tvn::SetBit(n, members.data(), true);
    ASSERT_TRUE(CMFPServices::SetSpeedSendGroup(62, "Both", members.data(), false, false));
    const std::string a = writePage("a.jpg"), b = writePage("b.jpg");
    writeFile("pics/bad.jpg", 600);  // bytes that are no picture
    const std::string bad = "c:\\pics\\bad.jpg", missing = "c:\\pics\\missing.jpg";
    struct Case {
        const char* what;
        int number;
        std::vector<std::string> pages;
    };
    const Case cases[] = {
        {"first, to the group", 62, {bad, a, b}},
        {"in the middle, to the group", 62, {a, missing, b}},
        {"last, to the group", 62, {a, b, bad}},
        {"last, to the fax entry", 3, {a, b, missing}},
        {"first, to the mail entry", 12, {bad, a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(services.SpeedSendJob(c.number, false, c.pages), tvn::SPEEDSEND_PAGE_UNREADABLE);
        EXPECT_TRUE(device.pcFaxPackets().empty());
        EXPECT_TRUE(outbox().empty());
        for (const auto& e : std::filesystem::directory_iterator(root.path() / "c" / "pics"))
            EXPECT_NE(e.path().extension(), ".mmr") << e.path();
    }
    // The same pages, readable, go out as before.
    EXPECT_EQ(services.SpeedSendJob(62, false, {a, b}), 0);
    const auto subs = subCommands();
    EXPECT_EQ(std::count(subs.begin(), subs.end(), 4), 2);
    EXPECT_EQ(outbox().size(), 1u);
}

TEST_F(FaxTest, DeviceSilentAfterTheFirstBlockFailsTheFaxAndEndsTheJob) {
    addEntry(3, "Office", 1, "5550003", "");
    // A page of fine noise: its fax page takes several blocks.
    imaging::Picture p;
    p.width = 400;
    p.height = 520;
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    uint32_t seed = 1;
    for (auto& px : p.pixels) px = (seed = seed * 1103515245u + 12345u) >> 31 ? 0 : 255;
    std::filesystem::create_directories(root.path() / "c" / "pics");
    ASSERT_TRUE(imaging::savePicture(p, "c:\\pics\\noise.bmp", imaging::Format::Bmp, 0, 8));
    // Once the first block of page data came the device answers nothing for 3 s.
    DWORD quietUntil = 0;
    clock.add([&]() -> DWORD {
        const auto subs = subCommands();
        if (!quietUntil && std::count(subs.begin(), subs.end(), 6) == 1) {
            sim::Faults f;
            f.silent = true;
            setFaults(f);
            quietUntil = now() + 3000;
        } else if (quietUntil && int32_t(now() - quietUntil) >= 0) {
            setFaults({});
            return SteppedClock::kEnd;
        }
        return 1;
    });
    EXPECT_EQ(services.SpeedSendJob(3, false, {"c:\\pics\\noise.bmp"}), tvn::SPEEDSEND_FAX_NOT_SENT);
    const auto subs = subCommands();
    ASSERT_FALSE(subs.empty());
    EXPECT_EQ(std::count(subs.begin(), subs.end(), 6), 1);  // no block after the silence
    EXPECT_EQ(std::count(subs.begin(), subs.end(), 7), 0);  // the page is not ended as sent
    EXPECT_EQ(subs.back(), 8);                              // the job is ended on the device
}

}  // namespace
