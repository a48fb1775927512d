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
    // Each row must match a switch whole, ignoring case; a trailing space or character, or a
    // missing slash, leaves the run interactive.
    for (const Row& r : rows) EXPECT_EQ(romflash::parseSwitches(r.tail), r.mode) << r.tail;
    EXPECT_EQ(romflash::parseSwitches(nullptr), RunMode::Interactive);
}

class Description : public ::testing::Test {
protected:
    TestRoot root;
};

TEST_F(Description, ReadsTheModelSectionWithTheProfileRules) {
    // A fresh root has no FWDESC.INI, so every field takes its default.
    auto d = romflash::readFirmwareDescription();
    EXPECT_EQ(d.model, "Unknown");
    EXPECT_EQ(d.imagePath, "Unknown");
    EXPECT_EQ(d.fileVersion, 100);
    EXPECT_EQ(d.lpt, 1);

    // Section and key names match without regard to case, blanks and quotes around values are
    // dropped, and the comment line and [Other]'s File_Ver are ignored. A missing LPT stays 1.
    rftest::writeHostFile("c:\\FWDESC.INI",
                          std::string("; firmware\r\n[download]\r\n  MODEL = \"Torvane K3820\" \r\n"
                                      "[Other]\r\nFile_Ver=7\r\n[TORVANE k3820]\r\nfw_file= c:\\fw\\a.bin\r\n"
                                      "File_Ver=112abc\r\n"));
    d = romflash::readFirmwareDescription();
    EXPECT_EQ(d.model, "Torvane K3820");
    EXPECT_EQ(d.imagePath, "c:\\fw\\a.bin");
    EXPECT_FALSE(d.imagePathTooLong);
    EXPECT_EQ(d.fileVersion, -1) << "112abc is no version";
    EXPECT_EQ(d.fileVersionText, "112abc");
    EXPECT_EQ(d.lpt, 1);

    // "File_Ver" as a version: digits only, after the profile's blanks and
    // quotes, from 1 to 999 (the device's three digits); anything else is
    // none, kept as found (cut to its field).
    struct Row {
        const char* line;  // empty: no key at all
        int version;
        const char* text;
    } rows[] = {
        {"", 100, "100"},
        {"File_Ver=110", 110, "110"},
        {"File_Ver=  \"105\"  ", 105, "105"},
        {"File_Ver=0110", 110, "0110"},
        {"File_Ver=999", 999, "999"},
        {"File_Ver=1000", -1, "1000"},
        {"File_Ver=0", -1, "0"},
        {"File_Ver=1.10", -1, "1.10"},
        {"File_Ver=+110", -1, "+110"},
        {"File_Ver=1 10", -1, "1 10"},
        {"File_Ver=", -1, ""},
        {"File_Ver=4294967406", -1, "4294967406"},
        {"File_Ver=1234567890123456789012345678", -1, "12345678901234567890123"},
    };
    // 4294967406 is 2^32 + 110, so a version that wraps at 32 bits would wrongly read as 110. The
    // 28-digit row is cut to 23 characters, its field's size.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        // Only section M exists, holding just the row's line; an empty line leaves File_Ver
        // absent, giving 100 and "100".
        rftest::writeHostFile("c:\\FWDESC.INI", std::string("[Download]\nModel=M\n[M]\n") + r.line + "\n");
        d = romflash::readFirmwareDescription();
        EXPECT_EQ(d.fileVersion, r.version);
        EXPECT_EQ(d.fileVersionText, r.text);
    }

    // A path that does not fit its 63 characters is kept whole and marked, never cut.
    std::string longPath = "c:\\" + std::string(61, 'a');
    // "c:\" plus 61 characters is 64, one over the limit; after pop_back the 63-character path
    // fits.
    rftest::writeHostFile("c:\\FWDESC.INI", "[Download]\nModel=M\n[M]\nFW_File=" + longPath + "\n");
    d = romflash::readFirmwareDescription();
    EXPECT_TRUE(d.imagePathTooLong);
    EXPECT_EQ(d.imagePath, longPath);
    longPath.pop_back();
    rftest::writeHostFile("c:\\FWDESC.INI", "[Download]\nModel=M\n[M]\nFW_File=" + longPath + "\n");
    EXPECT_FALSE(romflash::readFirmwareDescription().imagePathTooLong);
}

}  // namespace
