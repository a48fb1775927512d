// What the pages draw: cartridge pictures and ink gauges by level.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/framework/picture.h"
#include "platform/framework/propsheet.h"
#include "platform/framework/system.h"
#include "platform/framework/ui.h"
#include "platform/ipc/cmdline.h"
#include "platform/ipc/process.h"
#include "statuswindow/help.h"
#include "tests/statuswindow/fixture.h"

using namespace swtest;
using sw::g;

TEST_F(StatusWindowMachine, TheCartridgePageDrawsEachGaugeByItsLevel) {
    sim::CartridgeBay bay;
    bay.inkUsed[1] = 550000 * 500;  // cyan half used: the colour cartridge is at level 4
    device.setCartridgeBay(bay);
    uint32_t filled = 0, empty = 0, right = 0;
    int leftLevel = -1;
    step([&] {
        HWND page = g().cartridgePage;
        ASSERT_TRUE(page);
        leftLevel = g().leftLevel;
        RECT left{34, 10, 0, 0}, rightAt{150, 10, 0, 0};
        MapDialogRect(page, &left);
        MapDialogRect(page, &rightAt);
        framework::Raster picture = framework::drawWindow(page);
        filled = picture.pixel(left.left + 2 + 3 * 6 + 3, left.top + 14);      // fourth cell
        empty = picture.pixel(left.left + 2 + 4 * 6 + 3, left.top + 14);       // fifth cell
        right = picture.pixel(rightAt.left + 2 + 7 * 6 + 3, rightAt.top + 14);  // black: full
    });
    run("CART");
    EXPECT_EQ(leftLevel, 4);
    EXPECT_EQ(filled, 0x20A040u);
    EXPECT_EQ(empty, 0xC8C8C8u);
    EXPECT_EQ(right, 0x20A040u);
}

TEST_F(StatusWindowMachine, TheAboutPageShowsTheProgramIcon) {
    bool icon128 = false;
    std::set<uint32_t> colours;
    step([&] {
        SendMessageA(g().frame, PSM_SETCURSEL, 3, 0);
        HWND page = HWND(SendMessageA(g().frame, PSM_GETCURRENTPAGEHWND, 0, 0));
        ASSERT_TRUE(page);
        HINSTANCE module = 0;
        int id = 0;
        HANDLE icon = HANDLE(SendMessageA(GetDlgItem(page, 1002), STM_GETICON, 0, 0));
        icon128 = framework::resourceOfHandle(icon, &module, &id) && id == 128;
        // The icon shows its picture: more than one colour in the static.
        framework::Raster shot = framework::drawWindow(GetDlgItem(page, 1002));
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) colours.insert(shot.pixel(x, y));
    });
    run();
    EXPECT_TRUE(icon128);
    EXPECT_GE(colours.size(), 4u);
}

// The pictures the Status and About pages paint under their controls show
// a drawing, not a plain pattern of two colours.
TEST_F(StatusWindowMachine, TheStatusAndAboutPagesPaintTheirPictures) {
    const struct {
        int page;
        RECT picture;  // in the page, pixels
    } rows[] = {{0, {20, 190, 300, 350}}, {3, {10, 5, 510, 505}}};
    std::vector<size_t> colours;
    step([&] {
        for (const auto& row : rows) {
            SendMessageA(g().frame, PSM_SETCURSEL, WPARAM(row.page), 0);
            HWND page = HWND(SendMessageA(g().frame, PSM_GETCURRENTPAGEHWND, 0, 0));
            ASSERT_TRUE(page);
            framework::Raster shot = framework::drawWindow(page);
            std::set<uint32_t> seen;
            for (LONG y = row.picture.top; y < std::min<LONG>(row.picture.bottom, shot.height()); ++y)
                for (LONG x = row.picture.left; x < std::min<LONG>(row.picture.right, shot.width()); ++x)
                    seen.insert(shot.pixel(x, y));
            colours.push_back(seen.size());
        }
    });
    run();
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_GE(colours[0], 12u) << "picture 370";
    EXPECT_GE(colours[1], 12u) << "picture 371";
}

