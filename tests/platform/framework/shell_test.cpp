// Menus, the tray host, help, sound, choosers and string tables.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/framework/choosers.h"
#include "platform/framework/menu.h"
#include "platform/framework/shell.h"
#include "tests/platform/framework/fixture.h"

using namespace fwtest;

namespace {

// Module handle used only as the key under which menus, strings, icons and cursors are registered;
// the Load* calls find them by passing the same handle back.
constexpr HINSTANCE kModule = 0x5300;
// Messages seen by ownerProc, in arrival order; SetUp clears it so each test compares only its own
// messages.
std::vector<std::string> g_commands;

// Logs WM_COMMAND with its id from LOWORD(w), WM_INITMENUPOPUP, and the tray callback WM_USER + 29
// with its wParam (the icon id) and lParam (the mouse message); every message then goes on to
// DefWindowProcA.
LRESULT ownerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COMMAND) g_commands.push_back("cmd " + std::to_string(LOWORD(w)));
    if (m == WM_INITMENUPOPUP) g_commands.push_back("initmenupopup");
    if (m == WM_USER + 29) g_commands.push_back("tray " + std::to_string(w) + " " + std::to_string(l));
    return DefWindowProcA(h, m, w, l);
}

class Shell : public Framework {
protected:
    // The menu, shell and tray records are cleared before the owner window exists, so popupsShown,
    // helpCalls, soundsPlayed and tray::icons hold only calls made in this test.
    void SetUp() override {
        Framework::SetUp();
        g_commands.clear();
        framework::clearMenuRecords();
        framework::clearShellRecords();
        framework::tray::reset();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ownerProc;
        wc.lpszClassName = "ShellOwner";
        RegisterClassExA(&wc);
        // The owner receives the posted menu commands and tray callbacks, so its class must use
        // ownerProc to log them.
        owner = CreateWindowExA(0, "ShellOwner", "MFPAlert", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    }
    void TearDown() override {
        // The window is destroyed before its class is unregistered, and both before the base
        // fixture tears down.
        DestroyWindow(owner);
        UnregisterClassA("ShellOwner", 0);
        Framework::TearDown();
    }
    // Drains every queued message so posted commands and callbacks reach ownerProc before the test
    // compares g_commands.
    void pump() {
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    HWND owner = 0;
};

TEST_F(Shell, PopupMenuFromAResourceIsAnsweredByTheScript) {
    // Menu 129 is a bar with one pop-up holding four items: Open 3001, a separator, About 3002 and
    // a greyed Exit 3003.
    framework::registerMenu(kModule, 129,
                            {{"Tray", 0, MF_STRING, {{"&Open", 3001, MF_STRING, {}}, {"", 0, MF_SEPARATOR, {}},
                                                     {"&About", 3002, MF_STRING, {}}, {"E&xit", 3003, MF_GRAYED, {}}}}});
    HMENU bar = LoadMenuA(kModule, MAKEINTRESOURCEA(129));
    ASSERT_NE(bar, 0u);
    HMENU sub = GetSubMenu(bar, 0);
    EXPECT_EQ(GetMenuItemID(sub, 0), 3001u);
    EXPECT_EQ(GetMenuItemID(sub, 1), 0u);  // separator
    EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFFFFFFu);  // a sub-menu
    EXPECT_EQ(GetMenuItemCount(sub), 4);
    // TRUE means by position, so item 0 becomes the default; popupsShown later reports it as
    // defaultPosition 0.
    EXPECT_TRUE(SetMenuDefaultItem(sub, 0, TRUE));
    // The next tracked popup is answered with 3002; without TPM_RETURNCMD the choice comes back as
    // TRUE plus a posted WM_COMMAND 3002, which pump delivers.
    framework::script().choosePopupItem(3002);
    EXPECT_TRUE(TrackPopupMenu(sub, TPM_LEFTALIGN | TPM_LEFTBUTTON, 40, 50, 0, owner, nullptr));
    pump();
    framework::script().choosePopupItem(3003);  // grey: no choice
    // A greyed item cannot be chosen, so the scripted answer yields FALSE and posts no command.
    EXPECT_FALSE(TrackPopupMenu(sub, 0, 0, 0, 0, owner, nullptr));
    // With no answer queued the popup is cancelled, and TPM_RETURNCMD makes the result the id,
    // here 0.
    EXPECT_EQ(TrackPopupMenu(sub, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);  // unanswered: cancelled
    pump();
    // WM_INITMENUPOPUP is sent on each of the three tracks; only the first track posts a command,
    // delivered by the pump before the second track.
    std::vector<std::string> want{"initmenupopup", "cmd 3002", "initmenupopup", "initmenupopup"};
    EXPECT_EQ(g_commands, want);
    auto shown = framework::popupsShown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].defaultPosition, 0);
    EXPECT_EQ(shown[0].items[2], "&About");
    EXPECT_EQ(shown[0].x, 40);
    EXPECT_EQ(shown[0].chosen, 3002u);
    // Destroying the bar destroys its pop-up too, so the sub-menu handle is no longer a menu.
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(sub));

    // The owner's system menu starts with SC_CLOSE alone: the separator lands at index 1 and the
    // About item at 2. Asking again with FALSE returns the same copy.
    HMENU sys = GetSystemMenu(owner, FALSE);
    AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(sys, MF_STRING, 16, "&About...");
    EXPECT_EQ(GetSystemMenu(owner, FALSE), sys);
    EXPECT_EQ(GetMenuItemID(sys, 0), SC_CLOSE);
    EXPECT_EQ(GetMenuItemID(sys, 2), 16u);
    // TRUE resets the system menu to its default, dropping the two appended items.
    GetSystemMenu(owner, TRUE);
}

