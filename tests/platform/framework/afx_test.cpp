// The application framework: data exchange and validation, message maps,
// reflection, subclass chains and the application object.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "platform/framework/afx.h"
#include "tests/platform/framework/fixture.h"

using namespace fwtest;
using namespace framework;

namespace {

// Module handle passed to registerDialog and set on each page, so a dialog ID is looked up under
// it.
constexpr HINSTANCE kModule = 0x5100;

class CopyPage : public CDialog {
public:
    CopyPage() : CDialog(532) { module = kModule; }
    unsigned copies = 1;
    std::string name = "Home";
    int fast = 1;
    int quality = 1;
    int changes = 0;
    // Each DDV check follows the DDX of its value. Radio 103 starts the group, so quality 1
    // selects 104, the second button.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, 100, copies);
        DDV_MinMaxUInt(dx, copies, 1, 99);
        DDX_Text(dx, 101, name);
        DDV_MaxChars(dx, name, 5);
        DDX_Check(dx, 102, fast);
        DDX_Radio(dx, 103, quality);
    }
    static const MessageMap map;
    const MessageMap* GetMessageMap() const override { return &map; }
};

const MessageMap CopyPage::map{&CDialog::map,
                               {onCommand(100, EN_CHANGE, [](CWnd& w, WPARAM, LPARAM) {
                                   // Counts EN_CHANGE from edit 100, which fires on every text
                                   // set, including loads from UpdateData.
                                   auto& page = static_cast<CopyPage&>(w);
                                   ++page.changes;
                                   return LRESULT{0};
                               })}};

DialogTemplate copyTemplate() {
    DialogTemplate t;
    t.cx = 200;
    t.cy = 100;
    t.caption = "Copy";
    // WS_GROUP on 103 opens the radio group and WS_GROUP on OK closes it, so Draft, Normal and
    // Best are indices 0 to 2.
    t.items = {{"Edit", "", 100, ES_NUMBER | WS_TABSTOP, 0, 5, 5, 40, 12},
               {"Edit", "", 101, WS_TABSTOP, 0, 5, 20, 40, 12},
               {"Button", "Fast", 102, BS_AUTOCHECKBOX, 0, 5, 35, 40, 10},
               {"Button", "Draft", 103, BS_AUTORADIOBUTTON | WS_GROUP, 0, 5, 50, 40, 10},
               {"Button", "Normal", 104, BS_AUTORADIOBUTTON, 0, 5, 60, 40, 10},
               {"Button", "Best", 105, BS_AUTORADIOBUTTON, 0, 5, 70, 40, 10},
               {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_GROUP, 0, 100, 80, 40, 14},
               {"Button", "Cancel", IDCANCEL, 0, 0, 150, 80, 40, 14}};
    return t;
}

class Afx : public Framework {
protected:
    void SetUp() override {
        Framework::SetUp();
        registerDialog(kModule, 532, copyTemplate());
    }
    void TearDown() override {
        // Frees the temporary CWnd objects that FromHandle made for windows with no object of
        // their own.
        CWnd::DeleteTempMap();
        Framework::TearDown();
    }
    // The app's name "Copier" becomes the title of validation message boxes.
    CWinApp app{"Copier"};
};

TEST_F(Afx, ExchangeLoadsOnInitAndSavesOnOk) {
    CopyPage page;
    script().onDialog(532, [&](Modal& m) {
        EXPECT_EQ(ui::text(GetDlgItem(m.window, 100)), "1");
        EXPECT_EQ(ui::text(GetDlgItem(m.window, 101)), "Home");
        EXPECT_EQ(IsDlgButtonChecked(m.window, 104), 1u);
        EXPECT_EQ(SendDlgItemMessageA(m.window, 101, EM_GETLIMITTEXT, 0, 0), 5);  // DDV_MaxChars on load
        ui::retype(GetDlgItem(m.window, 100), "12");
        ui::click(GetDlgItem(m.window, 105));
        ui::click(GetDlgItem(m.window, 102));
        int before = page.changes;
        EXPECT_TRUE(page.UpdateData(TRUE));
        // Writing back identical texts must not send EN_CHANGE, or the count below would grow.
        page.UpdateData(FALSE);  // the same texts again: no change notification
        EXPECT_EQ(page.changes, before);
        ui::click(GetDlgItem(m.window, IDOK));
    });
    EXPECT_EQ(page.DoModal(), IDOK);
    EXPECT_EQ(page.copies, 12u);
    // Clicking Best gives index 2, and clicking the checkbox toggles fast from 1 to 0.
    EXPECT_EQ(page.quality, 2);
    EXPECT_EQ(page.fast, 0);
    EXPECT_EQ(page.m_hWnd, 0u);
    // The first load, then one per typed character.
    EXPECT_EQ(page.changes, 3);
}