TEST_F(StatusWindowMachine, TheJobDisplayShowsPagesAndStatus) {
    // A printer of the package's print processor takes QEMF jobs.
    writeFile(machine::systemDirectory() + "\\spool\\prtprocs\\w32x86\\k3print.dll", "processor");
    ASSERT_TRUE(AddPrintProcessorW(nullptr, u"Windows NT x86", u"k3print.dll", u"Torvane K3820 Print Processor"));
    addPrinter(u"QEMF K3820", u"USB001", u"Torvane K3820", u"Torvane K3820 Print Processor");
    clearSetupPending();
    const char* qp = "QEMF K3820";
    DWORD counted = spoolJob("Counted", 100, "QEMF", qp);
    DWORD open = spoolJob("Open", 100, "QEMF", qp);
    ASSERT_NE(counted, 0u);
    std::string countedValue, openAtStart, openLater, status;
    std::vector<std::string> soundsAfter;
    step([&] {
        // The notification's page total is shown for a QEMF job.
        notify(sw::SM_OPENJOB, counted, 0, 12, 0, u"QEMF K3820");
        setJob(counted, 0, 0, 3, qp);
        pass(1000);
    });
    step([&] {
        countedValue = text(g().statusPage, sw::ID_PAGE_VALUE);
        // No total anywhere: an open-ended job shows nothing, later the pages so far and a slash.
        notify(sw::SM_OPENJOB, open, 0, 0, 0, u"QEMF K3820");
        openAtStart = text(g().statusPage, sw::ID_PAGE_VALUE);
        setJob(open, JOB_STATUS_PAUSED | JOB_STATUS_OFFLINE, 0, 2, qp);
        framework::clearShellRecords();
        pass(1000);
    });
    step([&] {
        openLater = text(g().statusPage, sw::ID_PAGE_VALUE);
        status = text(g().statusPage, sw::ID_STATUS_TEXT);
        soundsAfter = sounds();
        framework::clearShellRecords();
        pass(1000);  // still off-line: no second sound
    });
    step([&] {
        for (auto& s : sounds()) EXPECT_NE(s, "offline.wav") << "played once";
    });
    run();
    EXPECT_EQ(countedValue, "4/12");
    EXPECT_EQ(openAtStart, "");
    EXPECT_EQ(openLater, "2/");
    EXPECT_EQ(status, "PAUSED; SPOOLING; OFF-LINE");
    EXPECT_NE(std::find(soundsAfter.begin(), soundsAfter.end(), "offline.wav"), soundsAfter.end());
}

TEST_F(StatusWindowMachine, F1AndTheContextMenuGiveTheControlsTopics) {
    std::vector<framework::HelpRecord> calls;
    step([&] {
        framework::clearShellRecords();
        HWND cancel = GetDlgItem(g().statusPage, sw::ID_CANCEL_PRINT);
        HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, sw::ID_CANCEL_PRINT, HANDLE(cancel), 0, {0, 0}};
        SendMessageA(g().statusPage, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        SendMessageA(g().statusPage, WM_CONTEXTMENU, WPARAM(cancel), 0);
        SendMessageA(g().frame, PSM_SETCURSEL, 2, 0);
        SendMessageA(g().optionsPage, WM_CONTEXTMENU, WPARAM(GetDlgItem(g().optionsPage, 1046)), 0);
        calls = framework::helpCalls();
    });
    run();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].command, HELP_WM_HELP);
    EXPECT_EQ(calls[0].file, "C:\\WINNT\\system32\\SPOOL\\DRIVERS\\W32X86\\2\\KT38NTCP.HLP");
    EXPECT_EQ(calls[0].pairs.front(), (std::pair<DWORD, DWORD>{1011, 9}));
    EXPECT_EQ(calls[0].pairs.size(), 10u);
    EXPECT_EQ(calls[1].command, HELP_CONTEXTMENU);
    EXPECT_EQ(calls[1].pairs.size(), 13u);  // the context menu also covers the time, check text and 1044
    EXPECT_EQ(calls[2].pairs.back(), (std::pair<DWORD, DWORD>{1046, 28}));
}

namespace {
void setClassDefault(const std::string& key, const std::string& value) {
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(k);
}
// The command that "cmd /c" (or "/y /c") runs, split into its arguments:
// cmd takes the rest of the line after "/c" and, when that begins with a
// quote, drops its first and its last quote.
std::vector<std::string> cmdRuns(const std::string& line) {
    const size_t c = line.find("/c ");
    if (c == std::string::npos) return {};
    std::string rest = line.substr(c + 3);
    if (!rest.empty() && rest.front() == '"') {
        rest.erase(rest.begin());
        const size_t last = rest.rfind('"');
        if (last != std::string::npos) rest.erase(last, 1);
    }
    return ipc::splitCommandLine(rest);
}
}  // namespace