TEST_F(Shell, TrayHostKeepsIconsCountsCallsAndPostsCallbacks) {
    NOTIFYICONDATAA nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = owner;
    nid.uID = 129;
    // NIF_MESSAGE with WM_USER + 29 makes clicks on the icon arrive at the owner as the message
    // ownerProc logs.
    nid.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    nid.uCallbackMessage = WM_USER + 29;
    nid.hIcon = 201;
    std::strcpy(nid.szTip, "K3820 ready");
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    // Icons are keyed by window and uID, so a second add of the same pair is refused.
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &nid));  // already there
    // Modify changes only the fields flagged: the icon becomes 202 and the tip set at add time
    // stays.
    nid.uFlags = NIF_ICON;
    nid.hIcon = 202;
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &nid));
    auto icons = framework::tray::icons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].icon, 202u);
    EXPECT_EQ(icons[0].tip, "K3820 ready");
    // The click is posted with wParam = uID 129 and lParam = the mouse message, as the "tray 129
    // ..." string shows after the pump.
    EXPECT_TRUE(framework::tray::click(owner, 129, WM_LBUTTONDBLCLK));
    pump();
    EXPECT_EQ(g_commands, std::vector<std::string>{"tray 129 " + std::to_string(WM_LBUTTONDBLCLK)});
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
    // After the delete there is no icon left to modify.
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &nid));
    // With the tray unavailable even a fresh add fails.
    framework::tray::setAvailable(false);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &nid));
    // Failed calls are counted as well: three adds and two modifies.
    EXPECT_EQ(framework::tray::calls(NIM_ADD), 3);
    EXPECT_EQ(framework::tray::calls(NIM_MODIFY), 2);
    EXPECT_TRUE(framework::tray::icons().empty());
}

TEST_F(Shell, HelpAndSoundAreRecorded) {
    // HELP_WM_HELP takes control-id/context-id pairs ended by a zero pair; the record keeps the
    // two pairs without the terminator.
    DWORD ids[] = {1006, 23, 1007, 28, 0, 0};
    WinHelpA(owner, "c:\\drivers\\2\\KT38NTUI.HLP", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids));
    // For HELP_CONTEXT the data is a plain number, recorded as 37.
    WinHelpA(owner, "c:\\drivers\\2\\KT38NTUI.HLP", HELP_CONTEXT, 37);
    // The sound record keeps the name and the flags exactly as passed.
    PlaySoundA("QVK_PAJM.WAV", 0, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
    auto help = framework::helpCalls();
    ASSERT_EQ(help.size(), 2u);
    EXPECT_EQ(help[0].pairs, (std::vector<std::pair<DWORD, DWORD>>{{1006, 23}, {1007, 28}}));
    EXPECT_EQ(help[1].command, HELP_CONTEXT);
    EXPECT_EQ(help[1].data, 37u);
    auto sounds = framework::soundsPlayed();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].name, "QVK_PAJM.WAV");
    EXPECT_EQ(sounds[0].flags, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
}

