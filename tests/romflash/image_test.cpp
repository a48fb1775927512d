// The tool's switches and its firmware description file.
#include <gtest/gtest.h>

#include "romflash/fwdesc.h"
#include "romflash/switches.h"
#include "tests/romflash/fixture.h"

namespace {

using romflash::RunMode;

TEST(Switches, ComparedWholeWithoutRegardToCase) {
    struct Row {
        const char* tail;
        RunMode mode;
    } rows[] = {
        {"/silent", RunMode::Silent},          {"/SILENTFORCE", RunMode::SilentForce},
        {"/SilentRetry", RunMode::SilentRetry}, {"/silent x", RunMode::Interactive},
        {"/silent ", RunMode::Interactive},    {"/silentforcex", RunMode::Interactive},
        {"", RunMode::Interactive},            {"silent", RunMode::Interactive},
    };
    for (const Row& r : rows) EXPECT_EQ(romflash::parseSwitches(r.tail), r.mode) << r.tail;
    EXPECT_EQ(romflash::parseSwitches(nullptr), RunMode::Interactive);
}

class Description : public ::testing::Test {
protected:
    TestRoot root;
};

TEST_F(Description, ReadsTheModelSectionWithTheProfileRules) {
    auto d = romflash::readFirmwareDescription();
    EXPECT_EQ(d.model, "Unknown");
    EXPECT_EQ(d.imagePath, "Unknown");
    EXPECT_EQ(d.fileVersion, 100);
    EXPECT_EQ(d.lpt, 1);

    rftest::writeHostFile("c:\\FWDESC.INI",
                          std::string("; firmware\r\n[download]\r\n  MODEL = \"Torvane K3820\" \r\n"
                                      "[Other]\r\nFile_Ver=7\r\n[TORVANE k3820]\r\nfw_file= c:\\fw\\a.bin\r\n"
                                      "File_Ver=112abc\r\n"));
    d = romflash::readFirmwareDescription();
    EXPECT_EQ(d.model, "Torvane K3820");
    EXPECT_EQ(d.imagePath, "c:\\fw\\a.bin");
    EXPECT_FALSE(d.imagePathTooLong);
    EXPECT_EQ(d.fileVersion, 112);
    EXPECT_EQ(d.lpt, 1);

    // A path that does not fit its 63 characters is kept whole and marked, never cut.
    std::string longPath = "c:\\" + std::string(61, 'a');
    rftest::writeHostFile("c:\\FWDESC.INI", "[Download]\nModel=M\n[M]\nFW_File=" + longPath + "\n");
    d = romflash::readFirmwareDescription();
    EXPECT_TRUE(d.imagePathTooLong);
    EXPECT_EQ(d.imagePath, longPath);
    longPath.pop_back();
    rftest::writeHostFile("c:\\FWDESC.INI", "[Download]\nModel=M\n[M]\nFW_File=" + longPath + "\n");
    EXPECT_FALSE(romflash::readFirmwareDescription().imagePathTooLong);
}

}  // namespace
