// The scripted uninstaller: a script in the uninstall list run through its
// dialog, item by item, with recorded programs.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/machine.h"
#include "platform/framework/controls.h"
#include "platform/framework/mouse.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/paint.h"
#include "platform/framework/picture.h"
#include "platform/framework/resources.h"
#include "platform/framework/script.h"
#include "platform/framework/ui.h"
#include "platform/ipc/process.h"
#include "platform/registry/registry.h"
#include "setup/uninstall/cmdline.h"
#include "setup/uninstall/script.h"
#include "setup/uninstall/uninstall.h"
#include "tests/support/testroot.h"

namespace {

// The uninstall list under HKEY_LOCAL_MACHINE; the trailing backslash lets a bare key name such as
// "Suite" be appended directly.
const std::string kList = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Sets a string value in the named key of the uninstall list, creating the key if needed; the
// stored length counts the terminating NUL (value.size() + 1). A failed ASSERT_EQ returns only
// from this helper, not from the test.
void setText(const std::string& key, const std::string& name, const std::string& value) {
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (kList + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              0);
    RegSetValueExA(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(k);
}
// Sets the script's ItemCount as a 4-byte REG_DWORD.
void setCount(const std::string& key, DWORD n) {
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (kList + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              0);
    RegSetValueExA(k, "ItemCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
    RegCloseKey(k);
}

// State of the dialog at the instant a recorded program starts: its command line and show command,
// the progress bar (item 1000) position and the status text (item 1003).
struct Seen {
    std::string commandLine;
    int show = -1;
    int progress = -1;
    std::string status;
};

class Uninstaller : public ::testing::Test {
protected:
    void SetUp() override {
        framework::script().reset();
        ipc::clearProgramStarts();
        for (const char* p : {"first.exe", "third.exe", "uninst.exe"})
            ipc::registerProgram(p, [this](const ipc::ProgramStart& s) {
                HWND dlg = FindWindowA(nullptr, "Torvane Uninstaller");
                seen_.push_back({s.commandLine, s.showCommand,
                                 int(SendMessageA(GetDlgItem(dlg, 1000), PBM_GETPOS, 0, 0)),
                                 framework::ui::text(GetDlgItem(dlg, 1003))});
                return DWORD(0);
            });
        // Four items: a program, another product's uninstaller, a program that is
        // also named as the directory to remove, and the directory to remove.
        setCount("Suite", 4);
        setText("Suite", "Action1", "Run");
        setText("Suite", "Data1", "C:\\Tools\\first.exe /x");
        setText("Suite", "Name1", "First");
        setText("Suite", "Action2", "Uninstall");
        setText("Suite", "Data2", "Other Product");
        setText("Suite", "Name2", "Other");
        setText("Other Product", "UninstallString", "C:\\Program Files\\Other\\uninst.exe /q");
        setText("Suite", "Action3", "Run, then Remove");
        setText("Suite", "Data3", "C:\\Tools\\third.exe");
        setText("Suite", "Action4", "Remove");
        setText("Suite", "Data4", "C:\\OldDir");
        // The directory named by item 4 must exist on the host so the test can see the run remove
        // it.
        std::filesystem::create_directories(*machine::hostPath("C:\\OldDir"));
    }
    void TearDown() override {
        ipc::clearPrograms();
        registry::closeConnection();
    }
    // Runs the program; inside its dialog, `step` runs.
    int run(const std::string& commandTail, std::function<void(HWND)> step) {
        // Dialog 102 is handed to `step` once shown; every step here ends by clicking IDCANCEL,
        // which closes it and lets runUninstaller return.
        framework::script().onDialog(102, [step](framework::Modal& m) { step(m.window); });
        return tvnuninstall::runUninstaller(commandTail);
    }
    TestRoot root_;
    std::vector<Seen> seen_;
};

}  // namespace

TEST(UninstallerCommandLine, KeyNameAndSilentSwitch) {
    // Only a trailing "-s" after a space marks a silent run: "My-sKey" stays one key, a blank
    // after the switch is ignored, and an empty line gives an empty key.
    struct Case {
        const char* line;
        const char* key;
        bool silent;
    } cases[] = {
        {"Suite -s", "Suite", true}, {"Suite", "Suite", false},    {"My-sKey", "My-sKey", false},
        {"-s", "", true},            {"Two Words -s ", "Two Words", true}, {"", "", false},
    };
    for (const auto& c : cases) {
        auto o = tvnuninstall::parseCommandLine(c.line);
        EXPECT_EQ(o.keyName, c.key) << c.line;
        EXPECT_EQ(o.silent, c.silent) << c.line;
    }
    // A path with spaces gets its executable part, up to ".exe", quoted with the arguments kept;
    // an already quoted path is left as it is.
    EXPECT_EQ(tvnuninstall::safeCommandLine("C:\\Program Files\\x\\u.exe /a"), "\"C:\\Program Files\\x\\u.exe\" /a");
    EXPECT_EQ(tvnuninstall::safeCommandLine("\"C:\\a b\\u.exe\" -a"), "\"C:\\a b\\u.exe\" -a");
    // Paths that are not absolute, bare or with "..", yield an empty string.
    EXPECT_EQ(tvnuninstall::safeCommandLine("u.exe /a"), "");
    EXPECT_EQ(tvnuninstall::safeCommandLine("..\\u.exe"), "");
}

TEST_F(Uninstaller, TheScriptRunsItemByItemAndCompletes) {
    bool note = false;
    std::string okText, status;
    run("Suite", [&](HWND dlg) {
        EXPECT_EQ(framework::ui::text(GetDlgItem(dlg, 1003)), "Suite");
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 1012)));
        // Clicking Uninstall (item 1004) runs the whole script before the click returns, so the
        // bar already reads 100 and the button is disabled on the next lines.
        framework::ui::click(GetDlgItem(dlg, 1004));
        EXPECT_EQ(SendMessageA(GetDlgItem(dlg, 1000), PBM_GETPOS, 0, 0), 100);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1004)));
        note = IsWindowVisible(GetDlgItem(dlg, 1012));
        // After completion the Cancel button reads "&OK" and the note (item 1012), hidden before,
        // is shown.
        okText = framework::ui::text(GetDlgItem(dlg, IDCANCEL));
        status = framework::ui::text(GetDlgItem(dlg, 1003));
        framework::ui::click(GetDlgItem(dlg, IDCANCEL));
    });
    ASSERT_EQ(seen_.size(), 3u);
    // Each start carries its executable quoted by the rule tested with safeCommandLine; item 3 has
    // no arguments, so nothing follows the quotes.
    EXPECT_EQ(seen_[0].commandLine, "\"C:\\Tools\\first.exe\" /x");
    EXPECT_EQ(seen_[0].show, SW_SHOWNORMAL);
    EXPECT_EQ(seen_[0].progress, 0);  // the first item leaves the bar where it is
    EXPECT_EQ(seen_[0].status, "First");
    // Item 2 names another key: that key's UninstallString is what starts, while the status shows
    // the item's Name2.
    EXPECT_EQ(seen_[1].commandLine, "\"C:\\Program Files\\Other\\uninst.exe\" /q");
    // With four items, the bar reads 0, 50 and 75 as the three programs start; item 4 starts no
    // program, and the bar reads 100 once the run is over.
    EXPECT_EQ(seen_[1].progress, 50);
    EXPECT_EQ(seen_[1].status, "Other");
    EXPECT_EQ(seen_[2].commandLine, "\"C:\\Tools\\third.exe\"");
    EXPECT_EQ(seen_[2].progress, 75);
    EXPECT_EQ(seen_[2].status, "Other");  // no name: the last one stays
    EXPECT_TRUE(note);
    EXPECT_EQ(okText, "&OK");
    EXPECT_EQ(status, "Uninstallation Complete");
    // The last "Remove" named the directory that went; closing needed no warning.
    EXPECT_FALSE(std::filesystem::exists(*machine::hostPath("C:\\OldDir")));
    EXPECT_TRUE(framework::script().messageBoxes().empty());
}