TEST_F(Shell, ChoosersGiveTheScriptsPathOrCancel) {
    // Sixteen bytes: "c:\fw\new.exe" needs 14 with its NUL and fits; "c:\a\very\long\path.exe"
    // needs 24 and does not.
    char file[16] = "romflash.exe";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "Executable Files (*.exe)\0*.exe\0All Files (*.*)\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    // The chosen files are there (the chooser checks).
    for (const char* f : {"c/fw/new.exe", "c/a/very/long/path.exe"}) {
        // The answered paths are created under root as c/..., because OFN_FILEMUSTEXIST makes the
        // chooser look for them.
        std::filesystem::create_directories((root.path() / f).parent_path());
        std::ofstream(root.path() / f) << "x";
    }
    framework::script().answerFile("c:\\fw\\new.exe");
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_STREQ(file, "c:\\fw\\new.exe");
    // nFileOffset is the index of the file name after "c:\fw\", which is 6 characters.
    EXPECT_EQ(ofn.nFileOffset, 6);
    framework::script().answerFile("c:\\a\\very\\long\\path.exe");
    // Too long for the buffer: FALSE with FNERR_BUFFERTOOSMALL, and the buffer keeps the previous
    // name.
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    EXPECT_STREQ(file, "c:\\fw\\new.exe");  // untouched
    EXPECT_FALSE(GetOpenFileNameA(&ofn));  // unanswered: cancelled
    // A cancel leaves CommDlgExtendedError at 0, which tells it apart from the buffer failure
    // above.
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    char shown[MAX_PATH];
    // Fields in order: owner, no root, the display-name buffer, the title, the flags, no callback,
    // lParam and image; the chooser writes the chosen folder's last component into shown.
    BROWSEINFOA bi{owner, nullptr, shown, "Choose the scan folder", BIF_RETURNONLYFSDIRS, nullptr, 0, 0};
    framework::script().answerFolder("c:\\scans\\today");
    // The returned item list carries the full path back through SHGetPathFromIDListA and is freed
    // with CoTaskMemFree.
    LPITEMIDLIST list = SHBrowseForFolderA(&bi);
    ASSERT_NE(list, nullptr);
    char path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDListA(list, path));
    EXPECT_STREQ(path, "c:\\scans\\today");
    EXPECT_STREQ(shown, "today");
    CoTaskMemFree(list);
    EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
}

// A missing file or folder is refused with the platform's box and the
// chooser stays for the next answer; a save chooser asks before replacing.
TEST_F(Shell, FileChoosersCheckTheChoiceAgainstTheMachinesFiles) {
    // Only c/fw/rom.bin exists, so the folder c/fw passes OFN_PATHMUSTEXIST and the c/nowhere
    // folder fails it.
    std::filesystem::create_directories(root.path() / "c" / "fw");
    std::ofstream(root.path() / "c" / "fw" / "rom.bin") << "x";
    char file[MAX_PATH] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = 0;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrDefExt = "bin";
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    auto& s = framework::script();
    // Three answers are queued for one open: the first two are refused with a box each and the
    // chooser takes the next answer; the third gets lpstrDefExt appended to become c:\fw\rom.bin,
    // which exists.
    s.answerFile("c:\\fw\\missing.bin");
    s.answerFile("c:\\nowhere\\rom.bin");
    s.answerFile("c:\\fw\\rom");  // the default extension makes it
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_STREQ(file, "c:\\fw\\rom.bin");
    // Only the two refusals produced boxes; the open chooser titles them "Open", with the path,
    // the reason and a hint on three lines.
    auto boxes = s.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Open");
    EXPECT_EQ(boxes[0].text, "c:\\fw\\missing.bin\nFile not found.\nPlease verify the correct file name was given.");
    EXPECT_EQ(boxes[1].text, "c:\\nowhere\\rom.bin\nPath does not exist.\nPlease verify the correct path was given.");
    // Refused with no answer left: cancelled.
    s.answerFile("c:\\fw\\other.bin");
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // Without the check flags any name goes; a relative one is taken as it is.
    ofn.Flags = 0;
    s.answerFile("new.bin");
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    // Saving over a file asks; No keeps the chooser.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    // rom.bin exists, so OFN_OVERWRITEPROMPT asks first; the box containing "already exists" is
    // answered No, and copy.bin, which is new in an existing folder, is then accepted.
    s.answerFile("c:\\fw\\rom.bin");
    s.answerMessageBox("already exists", IDNO);
    s.answerFile("c:\\fw\\copy.bin");
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_STREQ(file, "c:\\fw\\copy.bin");

    // The W forms.
    WCHAR wide[MAX_PATH] = u"";
    OPENFILENAMEW w{};
    w.lStructSize = sizeof w;
    w.lpstrFilter = u"Firmware (*.bin)\0*.bin\0";
    w.lpstrFile = wide;
    w.nMaxFile = MAX_PATH;
    w.lpstrTitle = u"Firmware";
    w.Flags = OFN_FILEMUSTEXIST;
    s.answerFile("c:\\fw\\rom.bin");
    ASSERT_TRUE(GetOpenFileNameW(&w));
    // The wide chooser fills the WCHAR buffer, read here as char16_t text, with the same path and
    // the same name offset of 6.
    EXPECT_EQ(std::u16string(wide), u"c:\\fw\\rom.bin");
    EXPECT_EQ(w.nFileOffset, 6);
    // An answer with no text matches the next box; the wide title and text are recorded in narrow
    // form.
    s.answerMessageBox(IDYES);
    EXPECT_EQ(MessageBoxW(0, u"Stop the scan?", u"Scanner", MB_YESNO), IDYES);
    EXPECT_EQ(s.messageBoxes().back().title, "Scanner");
    EXPECT_EQ(s.messageBoxes().back().text, "Stop the scan?");
}