TEST_F(Afx, ValidationFailureShowsTheMessageFocusesTheControlAndKeepsTheDialog) {
    CopyPage page;
    HWND edit = 0;
    // Each failed validation keeps the dialog open, so the next onDialog handler runs in the same
    // dialog after its message box is answered.
    script().onDialog(532, [&](Modal& m) {
        edit = GetDlgItem(m.window, 100);
        ui::retype(edit, "0");
        ui::click(GetDlgItem(m.window, IDOK));
    });
    script().answerMessageBox(IDOK);
    script().onDialog(532, [&](Modal& m) {
        EXPECT_EQ(GetFocus(), edit);
        DWORD a = 0, b = 0;
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        EXPECT_EQ(b - a, 1u);  // the text is selected
        SetDlgItemTextA(m.window, 101, "toolong");
        // "x" fails the unsigned parse before the name's length is checked, so box 2 is about
        // integers; the too-long name fails only on the third OK, once copies is 5.
        SetDlgItemTextA(m.window, 100, "x");
        ui::click(GetDlgItem(m.window, IDOK));
    });
    script().answerMessageBox(IDOK);
    script().onDialog(532, [&](Modal& m) {
        SetDlgItemTextA(m.window, 100, "5");
        ui::click(GetDlgItem(m.window, IDOK));
    });
    script().answerMessageBox(IDOK);
    script().onDialog(532, [&](Modal& m) { ui::click(GetDlgItem(m.window, IDCANCEL)); });
    EXPECT_EQ(page.DoModal(), IDCANCEL);
    auto boxes = script().messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Please enter an integer between 1 and 99.");
    EXPECT_EQ(boxes[0].title, "Copier");
    EXPECT_EQ(boxes[0].flags, MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes[1].text, "Please enter a positive integer.");
    EXPECT_EQ(boxes[2].text, "Please enter no more than 5 characters.");
}

struct SkinButton : CWnd {
    // Answers reflected from the parent reach this object, since the button's window is subclassed
    // to it.
    HBRUSH CtlColor(HDC, UINT) override { return 0x77; }
    void DrawItem(DRAWITEMSTRUCT* d) override { drawn = d->CtlID; }
    UINT drawn = 0;
};

struct Frame : CWnd {
    HBRUSH OnCtlColor(HDC dc, CWnd* control, UINT type) override {
        // Letting the base handler offer the message to the control first means b1 keeps 0x77 and
        // only control ID 2 gets 0x99.
        HBRUSH b = CWnd::OnCtlColor(dc, control, type);  // the control's own answer first
        return control && GetDlgCtrlID(control->m_hWnd) == 2 ? 0x99 : b;
    }
};

LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Reached only when neither the control nor the frame answers, as for b3.
    if (m == WM_CTLCOLORSTATIC) return 0x11;
    return DefWindowProcA(h, m, w, l);
}