TEST_F(Uninstaller, SilentRunsMinimizedAndAsksOtherUninstallersToBeSilent) {
    run("Suite -s", [](HWND dlg) {
        framework::ui::click(GetDlgItem(dlg, 1004));
        framework::ui::click(GetDlgItem(dlg, IDCANCEL));
    });
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[0].show, SW_SHOWMINIMIZED);
    // Silent mode appends " -a" to another product's uninstaller and starts programs minimized.
    EXPECT_EQ(seen_[1].commandLine, "\"C:\\Program Files\\Other\\uninst.exe\" /q -a");
}

TEST_F(Uninstaller, BannerAcrossTheTopAndTheProgramsIcon) {
    run("Suite", [](HWND dlg) {
        HWND banner = GetDlgItem(dlg, 131);
        RECT box{}, client{};
        GetWindowRect(banner, &box);
        GetClientRect(dlg, &client);
        POINT origin{0, 0};
        ClientToScreen(dlg, &origin);
        // The banner's top edge meets the top of the client area in screen coordinates, and its
        // width equals the client width.
        EXPECT_EQ(box.top, origin.y);
        EXPECT_EQ(box.right - box.left, client.right) << "across the dialog";
        // What the banner shows is bitmap 131, pixel for pixel where sampled.
        EXPECT_NE(SendMessageA(banner, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
        framework::Raster shot = framework::drawWindow(banner);
        HBITMAP picture = LoadBitmapA(0, MAKEINTRESOURCEA(131));
        ASSERT_NE(picture, 0u);
        HDC memory = CreateCompatibleDC(0);
        HGDIOBJ old = SelectObject(memory, picture);
        for (POINT p : {POINT{5, 5}, POINT{30, 15}, POINT{30, 40}, POINT{35, 33}, POINT{300, 20}, POINT{200, 62}}) {
            COLORREF c = GetPixel(memory, p.x, p.y);
            // GetPixel answers 0x00BBGGRR; it is repacked as 0xRRGGBB to compare with the raster,
            // e.g. RGB(255,0,0) is 0x000000FF and becomes 0x00FF0000.
            uint32_t rgb = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
            EXPECT_EQ(shot.pixel(p.x, p.y), rgb) << p.x << "," << p.y;
        }
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(picture);
        // The icon it offers to drag while minimized is its icon 128.
        HINSTANCE module = 1;
        int id = 0;
        EXPECT_TRUE(framework::resourceOfHandle(HANDLE(SendMessageA(dlg, WM_QUERYDRAGICON, 0, 0)), &module, &id));
        EXPECT_EQ(module, 0u);
        EXPECT_EQ(id, 128);
        // Minimized, it draws that icon centred in its client area.
        ShowWindow(dlg, SW_MINIMIZE);
        std::shared_ptr<const framework::Raster> icon = framework::iconPicture(LoadIconA(0, MAKEINTRESOURCEA(128)));
        EXPECT_TRUE(icon);
        framework::Raster whole = framework::drawWindow(dlg);  // the caption above the client area
        // The 32x32 icon is centred in the client area and shifted down by the caption: a 300x200
        // client in a 220-pixel-high window gives left = 269 / 2 = 134 and top = 20 + 169 / 2 =
        // 104.
        int left = (client.right - 32 + 1) / 2, top = whole.height() - client.bottom + (client.bottom - 32 + 1) / 2;
        for (POINT p : {POINT{0, 0}, POINT{15, 8}, POINT{5, 20}, POINT{12, 16}, POINT{31, 31}})
            if (icon) {
                EXPECT_EQ(whole.pixel(left + p.x, top + p.y), icon->pixel(p.x, p.y)) << p.x << "," << p.y;
            }
        // One pixel left of the icon is plain face colour, so the icon is not drawn further left.
        EXPECT_EQ(whole.pixel(left - 1, top), framework::kFace);
        ShowWindow(dlg, SW_RESTORE);
        framework::ui::click(GetDlgItem(dlg, 1004));
        framework::ui::click(GetDlgItem(dlg, IDCANCEL));
    });
}

TEST_F(Uninstaller, AnIncompleteRunWarnsWhenClosed) {
    // No key name: the usage box, no dialog.
    EXPECT_EQ(tvnuninstall::runUninstaller(""), 0);
    ASSERT_EQ(framework::script().messageBoxes().size(), 1u);
    EXPECT_EQ(framework::script().messageBoxes()[0].text, tvnuninstall::kUsageText);
    EXPECT_EQ(framework::script().messageBoxes()[0].flags & MB_ICONMASK, MB_ICONWARNING);
    // Closed before the run.
    framework::script().reset();
    // Closing without running the script leaves the run incomplete, and closing shows the warning.
    run("Suite", [](HWND dlg) { framework::ui::click(GetDlgItem(dlg, IDCANCEL)); });
    ASSERT_EQ(framework::script().messageBoxes().size(), 1u);
    EXPECT_EQ(framework::script().messageBoxes()[0].text,
              "Uninstallation was not properly completed!\n\nYour printer and/or applications may no longer function "
              "properly.");
    // A script without its count: nothing runs, the run stays incomplete.
    framework::script().reset();
    setText("Broken", "Action1", "Run");
    setText("Broken", "Data1", "C:\\Tools\\first.exe");
    bool uninstallEnabled = true;
    // Without ItemCount nothing runs, yet the Uninstall button is disabled after the click, and
    // closing warns once.
    run("Broken", [&](HWND dlg) {
        framework::ui::click(GetDlgItem(dlg, 1004));
        uninstallEnabled = IsWindowEnabled(GetDlgItem(dlg, 1004));
        framework::ui::click(GetDlgItem(dlg, IDCANCEL));
    });
    EXPECT_FALSE(uninstallEnabled);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(framework::script().messageBoxes().size(), 1u);
    // A count far beyond any list is cut to the largest taken; the run completes.
    framework::script().reset();
    // A count of 0xFFFFFFFF with only Action2 and Data2 present: item 2 runs exactly once, and the
    // run counts as complete, so closing shows no box.
    setCount("Huge", 0xFFFFFFFFu);
    setText("Huge", "Action2", "Run");
    setText("Huge", "Data2", "C:\\Tools\\first.exe");
    run("Huge", [](HWND dlg) {
        framework::ui::click(GetDlgItem(dlg, 1004));
        framework::ui::click(GetDlgItem(dlg, IDCANCEL));
    });
    EXPECT_EQ(seen_.size(), 1u);
    EXPECT_TRUE(framework::script().messageBoxes().empty());
}
