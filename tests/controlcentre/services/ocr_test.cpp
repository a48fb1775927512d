// The OCR client's DDE conversation with the OCR program Readiris, which
// runs as a process of its own: found by its App Paths entry and started by
// the client, or already running when the client comes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "controlcentre/services/ocrclient.h"
#include "outside/ocr/script.h"
#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/dde/dde.h"
#include "platform/imaging/dib.h"
#include "platform/ipc/liveness.h"
#include "platform/ipc/process.h"
#include "platform/ipc/sync.h"
#include "platform/window/window.h"
#include "tests/controlcentre/services/ocrclock.h"
#include "tests/support/process.h"
#include "tests/support/testroot.h"

namespace {

const char kLog[] = "C:\\TEMP\\OCR.LOG";

class OcrTest : public ::testing::Test {
protected:
    void SetUp() override { ipc::clearProgramStarts(); }
    void TearDown() override {
        setMachineClock(nullptr);
        if (program_.hProcess) {
            TerminateProcess(program_.hProcess, 0);
            CloseHandle(program_.hProcess);
            CloseHandle(program_.hThread);
        }
    }
    // A grey page of that size in pixels.
    static void writePage(const std::string& machinePath, int width, int height) {
        auto host = machine::hostPath(machinePath);
        std::filesystem::create_directories(host->parent_path());
        imaging::Picture p;
        p.width = width;
        p.height = height;
        p.xDpi = p.yDpi = 300;
        p.pixels.assign(size_t(width) * size_t(height), 200);
        ASSERT_TRUE(imaging::savePicture(p, machinePath, imaging::Format::Tiff, 0, 8)) << machinePath;
    }
    static std::string readFile(const std::string& machinePath) {
        std::ifstream in(*machine::hostPath(machinePath), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The program started as a user would, before any client; returns its window.
    HWND startProgram() {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        char line[] = "\"C:\\Program Files\\Readiris\\Readiris.exe\"";
        EXPECT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &program_));
        HWND h = 0;
        waitFor([&] { return (h = FindWindowA(ocr::kServerClass, nullptr)) != 0; });
        return h;
    }
    // From here on the client's waits for the program (its window after a
    // start, each command's answer, its end at close) are virtual time that
    // moves only once the program has answered, however busy the machine is.
    void awaitAnswers() { setMachineClock(&answers_); }

    TestRoot root;
    PROCESS_INFORMATION program_{};
    SteppedClock stepped_;
    OcrAnswerClock answers_{stepped_};
};

DWORD processOf(HWND h) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    return pid;
}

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

// The program's script on its own: what it carries out and what it refuses.
TEST_F(OcrTest, ScriptCommandsAreCarriedOutOrRefused) {
    writePage("c:\\pics\\p.tif", 12, 34);
    ocr::Script script(77);
    struct Step {
        const char* command;
        bool ok;
    };
    const Step steps[] = {
        {"", false},
        {"[", false},
        {"[]", false},
        {"OCR", false},
        {"[LANGUAGE_OCR]", false},
        {"[LANGUAGE_OCR](1234567890)", false},
        {"[LANGUAGE_OCR](2", false},
        {"[LANGUAGE_OCR](2)", true},
        {"[FMTTEXT](29,1,0)", false},
        {"[FMTTEXT](,1,0)", false},
        {"[PAGEANALYSIS](MAYBE)", false},
        {"[INTERLEARN](OFF)", true},
        {"[OCR]", false},   // nothing scanned yet
        {"[SCAN]", false},  // no input
        {"[INPUT]()", false},
        {"[INPUT](c:\\pics\\p.tif)", true},
        {"[SCAN](1)", false},
        {"[SCAN]", true},
        {"[OCR]", false},  // no output
        {"[OUTPUT](c:\\..\\..\\outside.txt,APPEND)", true},
        {"[OCR]", false},  // a file outside the machine is never written
        {"[OUTPUT](c:\\a,b.txt)", true},
        {"[OCR]", true},
        {"[OCR]", true},  // without APPEND the file holds the last page only
        {"[ENDAPPLICATION](now)", false},
        {"[ENDAPPLICATION]", true},
    };
    for (const Step& s : steps) EXPECT_EQ(script.run(s.command), s.ok) << s.command;
    EXPECT_TRUE(script.ended());
    EXPECT_EQ(script.pagesRecognised(), 2);
    EXPECT_EQ(readFile("c:\\a,b.txt"), "Recognised page p.tif: page 2, 12 x 34 pixels\r\n");
    EXPECT_FALSE(std::filesystem::exists(root.path().parent_path() / "outside.txt"));
    EXPECT_EQ(ocr::pageText("c:\\pics\\missing.tif", 1), std::nullopt);
}