TEST_F(Afx, CtlColorAndDrawItemAreOfferedToTheControlsObject) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "AfxPlain";
    RegisterClassExA(&wc);
    HWND top = CreateWindowExA(0, "AfxPlain", "top", WS_POPUP, 0, 0, 100, 100, 0, 0, 0, nullptr);
    HWND b1 = CreateWindowExA(0, "Button", "1", WS_CHILD | BS_OWNERDRAW, 0, 0, 10, 10, top, 1, 0, nullptr);
    HWND b2 = CreateWindowExA(0, "Button", "2", WS_CHILD, 0, 20, 10, 10, top, 2, 0, nullptr);
    HWND b3 = CreateWindowExA(0, "Button", "3", WS_CHILD, 0, 40, 10, 10, top, 3, 0, nullptr);
    Frame frame;
    SkinButton skin;
    ASSERT_TRUE(frame.SubclassWindow(top));
    ASSERT_TRUE(skin.SubclassWindow(b1));
    EXPECT_EQ(SendMessageA(top, WM_CTLCOLORSTATIC, 5, static_cast<LPARAM>(b1)), 0x77);
    EXPECT_EQ(SendMessageA(top, WM_CTLCOLORSTATIC, 5, static_cast<LPARAM>(b2)), 0x99);
    EXPECT_EQ(SendMessageA(top, WM_CTLCOLORSTATIC, 5, static_cast<LPARAM>(b3)), 0x11);  // the window's own default
    DRAWITEMSTRUCT d{ODT_BUTTON, 1, 0, 0, ODS_SELECTED, b1, 0, {0, 0, 10, 10}, 0};
    EXPECT_EQ(SendMessageA(top, WM_DRAWITEM, 1, reinterpret_cast<LPARAM>(&d)), TRUE);
    EXPECT_EQ(skin.drawn, 1u);
    EXPECT_TRUE(CWnd::FromHandle(b1) == &skin);
    EXPECT_TRUE(dynamic_cast<SkinButton*>(CWnd::FromHandle(b1)) != nullptr);
    // b2 has no object, so FromHandle builds a plain temporary CWnd for it.
    EXPECT_TRUE(dynamic_cast<SkinButton*>(CWnd::FromHandle(b2)) == nullptr);  // a temporary object
    // Another procedure on top of the framework's: unsubclassing the object
    // leaves that chain alone.
    static WNDPROC below = nullptr;
    // Stacks a procedure above the framework's; it must be static because a captureless lambda
    // converted to a function pointer cannot capture.
    below = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        b1, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            return CallWindowProcA(below, h, m, w, l);
        })));
    skin.UnsubclassWindow();
    // With another procedure on top, unsubclassing leaves the chain in place instead of writing
    // back the original, and messages still pass through it.
    EXPECT_NE(GetWindowLongPtrA(b1, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&frameworkWndProc));
    EXPECT_EQ(SendMessageA(b1, BM_GETCHECK, 0, 0), 0);
    frame.DestroyWindow();
    EXPECT_EQ(frame.m_hWnd, 0u);
    UnregisterClassA("AfxPlain", 0);
}

TEST_F(Afx, DestroyingAVisibleChildHidesItFirst) {
    DialogTemplate child = copyTemplate();
    child.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
    registerDialog(kModule, 533, child);
    HWND top = CreateDialogParamA(kModule, MAKEINTRESOURCEA(532), 0, nullptr, 0);
    CWnd parent;
    // Attach lets the parent act as a CWnd without owning top; it is detached before top is
    // destroyed directly.
    parent.Attach(top);
    struct Logged : CDialog {
        Logged() : CDialog(533) { module = kModule; }
        std::vector<std::string> seen;
        LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
            if (m == WM_SHOWWINDOW) seen.push_back(w ? "show" : "hide");
            if (m == WM_DESTROY) seen.push_back("destroy");
            return CDialog::WindowProc(m, w, l);
        }
    } page;
    ASSERT_TRUE(page.Create(533, &parent));
    page.DestroyWindow();
    // The WS_VISIBLE child shows on creation, and DestroyWindow hides it before WM_DESTROY.
    std::vector<std::string> want{"show", "hide", "destroy"};
    EXPECT_EQ(page.seen, want);
    parent.Detach();
    DestroyWindow(top);
}

TEST_F(Afx, ApplicationRunsItsLoopUntilQuitAndReturnsItsCode) {
    struct App : CWinApp {
        App() : CWinApp("Test") {}
        std::string seenLine;
        BOOL InitInstance() override {
            seenLine = m_lpCmdLine;
            // Lowercases the command line in place, which the check of m_lpCmdLine below relies
            // on.
            for (char* p = m_lpCmdLine; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
            if (std::string(m_lpCmdLine) == "/register") return FALSE;
            PostQuitMessage(7);
            return TRUE;
        }
        int ExitInstance() override { return CWinApp::ExitInstance() + 1; }
    };
    App a;
    // The loop ends on the posted quit; 8 is the base ExitInstance's 7, the quit code, plus the
    // override's 1.
    EXPECT_EQ(a.start("/SHUTDOWN"), 8);
    EXPECT_EQ(a.seenLine, "/SHUTDOWN");
    EXPECT_STREQ(a.m_lpCmdLine, "/shutdown");
    EXPECT_EQ(a.start("/Register"), 1);
    // After a's runs the global app is a, not the fixture's app.
    EXPECT_EQ(AfxGetApp(), &a);
}

TEST(AfxStrings, FormatsPlaceholdersAndPrintf) {
    // %1 and %2 are positional placeholders, while format takes printf conversions.
    EXPECT_EQ(formatString("between %1 and %2.", "1", "99"), "between 1 and 99.");
    EXPECT_EQ(format("%03d|%.2f|%s", 7, 1.5, "x"), "007|1.50|x");
}

}  // namespace

#include <atomic>

#include "platform/base/clock.h"

