// Dialog manager: templates, modal and modeless dialogs, message order,
// keyboard, the script's answers and message boxes.
#include <gtest/gtest.h>

#include "tests/platform/framework/fixture.h"

using namespace fwtest;
using framework::DialogTemplate;
using framework::Modal;

namespace {

// Module handle under which SetUp registers template 511. Every dialog call in these tests names
// the template through it.
constexpr HINSTANCE kModule = 0x5000;

// Template 511 holds an edit starting at "7", a check box, a default OK button and Cancel, all as
// tab stops. So the edit gets first focus, and Enter reaches OK.
DialogTemplate settingsTemplate() {
    DialogTemplate t;
    t.cx = 200;
    t.cy = 80;
    t.caption = "Settings";
    t.items = {{"Edit", "7", 100, WS_TABSTOP | ES_NUMBER, 0, 10, 10, 60, 12},
               {"Button", "Fast", 101, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 10, 30, 60, 10},
               {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 90, 60, 50, 14},
               {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 145, 60, 50, 14}};
    return t;
}

// Logs the messages whose order the tests check. OK ends the dialog with 42 and Cancel with
// IDCANCEL, so the result of DialogBoxParamA shows which command ended it.
INT_PTR settingsProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_INITDIALOG:
        // visible=0 shows that the dialog is still hidden when WM_INITDIALOG arrives.
        log().push_back("INITDIALOG param=" + std::to_string(l) + " visible=" + std::to_string(IsWindowVisible(h)));
        return TRUE;
    case WM_SHOWWINDOW: log().push_back(std::string("SHOW ") + (w ? "1" : "0")); return FALSE;
    case WM_COMMAND:
        if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
            log().push_back("END " + std::to_string(LOWORD(w)));
            EndDialog(h, LOWORD(w) == IDOK ? 42 : IDCANCEL);
        }
        return TRUE;
    case WM_DESTROY: log().push_back("DESTROY"); return FALSE;
    default: return FALSE;
    }
}

class Dialogs : public Framework {
protected:
    // Registers template 511 after the base SetUp has reset the script, so each test starts with
    // the template in place and no answers queued.
    void SetUp() override {
        Framework::SetUp();
        framework::registerDialog(kModule, 511, settingsTemplate());
    }
};

TEST_F(Dialogs, ModalDialogShowsAfterInitDialogAndEndsWithTheScriptedClick) {
    HWND seen = 0;
    // The script runs this handler while the modal dialog for template 511 is shown. The click on
    // OK inside it is what ends the dialog.
    framework::script().onDialog(511, [&](Modal& m) {
        seen = m.window;
        EXPECT_EQ(framework::ui::text(GetDlgItem(m.window, 100)), "7");
        EXPECT_EQ(GetFocus(), GetDlgItem(m.window, 100));  // first tab stop
        RECT r{};
        GetClientRect(m.window, &r);
        EXPECT_EQ(r.right, 300);  // 200 units of 6/4 pixels
        EXPECT_EQ(r.bottom, 130);  // 80 units of 13/8 pixels
        framework::ui::click(GetDlgItem(m.window, IDOK));
    });
    EXPECT_EQ(DialogBoxParamA(kModule, MAKEINTRESOURCEA(511), 0, settingsProc, 9), 42);
    EXPECT_NE(seen, 0u);
    EXPECT_FALSE(IsWindow(seen));
    std::vector<std::string> want{"INITDIALOG param=9 visible=0", "SHOW 1", "END 1", "DESTROY"};
    EXPECT_EQ(log(), want);
}

TEST_F(Dialogs, UnscriptedModalEndsWithCancelAndIsRecorded) {
    EXPECT_EQ(DialogBoxParamA(kModule, MAKEINTRESOURCEA(511), 0, settingsProc, 0), IDCANCEL);
    // With no handler, the dialog ends with IDCANCEL and is listed as unanswered under its
    // template id.
    ASSERT_EQ(framework::script().unanswered().size(), 1u);
    EXPECT_EQ(framework::script().unanswered()[0].templateId, 511);
    EXPECT_EQ(DialogBoxParamA(kModule, MAKEINTRESOURCEA(999), 0, settingsProc, 0), -1);  // no such template
}

