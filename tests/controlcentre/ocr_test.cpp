// The OCR client's DDE conversation with the OCR program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "controlcentre/services/ocrclient.h"
#include "outside/ocr/ocrserver.h"
#include "platform/ipc/process.h"
#include "platform/registry/registry.h"
#include "tests/support/testroot.h"

namespace {

// Each test runs on a fresh TestRoot. SetUp clears the recorded program starts so that
// programStarts() shows only this test's starts, and TearDown drops the programs a test
// registered.
class OcrTest : public ::testing::Test {
protected:
    void SetUp() override { ipc::clearProgramStarts(); }
    void TearDown() override { ipc::clearPrograms(); }
    void writeFile(const std::string& rel, const std::string& data) {
        auto p = root.path() / "c" / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << data;
    }
    std::string readFile(const std::string& rel) {
        std::ifstream in(root.path() / "c" / rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Writes the App Paths default value for Readiris.exe. The size counts the terminating NUL, as
    // REG_SZ data needs. A failed ASSERT here leaves only this helper, not the test.
    void registerProgram(const std::string& path) {
        HKEY key = 0;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Readiris.exe",
                                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), DWORD(path.size() + 1));
        RegCloseKey(key);
    }
    TestRoot root;
};

// Type 3 gives .txt and type 4 gives .rtf. With an empty output, the page's name takes the new
// extension, or gains one if it has none. An output without an extension gains one, an output with
// its own extension is kept, and the dot in "j.smith" is not read as an extension.
TEST(OcrOutputPath, CompletedFromThePageFile) {
    struct Case {
        const char* page;
        const char* output;
        int type;
        const char* expected;
    };
    const Case cases[] = {
        {"c:\\pics\\Dec_15_001.tif", "", 3, "c:\\pics\\Dec_15_001.txt"},
        {"c:\\pics\\Dec_15_001.tif", "", 4, "c:\\pics\\Dec_15_001.rtf"},
        {"c:\\pics\\page", "", 3, "c:\\pics\\page.txt"},
        {"c:\\pics\\a.tif", "c:\\out\\text", 4, "c:\\out\\text.rtf"},
        {"c:\\pics\\a.tif", "c:\\out\\text.doc", 3, "c:\\out\\text.doc"},
        {"c:\\j.smith\\page", "c:\\j.smith\\out", 3, "c:\\j.smith\\out.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COCRClient::CompleteOutputPath(c.page, c.output, c.type), c.expected) << c.page << " " << c.output;
}

TEST_F(OcrTest, RunningProgramRecognisesPagesIntoOneFileAndIsLeftRunning) {
    ocr::Server server;
    server.start();
    writeFile("pics/Dec_15_001.tif", "page one");
    writeFile("pics/Dec_15_002.tif", "page two!");
    {
        COCRClient client;
        ASSERT_TRUE(client.IsConnected());
        EXPECT_FALSE(client.StartedProgram());
        EXPECT_EQ(client.ServerWindow(), server.window());
        // After the first call, out holds "c:\pics\Dec_15_001.txt", so the second page uses that
        // file as its output and is appended to it.
        std::string out;
        EXPECT_EQ(client.Recognize("c:\\pics\\Dec_15_001.tif", out, 3), 0);
        EXPECT_EQ(out, "c:\\pics\\Dec_15_001.txt");
        EXPECT_EQ(client.Recognize("c:\\pics\\Dec_15_002.tif", out, 3), 0);
        std::string none;
        EXPECT_EQ(client.Recognize("", none, 3), tvn::OCR_BAD_ARGUMENT);
        EXPECT_EQ(client.RunScript("c:\\pics\\Dec_15_001.tif", out, 2), tvn::OCR_BAD_ARGUMENT);
    }
    EXPECT_EQ(readFile("pics/Dec_15_001.txt"),
              ocr::Server::pageText("c:\\pics\\Dec_15_001.tif") + ocr::Server::pageText("c:\\pics\\Dec_15_002.tif"));
    auto commands = server.commands();
    // Each recognition sends 10 commands, and 2 × 10 = 20, so the empty page and the type-2 script
    // sent nothing.
    ASSERT_EQ(commands.size(), 20u);
    const std::vector<std::string> first(commands.begin(), commands.begin() + 10);
    EXPECT_EQ(first, (std::vector<std::string>{"[LANGUAGE_OCR](1)", "[FMTTEXT](27,1,0)",
                                               "[OUTPUT](c:\\pics\\Dec_15_001.txt,APPEND)", "[PAGEANALYSIS](ON)",
                                               "[INTERLEARN](OFF)", "[DISABLEWNGNOWINDOW](ON)",
                                               "[STATUSFILELOG](C:\\TEMP\\OCR.LOG)", "[INPUT](c:\\pics\\Dec_15_001.tif)",
                                               "[SCAN]", "[OCR]"}));
    // The client found the program already running, so closing it at the end of the scope ends
    // only the conversation.
    EXPECT_TRUE(server.ended());  // the conversation was terminated, the program not told to end
    for (const auto& c : commands) EXPECT_NE(c, "[ENDAPPLICATION]");
    EXPECT_TRUE(ipc::programStarts().empty());
}

TEST_F(OcrTest, RefusedStepEndsTheScriptWithItsNumber) {
    ocr::Server server;
    server.start();
    writeFile("pics/p.tif", "x");
    COCRClient client;
    ASSERT_TRUE(client.IsConnected());
    server.refuseCommand("[INPUT]");
    std::string out;
    // A refused step's result is its place in the script: [INPUT] is the 8th command and [OCR] the
    // 10th. Type 4 also changes [FMTTEXT] from 27 to 28.
    EXPECT_EQ(client.Recognize("c:\\pics\\p.tif", out, 4), 8);
    EXPECT_EQ(server.commands()[1], "[FMTTEXT](28,1,0)");
    server.refuseCommand("[OCR]");  // no such page: the last step fails
    EXPECT_EQ(client.Recognize("c:\\pics\\missing.tif", out, 4), 10);
}

// With no server running and no App Paths entry, the client neither connects nor starts anything.
TEST_F(OcrTest, NoProgramRegisteredGivesNoConversation) {
    COCRClient client;
    EXPECT_FALSE(client.IsConnected());
    std::string out;
    EXPECT_EQ(client.Recognize("c:\\pics\\p.tif", out, 3), tvn::OCR_NOT_CONNECTED);
    EXPECT_TRUE(ipc::programStarts().empty());
}

TEST_F(OcrTest, RegisteredProgramIsStartedHiddenAndEndedAtClose) {
    ocr::Server server;
    // The start hook stands in for launching the program; it brings up the server so that the
    // client can connect after starting it.
    ipc::registerProgram("Readiris.exe", [&](const ipc::ProgramStart&) -> DWORD {
        server.start();
        return 0;
    });
    registerProgram("C:\\Program Files\\Iris\\Readiris.exe");
    {
        COCRClient client;
        EXPECT_TRUE(client.IsConnected());
        EXPECT_TRUE(client.StartedProgram());
    }
    auto starts = ipc::programStarts();
    ASSERT_EQ(starts.size(), 1u);
    // The path from App Paths is quoted because it contains spaces, and "-nologo" is added; the
    // window is hidden.
    EXPECT_EQ(starts[0].commandLine, "\"C:\\Program Files\\Iris\\Readiris.exe\" -nologo");
    EXPECT_EQ(starts[0].showCommand, SW_HIDE);
    EXPECT_TRUE(server.ended());
}

}  // namespace