namespace {

TEST(AfxThreads, WorkerRunsAndAnOwnedObjectWaitsForIt) {
    // Static so the captureless lambda can reach them without capturing.
    static std::atomic<int> ran{0};
    static int three = 3;
    auto* t = AfxBeginThread([](LPVOID p) -> UINT { ran += *static_cast<int*>(p); return 5; }, &three, 0, 0,
                             CREATE_SUSPENDED_THREAD);
    // With auto-delete off the object outlives its thread, so deleting it is safe after the thread
    // ends.
    t->m_bAutoDelete = false;
    // The thread was created suspended, so ResumeThread returns the previous suspend count of 1.
    EXPECT_EQ(t->ResumeThread(), 1u);
    delete t;  // joins
    EXPECT_EQ(ran.load(), 3);
}

INT_PTR timerProc(HWND h, UINT m, WPARAM w, LPARAM) {
    if (m == WM_INITDIALOG) {
        // Timer 1 fires every 500 ms of the clock; the second tick ends the dialog with 77.
        SetTimer(h, 1, 500, nullptr);
        return TRUE;
    }
    if (m == WM_TIMER && w == 1) {
        log().push_back("tick " + std::to_string(GetTickCount()));
        if (log().size() == 2) EndDialog(h, 77);
        return TRUE;
    }
    return FALSE;
}

TEST_F(Afx, TimersFireInsideTheModalLoopOnTheVirtualClock) {
    // The clock starts at 1000, and each of the two scripted loop turns advances it by 500, so the
    // ticks read 1500 and 2000.
    ScopedVirtualClock clock(1000);
    DialogTemplate t;
    t.cx = 50;
    t.cy = 20;
    registerDialog(kModule, 540, t);
    for (int i = 0; i < 2; ++i)
        script().onDialog(540, [&](Modal&) { clock.clock().advance(500); });
    EXPECT_EQ(DialogBoxParamA(kModule, MAKEINTRESOURCEA(540), 0, timerProc, 0), 77);
    EXPECT_EQ(log(), (std::vector<std::string>{"tick 1500", "tick 2000"}));
}

// A program run by a person has no script: its dialog stays open while its
// own timer can still end it, instead of closing at once with Cancel.
TEST_F(Afx, AnUnscriptedModalLoopWaitsForItsTimers) {
    // Unsetting K3820_UI_SCRIPTED marks the run as unscripted; it is set back before the checks so
    // later tests stay scripted.
    ScopedVirtualClock clock(1000);
    unsetenv("K3820_UI_SCRIPTED");
    DialogTemplate t;
    t.cx = 50;
    t.cy = 20;
    registerDialog(kModule, 541, t);
    INT_PTR answer = DialogBoxParamA(kModule, MAKEINTRESOURCEA(541), 0, timerProc, 0);
    setenv("K3820_UI_SCRIPTED", "1", 1);
    EXPECT_EQ(answer, 77);
    EXPECT_EQ(log(), (std::vector<std::string>{"tick 1500", "tick 2000"}));
    EXPECT_TRUE(script().unanswered().empty());
}

// True once the thread sleeps in the kernel (waiting for something); a
// thread that runs or is runnable is not asleep.
bool threadAsleep(pid_t thread) {
    // In /proc stat the state letter follows ") ". rfind finds the last ')' because the thread
    // name itself may contain one; 'S' is an interruptible sleep.
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

// A box in a program run by a person, with no timer to drive it, is never
// answered by its loop: once its thread has nothing left to do but wait,
// the box is still up (a loop that answered by itself has closed it by
// then), and it ends with the person's answer ("Yes", clicked from another
// thread), not the default "No".
TEST_F(Afx, AnUnscriptedMessageBoxStaysUntilItIsAnswered) {
    // The box runs on this thread while a second thread plays the person; stillShown is read only
    // after join.
    unsetenv("K3820_UI_SCRIPTED");
    const pid_t boxThread = gettid();
    bool stillShown = false;
    std::thread person([&] {
        HWND box = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        // Waits up to two minutes for the box, found by its title.
        while (!(box = FindWindowA(nullptr, "Person")) && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        // A message the box's loop takes in, then the loop is idle.
        SendMessageA(box, WM_NULL, 0, 0);
        while (!threadAsleep(boxThread) && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        // A SendMessageA from another thread returns only after the box's loop handles it, so at
        // this point the loop has run and then gone to sleep.
        stillShown = IsWindow(box) && IsWindowVisible(box);
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
    });
    const int answer = MessageBoxA(0, "Go on?", "Person", MB_YESNO);
    person.join();
    setenv("K3820_UI_SCRIPTED", "1", 1);
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(answer, IDYES);
    EXPECT_TRUE(script().unanswered().empty());
}

}  // namespace