TEST_F(Shell, StringTablesAnswerEmptyForMissingIds) {
    framework::registerString(kModule, 4000, "Control Form");
    char buf[8];
    // "Control Form" is cut to buffer size minus one: 7 characters plus the NUL, and the count
    // excludes the NUL.
    EXPECT_EQ(LoadStringA(kModule, 4000, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Control");  // bounded
    // An unknown id returns 0 and still writes an empty string.
    EXPECT_EQ(LoadStringA(kModule, 4001, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

}  // namespace

#include "platform/framework/mouse.h"

namespace {

// Mouse messages received by the page, cleared at the start of the test that uses them.
std::vector<std::string> g_moves;
LRESULT pageProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Coordinates come from lParam's low and high words, so they are client-relative: a screen
    // point 120,112 on a page at 100,100 logs 20,12.
    if (m == WM_MOUSEMOVE)
        g_moves.push_back("move " + std::to_string(LOWORD(static_cast<uintptr_t>(l))) + "," +
                          std::to_string(HIWORD(static_cast<uintptr_t>(l))));
    if (m == WM_SETCURSOR) g_moves.push_back("setcursor");
    if (m == WM_CAPTURECHANGED) g_moves.push_back("capturechanged");
    return DefWindowProcA(h, m, w, l);
}

TEST_F(Shell, MouseGoesThroughStaticsAndGroupBoxesToThePage) {
    g_moves.clear();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = pageProc;
    wc.lpszClassName = "MousePage";
    RegisterClassExA(&wc);
    // Page at screen 100,100; the static covers 110..160 by 110..122 and the button 110..160 by
    // 140..154.
    HWND page = CreateWindowExA(0, "MousePage", "page", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, 0, 0, 0, nullptr);
    HWND label = CreateWindowExA(0, "Static", "Copies", WS_CHILD | WS_VISIBLE, 10, 10, 50, 12, page, 5, 0, nullptr);
    HWND button = CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE, 10, 40, 50, 14, page, 1, 0, nullptr);
    (void)label;
    // Statics are skipped by hit testing, so the point falls through to their parent.
    EXPECT_EQ(WindowFromPoint({115, 115}), page);  // over the static: the page
    EXPECT_EQ(WindowFromPoint({115, 145}), button);
    EnableWindow(button, FALSE);
    // A disabled child is skipped too, and the page is found beneath it.
    EXPECT_EQ(WindowFromPoint({115, 145}), page);
    EXPECT_EQ(WindowFromPoint({5, 5}), 0u);
    // The move goes to the page, which receives WM_SETCURSOR and then WM_MOUSEMOVE 20,12.
    EXPECT_EQ(framework::ui::moveMouse(120, 112), page);
    SetCapture(button);
    // Under capture the button gets 20,10 (130-110, 150-140) through its own procedure, so nothing
    // more reaches g_moves.
    framework::ui::moveMouse(130, 150);  // captured: the button gets it in its own coordinates
    ReleaseCapture();
    POINT p{};
    GetCursorPos(&p);
    // The cursor position follows the move even while captured.
    EXPECT_EQ(p.x, 130);
    EXPECT_EQ(g_moves, (std::vector<std::string>{"setcursor", "move 20,12"}));
    DestroyWindow(page);
    UnregisterClassA("MousePage", 0);
}

}  // namespace

#include "platform/framework/system.h"

namespace {

TEST_F(Shell, IconsAndCursorsByIdAndTheClassicColours) {
    framework::registerIcon(kModule, 128);
    framework::registerCursor(kModule, 519);
    HICON icon = LoadIconA(kModule, MAKEINTRESOURCEA(128));
    EXPECT_NE(icon, 0u);
    // Loading the same icon id through LoadImageA returns the handle LoadIconA gave.
    EXPECT_EQ(static_cast<HANDLE>(LoadImageA(kModule, MAKEINTRESOURCEA(128), IMAGE_ICON, 16, 16, 0)), icon);
    EXPECT_EQ(LoadIconA(kModule, MAKEINTRESOURCEA(129)), 0u);
    EXPECT_NE(LoadCursorA(kModule, MAKEINTRESOURCEA(519)), 0u);
    // Module 0 with IDC_ARROW yields the system arrow, which needs no registration.
    EXPECT_NE(LoadCursorA(0, MAKEINTRESOURCEA(static_cast<int>(IDC_ARROW))), 0u);
    HINSTANCE m = 0;
    int id = 0;
    // The handle maps back to the module and resource id it was loaded from.
    EXPECT_TRUE(framework::resourceOfHandle(icon, &m, &id));
    EXPECT_EQ(id, 128);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0xC8D0D4u);  // BGR of the face
    EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
}

}  // namespace