TEST_F(OcrTest, RunningProgramRecognisesPagesIntoOneFileAndIsLeftRunning) {
    const HWND server = startProgram();
    ASSERT_TRUE(server);
    awaitAnswers();
    writePage("c:\\pics\\Dec_15_001.tif", 64, 48);
    writePage("c:\\pics\\Dec_15_002.tif", 40, 90);
    {
        COCRClient client;
        ASSERT_TRUE(client.IsConnected());
        EXPECT_FALSE(client.StartedProgram());
        EXPECT_EQ(client.ServerWindow(), server);
        EXPECT_EQ(processOf(server), program_.dwProcessId);
        EXPECT_NE(processOf(server), GetCurrentProcessId());
        std::string out;
        EXPECT_EQ(client.Recognize("c:\\pics\\Dec_15_001.tif", out, 3), 0);
        EXPECT_EQ(out, "c:\\pics\\Dec_15_001.txt");
        EXPECT_EQ(client.Recognize("c:\\pics\\Dec_15_002.tif", out, 3), 0);
        std::string none;
        EXPECT_EQ(client.Recognize("", none, 3), tvn::OCR_BAD_ARGUMENT);
        EXPECT_EQ(client.RunScript("c:\\pics\\Dec_15_001.tif", out, 2), tvn::OCR_BAD_ARGUMENT);
    }
    // Each page's own line, by page number and picture size, in one file.
    const std::string first = "Recognised page Dec_15_001.tif: page 1, 64 x 48 pixels\r\n";
    EXPECT_EQ(ocr::pageText("c:\\pics\\Dec_15_001.tif", 1), first);
    EXPECT_EQ(readFile("c:\\pics\\Dec_15_001.txt"), first + *ocr::pageText("c:\\pics\\Dec_15_002.tif", 2));
    EXPECT_EQ(*ocr::pageText("c:\\pics\\Dec_15_002.tif", 2), "Recognised page Dec_15_002.tif: page 2, 40 x 90 pixels\r\n");

    // The program logged every command of both scripts, in order, and is still there.
    auto log = ocr::readStatusLog(kLog);
    ASSERT_EQ(log.size(), 21u);
    EXPECT_EQ(log[0], "Readiris process " + std::to_string(program_.dwProcessId));
    const std::vector<std::string> script(log.begin() + 1, log.begin() + 11);
    EXPECT_EQ(script, (std::vector<std::string>{"[LANGUAGE_OCR](1)\tOK", "[FMTTEXT](27,1,0)\tOK",
                                                "[OUTPUT](c:\\pics\\Dec_15_001.txt,APPEND)\tOK",
                                                "[PAGEANALYSIS](ON)\tOK", "[INTERLEARN](OFF)\tOK",
                                                "[DISABLEWNGNOWINDOW](ON)\tOK", "[STATUSFILELOG](C:\\TEMP\\OCR.LOG)\tOK",
                                                "[INPUT](c:\\pics\\Dec_15_001.tif)\tOK", "[SCAN]\tOK", "[OCR]\tOK"}));
    EXPECT_EQ(log.back(), "[OCR]\tOK");
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(program_.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(IsWindow(server));
    EXPECT_EQ(ipc::programStarts().size(), 1u);  // the client started nothing
}

TEST_F(OcrTest, RefusedUnknownOversizedAndUnansweredCommands) {
    ASSERT_TRUE(startProgram());
    writePage("c:\\pics\\p.tif", 20, 20);
    awaitAnswers();
    // Installed for the last command and the close only: that command is
    // never answered (restored before the clock goes).
    VirtualClock virtualTime;
    struct RealClockAfter {
        ~RealClockAfter() { setMachineClock(nullptr); }
    } restore;
    {
        COCRClient client;
        ASSERT_TRUE(client.IsConnected());
        machine::setSetting("ReadirisRefuse", "[INPUT]");
        std::string out;
        EXPECT_EQ(client.Recognize("c:\\pics\\p.tif", out, 4), 8);
        machine::setSetting("ReadirisRefuse", "");
        // A page that is not there (or no picture) cannot be scanned.
        EXPECT_EQ(client.Recognize("c:\\pics\\missing.tif", out, 4), 9);
        EXPECT_EQ(client.Execute("[NOSUCH](1)", 15000), tvn::OCR_NOT_ACKNOWLEDGED);
        EXPECT_EQ(client.Execute("[LANGUAGE_OCR](x)", 15000), tvn::OCR_NOT_ACKNOWLEDGED);
        // A block too big to carry never leaves: the post fails, nothing is waited for.
        std::string tooBig = "[INPUT](";
        tooBig.append(DDE_MAX_CARRIED_BYTES, 'x');
        tooBig += ")";
        EXPECT_EQ(client.Execute(tooBig, 60000), tvn::OCR_NOT_ACKNOWLEDGED);
        EXPECT_EQ(client.Recognize("c:\\pics\\p.tif", out, 4), 0);
        EXPECT_EQ(readFile(out), "{\\rtf1\\ansi Recognised page p.tif: page 1, 20 x 20 pixels\\par}\r\n");

        // A command never answered times out (virtual time; the close then waits no real second).
        machine::setSetting("ReadirisSilent", "[SCAN]");
        setMachineClock(&virtualTime);
        const DWORD before = GetTickCount();
        EXPECT_EQ(client.Execute("[SCAN]", 2000), tvn::OCR_NOT_ACKNOWLEDGED);
        EXPECT_GE(GetTickCount() - before, 2000u);
    }
    // The program notes the unanswered command in its own time: wait for that line.
    ASSERT_TRUE(waitFor([] {
        auto l = ocr::readStatusLog(kLog);
        return !l.empty() && l.back() == "[SCAN]\tUNANSWERED";
    }));
    auto log = ocr::readStatusLog(kLog);
    ASSERT_GE(log.size(), 14u);
    EXPECT_EQ(log[2], "[FMTTEXT](28,1,0)\tOK");
    EXPECT_EQ(log[8], "[INPUT](c:\\pics\\p.tif)\tREFUSED");
    std::vector<std::string> tail(log.end() - 14, log.end());
    EXPECT_EQ(tail[0], "[SCAN]\tREFUSED");
    EXPECT_EQ(tail[1], "[NOSUCH](1)\tREFUSED");
    EXPECT_EQ(tail[2], "[LANGUAGE_OCR](x)\tREFUSED");
    EXPECT_EQ(tail[3], "[LANGUAGE_OCR](1)\tOK");  // the oversized command never arrived
    EXPECT_EQ(tail[12], "[OCR]\tOK");
    EXPECT_EQ(tail[13], "[SCAN]\tUNANSWERED");
}

TEST_F(OcrTest, NoProgramRegisteredGivesNoConversation) {
    COCRClient client;
    EXPECT_FALSE(client.IsConnected());
    std::string out;
    EXPECT_EQ(client.Recognize("c:\\pics\\p.tif", out, 3), tvn::OCR_NOT_CONNECTED);
    EXPECT_TRUE(ipc::programStarts().empty());
}

// A registered program that ends before it shows its window (it cannot
// start) is not waited for: the client gives up on it at once, whatever
// the clock, and has no conversation.
TEST_F(OcrTest, ARegisteredProgramThatEndsAtOnceIsNotWaitedFor) {
    ASSERT_TRUE(ocr::registerProgram());
    ipc::registerProgram("Readiris.exe", [](const ipc::ProgramStart&) { return DWORD(1); });
    ScopedVirtualClock clock;
    const DWORD before = GetTickCount();
    {
        COCRClient client;
        EXPECT_FALSE(client.IsConnected());
        std::string out;
        EXPECT_EQ(client.Recognize("c:\\pics\\p.tif", out, 3), tvn::OCR_NOT_CONNECTED);
    }
    EXPECT_LT(GetTickCount() - before, 100u) << "no time is spent waiting for a window that cannot come";
    ipc::unregisterProgram("Readiris.exe");
    ASSERT_EQ(ipc::programStarts().size(), 1u);
}

TEST_F(OcrTest, RegisteredProgramRunsAsItsOwnProcessAndEndsItselfAtClose) {
    ASSERT_TRUE(ocr::registerProgram("C:\\Program Files\\Iris\\Readiris.exe"));
    writePage("c:\\pics\\p.tif", 30, 10);
    awaitAnswers();
    HWND server = 0;
    {
        COCRClient client;
        ASSERT_TRUE(client.IsConnected());
        EXPECT_TRUE(client.StartedProgram());
        server = client.ServerWindow();
        std::string out;
        EXPECT_EQ(client.Recognize("c:\\pics\\p.tif", out, 3), 0);
    }
    auto starts = ipc::programStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].commandLine, "\"C:\\Program Files\\Iris\\Readiris.exe\" -nologo");
    EXPECT_EQ(starts[0].showCommand, SW_HIDE);
    EXPECT_FALSE(starts[0].recorded);
    EXPECT_NE(starts[0].processId, 0u);
    EXPECT_NE(starts[0].processId, GetCurrentProcessId());
    EXPECT_EQ(readFile("c:\\pics\\p.txt"), "Recognised page p.tif: page 1, 30 x 10 pixels\r\n");
    // It ended by itself on "[ENDAPPLICATION]" before the client's wait was over.
    auto log = ocr::readStatusLog(kLog);
    ASSERT_EQ(log.size(), 13u);
    EXPECT_EQ(log[0], "Readiris process " + std::to_string(starts[0].processId));
    EXPECT_EQ(log[11], "[ENDAPPLICATION]\tOK");
    EXPECT_EQ(log[12], "Readiris ended");
    EXPECT_FALSE(IsWindow(server));
}

}  // namespace
