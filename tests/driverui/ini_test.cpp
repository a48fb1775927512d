// The INI update engine run on script fixtures, compared as whole files,
// and the flattened ALIAS data.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driverui/ini_update.h"
#include "driverui/printer_events.h"
#include "platform/base/machine.h"
#include "tests/driverui/fixture.h"

namespace {

// Maps a Windows path of the machine to its host path. EXPECT_TRUE is used because ASSERT_TRUE
// cannot stand in a function that returns a value.
std::filesystem::path host(const std::string& win) {
    auto p = machine::hostPath(win);
    EXPECT_TRUE(p);
    return *p;
}

void writeFile(const std::string& win, const std::string& text) {
    auto p = host(win);
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps the CR LF pairs as written, so files compare byte for byte.
    std::ofstream(p, std::ios::binary) << text;
}

std::string readFile(const std::string& win) {
    std::ifstream in(host(win), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& win) { return std::filesystem::exists(host(win)); }

// The update script lives in the driver directory's "2" folder. The applied version is recorded in
// KT38.INI in the Windows folder, under [KT38DRIV] as K3820=ver.
class IniTest : public DriverUiTest {
protected:
    std::string script() { return machine::driverDirectory() + "\\2\\KT38NTD$.INI"; }
    std::string win(const std::string& name) { return machine::windowsDirectory() + "\\" + name; }
    // Each control line is a chain of '|'-separated fields (word, number, file, section,
    // key=value), and further words can follow. extra appends script sections named
    // [file|section], which whole-section chains copy from.
    void writeScript(int ver, const std::string& control, const std::string& extra = "") {
        writeFile(script(), "[KT38DRIV]\r\ntag=K3820\r\nver=" + std::to_string(ver) + "\r\n[UpdateControl]\r\n" +
                                control + extra);
    }
    int run() { return UpdateINIfiles(nullptr); }
};

// Script version 3 equals the recorded 3, so no chain runs and x.ini is never created.
TEST_F(IniTest, EqualVersionsReadNothing) {
    writeFile(win("KT38.INI"), "[KT38DRIV]\r\nK3820=3\r\n");
    writeScript(3, "|REPLACE|0|x.ini|S|K=v\r\n");
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(exists(win("x.ini")));
}

TEST_F(IniTest, NoScriptDoesNothing) {
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(exists(win("KT38.INI")));
}

TEST_F(IniTest, ReplaceWritesAndTheVersionIsRecordedOnce) {
    writeScript(12, "|REPLACE|0|x.ini|S|K=v\r\n");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(readFile(win("x.ini")), "[S]\r\nK=v\r\n");
    EXPECT_EQ(readFile(win("KT38.INI")), "[KT38DRIV]\r\nK3820=12\r\n");
    // Applied once: a second run with the same script leaves x.ini alone.
    writeFile(win("x.ini"), "[S]\r\nK=changed\r\n");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(readFile(win("x.ini")), "[S]\r\nK=changed\r\n");
}

// The table shows that the chained REPLACE writes K=new when K is present under NOTEXIST, and when
// K is missing under EXIST; in the other two cases it is skipped.
TEST_F(IniTest, ExistAndNotExistChains) {
    struct Case {
        const char* word;
        bool present;
        bool written;
    } cases[] = {{"NOTEXIST", true, true}, {"NOTEXIST", false, false}, {"EXIST", true, false}, {"EXIST", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.present ? " present" : " missing"));
        // Removing the version record lets version 1 count as new in every pass; otherwise the
        // passes after the first would be skipped as equal versions.
        std::filesystem::remove(host(win("KT38.INI")));
        writeFile(win("x.ini"), c.present ? "[S]\r\nK=old\r\n" : "[S]\r\nOther=1\r\n");
        writeScript(1, std::string("|") + c.word + "|0|x.ini|S|K|REPLACE|0|x.ini|S|K=new\r\n");
        EXPECT_EQ(run(), 1);
        std::string after = readFile(win("x.ini"));
        EXPECT_EQ(after.find("K=new") != std::string::npos, c.written) << after;
    }
}

// A key of * stands for the whole section. REMOVE drops [S] with its keys, and REPLACE builds [T]
// from the script's [x.ini|T] section, appended at the end of the file.
TEST_F(IniTest, WholeSectionRemoveAndCopy) {
    writeFile(win("x.ini"), "[A]\r\na=1\r\n[S]\r\nold=1\r\n[B]\r\nb=2\r\n");
    writeScript(2, "|REMOVE|0|x.ini|S|*=\r\n|REPLACE|0|x.ini|T|*=\r\n", "[x.ini|T]\r\np=1\r\nq=two\r\n");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(readFile(win("x.ini")), "[A]\r\na=1\r\n[B]\r\nb=2\r\n[T]\r\np=1\r\nq=two\r\n");
}

// The unknown word COPY stops the run with 0, after the first chain has already written x.ini. The
// third chain never runs, and with no version recorded the script would run again.
TEST_F(IniTest, UnknownWordStopsTheRunAndRecordsNoVersion) {
    writeScript(4, "|REPLACE|0|x.ini|S|K=v\r\n|COPY|0|x.ini|S|L=w\r\n|REPLACE|0|x.ini|S|M=z\r\n");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(readFile(win("x.ini")), "[S]\r\nK=v\r\n");
    EXPECT_FALSE(exists(win("KT38.INI")));
    // A chain with fewer than five fields stops it too.
    writeScript(4, "|REPLACE|0|x.ini|S=v\r\n");
    EXPECT_EQ(run(), 0);
}

// A refused target is skipped without stopping the run, which still returns 1. The parent-folder
// path, the other folder and the non-.ini file are left unwritten, while the targets in the driver
// directory and the Windows folder are written.
TEST_F(IniTest, TargetsOutsideTheWindowsAndDriverFoldersAreRefused) {
    writeFile(win("x.ini"), "");
    writeScript(5,
                "|REPLACE|0|..\\boot.ini|S|K=v\r\n"
                "|REPLACE|0|C:\\Other\\y.ini|S|K=v\r\n"
                "|REPLACE|0|notes.txt|S|K=v\r\n"
                "|REPLACE|0|" + machine::driverDirectory() + "\\z.ini|S|K=v\r\n"
                "|REPLACE|0|x.ini|S|K=v\r\n");
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(exists("C:\\boot.ini"));
    EXPECT_FALSE(exists("C:\\Other\\y.ini"));
    EXPECT_FALSE(exists(win("notes.txt")));
    EXPECT_EQ(readFile(machine::driverDirectory() + "\\z.ini"), "[S]\r\nK=v\r\n");
    EXPECT_EQ(readFile(win("x.ini")), "[S]\r\nK=v\r\n");
}

// Without KT38.INI, or with an empty [ALIAS], there is no data. Each key of an alias's section
// becomes alias!key=value; entries are joined by '!', each alias ends with ';', and quotes are
// dropped from values. BB names a section that is absent, so it yields nothing.
TEST_F(IniTest, AliasData) {
    std::string out;
    EXPECT_FALSE(buildAliasData(&out));
    writeFile(win("KT38.INI"), "[ALIAS]\r\n[Other]\r\nx=1\r\n");
    EXPECT_FALSE(buildAliasData(&out));
    writeFile(win("KT38.INI"), "[ALIAS]\r\nA=SecA\r\nBB=Empty\r\nC=SecC\r\nD=SecD\r\n[SecA]\r\nQ1=V1\r\nQ2=V2\r\n"
                               "[SecC]\r\nRR=\"S\"\r\n[SecD]\r\nQ=1\r\n");
    EXPECT_TRUE(buildAliasData(&out));
    // A section whose only key is one character long is kept.
    EXPECT_EQ(out, "A!Q1=V1!A!Q2=V2;C!RR=S;D!Q=1;");
}

// Forty aliases, each sharing thirty keys of about 55 bytes, would far exceed 8192 bytes. The
// output stops at or below 8192 but past 8000, and it starts with the first alias.
TEST_F(IniTest, AliasDataStaysWithinItsOutput) {
    std::string text = "[ALIAS]\r\n";
    for (int a = 0; a < 40; ++a) text += "Alias" + std::to_string(a) + "=Sec\r\n";
    text += "[Sec]\r\n";
    for (int k = 0; k < 30; ++k) text += "LongKeyName" + std::to_string(k) + "=" + std::string(40, 'v') + "\r\n";
    writeFile(win("KT38.INI"), text);
    std::string out;
    EXPECT_TRUE(buildAliasData(&out));
    EXPECT_LE(out.size(), 8192u);
    EXPECT_GT(out.size(), 8000u);
    EXPECT_EQ(out.rfind("Alias0!LongKeyName0=", 0), 0u);
}

// The command line quotes the installer, the INF, the UI library and the printer name. A name that
// holds a quote, or one of 990 characters, is refused.
TEST_F(IniTest, ConnectionInstallerCommandQuotesAndRefuses) {
    std::string program, line;
    EXPECT_TRUE(connectionInstallerCommand("C:\\Drivers\\2\\", "Torvane K3820", &program, &line));
    EXPECT_EQ(program, "C:\\Drivers\\2\\QRVDRVIN.EXE");
    EXPECT_EQ(line, "\"C:\\Drivers\\2\\QRVDRVIN.EXE\" -i \"C:\\Drivers\\2\\KT38.INF\" -d \"KT38UI.DLL\" -n "
                    "\"Torvane K3820\"");
    EXPECT_FALSE(connectionInstallerCommand("C:\\D\\", "evil\" -x \"", &program, &line));
    EXPECT_FALSE(connectionInstallerCommand("C:\\D\\", std::string(990, 'n'), &program, &line));
}

}  // namespace