// The Cartridge page's Order Supplies clicked; the programs it started.
class OrderSupplies : public StatusWindowMachine {
protected:
    std::vector<ipc::ProgramStart> order() {
        ipc::registerProgram("cmd.exe", [](const ipc::ProgramStart&) { return DWORD(0); });
        ipc::clearProgramStarts();
        step([&] { framework::ui::click(GetDlgItem(g().cartridgePage, sw::ID_ORDER)); });
        run("CART");
        ipc::unregisterProgram("cmd.exe");
        return ipc::programStarts();
    }
};

TEST_F(OrderSupplies, OpensTheSuppliesPageWithTheBrowser) {
    bool disabledWithout = false;
    step([&] { disabledWithout = !IsWindowEnabled(GetDlgItem(g().cartridgePage, sw::ID_ORDER)); });
    run("CART");
    EXPECT_TRUE(disabledWithout);

    framework::script().reset();
    setClassDefault(".html", "htmlfile");
    setClassDefault(".htm", "htmlfile");
    setClassDefault("htmlfile\\shell\\open\\command", "browser.exe \"%1\"");
    auto starts = order();
    ASSERT_EQ(starts.size(), 1u);
    // The page is one quoted argument of "start", after an empty window title.
    EXPECT_EQ(starts[0].commandLine,
              "cmd /c start \"\" \"C:\\WINNT\\system32\\spool\\drivers\\w32x86\\2\\TVQWWW.HTM\"");
    EXPECT_EQ(cmdRuns(starts[0].commandLine),
              (std::vector<std::string>{"start", "", "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\2\\TVQWWW.HTM"}));
    EXPECT_EQ(starts[0].currentDirectory, "C:\\WINNT\\system32");
    EXPECT_EQ(starts[0].showCommand, SW_HIDE);
}

// A browser registered under a long path with blanks: the whole command
// runs, the browser and the page each one argument, also when the command
// leaves "%1" unquoted or carries options after it.
TEST_F(OrderSupplies, RunsTheWholeBrowserCommand) {
    const std::string browser = "C:\\Program Files\\Netscape\\Communicator 4.7\\Program Files\\Browser Program\\netscape.exe";
    ASSERT_GT(browser.size(), 80u);
    const std::string page = "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\2\\TVQWWW.HTM";
    setClassDefault(".html", "NetscapeMarkup");
    setClassDefault(".htm", "NetscapeMarkup");
    struct {
        std::string command;
        std::vector<std::string> runs;
    } const cases[] = {
        {"\"" + browser + "\" -h \"%1\"", {browser, "-h", page}},
        {"\"" + browser + "\" %1 -new", {browser, page, "-new"}},
        {"\"" + browser + "\"", {page}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        setClassDefault("NetscapeMarkup\\shell\\open\\command", c.command);
        auto starts = order();
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].commandLine.rfind("cmd /y /c ", 0), 0u) << starts[0].commandLine;
        EXPECT_EQ(cmdRuns(starts[0].commandLine), c.runs) << starts[0].commandLine;
    }
}

TEST_F(StatusWindowMachine, ARawJobOnAParallelPortShowsTheBytesToPrint) {
    addPrinter(u"Parallel K3820", u"LPT1:");
    clearSetupPending();
    DWORD job = spoolJob("Raw", 10000, "RAW", "Parallel K3820");
    std::string label, value, port;
    step([&] {
        notify(sw::SM_OPENJOB, job, 0, 0, 0, u"Parallel K3820", u"LPT1:,LPT2:");
        label = text(g().statusPage, sw::ID_PAGE_LABEL);
        value = text(g().statusPage, sw::ID_PAGE_VALUE);
        port = text(g().statusPage, sw::ID_PORT);
        pass(1000);
    });
    int jobState = 0;
    step([&] { jobState = g().jobState; });  // the job timer's display knows the raw job
    run();
    EXPECT_EQ(jobState, 3);
    EXPECT_EQ(label, "To Print:");
    EXPECT_EQ(value, "10000");
    EXPECT_EQ(port, "LPT1:");  // cut at the first comma
}