TEST_F(Dialogs, KeysAndCloseBoxReachTheTopLevelDialog) {
    struct Case {
        const char* what;
        std::function<void(HWND)> act;
        INT_PTR result;
    };
    // Every case has to end the dialog. Enter in the edit reaches the default OK button and gives
    // 42; the other three give IDCANCEL.
    std::vector<Case> cases{
        {"enter in the edit", [](HWND d) { framework::ui::pressKey(GetDlgItem(d, 100), VK_RETURN); }, 42},
        {"escape", [](HWND d) { framework::ui::pressKey(d, VK_ESCAPE); }, IDCANCEL},
        {"close box", [](HWND d) { SendMessageA(d, WM_SYSCOMMAND, 0xF060, 0); }, IDCANCEL},
        {"posted close", [](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        // The handler holds c by reference, which stays valid because the dialog runs and ends
        // within this iteration.
        framework::script().onDialog(511, [&](Modal& m) { c.act(m.window); });
        EXPECT_EQ(DialogBoxParamA(kModule, MAKEINTRESOURCEA(511), 0, settingsProc, 0), c.result) << c.what;
        EXPECT_TRUE(framework::script().unanswered().empty()) << c.what;
    }
}

TEST_F(Dialogs, ModalDisablesItsOwnerAndWmQuitEndsItAndIsPostedAgain) {
    // A modeless dialog from the same template serves as the owner.
    HWND owner = CreateDialogParamA(kModule, MAKEINTRESOURCEA(511), 0, settingsProc, 0);
    ASSERT_NE(owner, 0u);
    framework::script().onDialog(511, [&](Modal& m) {
        EXPECT_EQ(m.owner, owner);
        EXPECT_FALSE(IsWindowEnabled(owner));
        // Quitting ends the modal loop with 0. The test then expects WM_QUIT to be back in the
        // queue with its exit code 3.
        PostQuitMessage(3);
    });
    EXPECT_EQ(DialogBoxParamA(kModule, MAKEINTRESOURCEA(511), owner, settingsProc, 0), 0);
    // The owner is enabled again once the modal dialog ends.
    EXPECT_TRUE(IsWindowEnabled(owner));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    DestroyWindow(owner);
}

TEST_F(Dialogs, HooksSeeInitDialogOfEveryDialogIncludingMessageBoxes) {
    // Static, because the hook must be a captureless lambda to convert to a hook procedure, so it
    // cannot capture the vector.
    static std::vector<HWND> inits;
    inits.clear();
    HHOOK hook = SetWindowsHookExA(
        WH_CALLWNDPROC,
        [](int code, WPARAM w, LPARAM l) -> LRESULT {
            auto* cwp = reinterpret_cast<CWPSTRUCT*>(l);
            if (code == HC_ACTION && cwp->message == WM_INITDIALOG) inits.push_back(cwp->hwnd);
            return CallNextHookEx(0, code, w, l);
        },
        0, GetCurrentThreadId());
    framework::script().onDialog(511, [](Modal& m) {
        // The unanswered Yes/No box returns IDNO. It is the second dialog the hook sees.
        EXPECT_EQ(MessageBoxA(m.window, "Really?", "Fax", MB_YESNO), IDNO);
        framework::ui::click(GetDlgItem(m.window, IDCANCEL));
    });
    DialogBoxParamA(kModule, MAKEINTRESOURCEA(511), 0, settingsProc, 0);
    UnhookWindowsHookEx(hook);
    // One WM_INITDIALOG for the settings dialog and one for the message box.
    EXPECT_EQ(inits.size(), 2u);
}

TEST_F(Dialogs, MessageBoxesAreAnsweredInTurnAndRecorded) {
    auto& s = framework::script();
    // The plain answer serves the next box. The answer keyed by "jam" waits for a box whose text
    // contains it.
    s.answerMessageBox(IDRETRY);
    s.answerMessageBox("jam", IDCANCEL);
    EXPECT_EQ(MessageBoxA(0, "Paper jam", "Status", MB_RETRYCANCEL | MB_ICONSTOP), IDRETRY);
    EXPECT_EQ(MessageBoxA(0, "Out of paper", nullptr, MB_OK), IDOK);  // the text-keyed answer waits
    EXPECT_EQ(MessageBoxA(0, "Paper jam again", "Status", MB_RETRYCANCEL), IDCANCEL);
    // Unanswered boxes get IDCANCEL for Retry/Cancel and IDABORT for Abort/Retry/Ignore.
    EXPECT_EQ(MessageBoxA(0, "Unanswered", "Status", MB_RETRYCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(0, "Unanswered", "Status", MB_ABORTRETRYIGNORE), IDABORT);
    s.answerMessageBox(IDYES);
    EXPECT_EQ(MessageBoxA(0, "No such button", "Status", MB_OK), IDOK);  // Yes is not offered: the box stays, then OK
    auto boxes = s.messageBoxes();
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[0].text, "Paper jam");
    EXPECT_EQ(boxes[0].title, "Status");
    EXPECT_EQ(boxes[0].flags, MB_RETRYCANCEL | MB_ICONSTOP);
    EXPECT_EQ(boxes[0].answer, IDRETRY);
    // The box shown with a null title is recorded with the title "Error".
    EXPECT_EQ(boxes[1].title, "Error");
    EXPECT_EQ(boxes[2].answer, IDCANCEL);
}

TEST_F(Dialogs, ModelessChildPageGetsShowAndHide) {
    HWND frame = CreateDialogParamA(kModule, MAKEINTRESOURCEA(511), 0, settingsProc, 0);
    DialogTemplate page;
    page.style = WS_CHILD | DS_CONTROL;
    page.cx = 100;
    page.cy = 40;
    page.items = {{"Edit", "", 200, WS_TABSTOP, 0, 5, 5, 40, 12}};
    // The page is created with param 5 as a child of the frame, whose own WM_INITDIALOG with param
    // 0 is already in the log.
    HWND p = CreateDialogIndirectParamA(kModule, &page, frame, settingsProc, 5);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(GetParent(p), frame);
    ShowWindow(p, SW_SHOW);
    ShowWindow(p, SW_SHOW);  // no change: no message
    ShowWindow(p, SW_HIDE);
    std::vector<std::string> want{"INITDIALOG param=0 visible=0", "INITDIALOG param=5 visible=0", "SHOW 1", "SHOW 0"};
    EXPECT_EQ(log(), want);
    // Enter on the page goes to the frame, which ends nothing while modeless but is told.
    log().clear();
    // Enter in the page's edit reaches the frame's OK command and logs END 1.
    framework::ui::pressKey(GetDlgItem(p, 200), VK_RETURN);
    EXPECT_EQ(log(), std::vector<std::string>{"END 1"});
    DestroyWindow(frame);
    // Destroying the frame also destroys its child page.
    EXPECT_FALSE(IsWindow(p));
}

}  // namespace
