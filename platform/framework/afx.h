// The application framework: an application object with its command line
// and message loop, window objects attached to handles with message maps
// (plain tables), dialogs with data exchange and validation, and the
// reflection of WM_CTLCOLOR and WM_DRAWITEM to a control's own object.
//
//   class PrintPage : public framework::CDialog {
//   public:
//       PrintPage() : CDialog(532) {}
//       unsigned copies = 1;
//       void DoDataExchange(framework::CDataExchange* dx) override {
//           framework::DDX_Text(dx, 2249, copies);
//           framework::DDV_MinMaxUInt(dx, copies, 1, 99);
//       }
//       const framework::MessageMap* GetMessageMap() const override { return &map; }
//       static const framework::MessageMap map;
//   };
//   const framework::MessageMap PrintPage::map{&framework::CDialog::map, {
//       framework::onCommand(2250, BN_CLICKED, [](framework::CWnd& w, WPARAM, LPARAM) { ...; return LRESULT{0}; }),
//   }};
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/owner_draw.h"

namespace framework {

class CWnd;

// One entry of a message map: a message (any number), or WM_COMMAND with a
// notification code and an id range, or WM_NOTIFY with a code and ids.
struct MessageMapEntry {
    UINT message = 0;
    UINT code = 0;
    UINT idFirst = 0, idLast = 0;
    std::function<LRESULT(CWnd&, WPARAM, LPARAM)> handler;
};

struct MessageMap {
    const MessageMap* base = nullptr;
    std::vector<MessageMapEntry> entries;
};

MessageMapEntry onMessage(UINT message, std::function<LRESULT(CWnd&, WPARAM, LPARAM)> handler);
MessageMapEntry onCommand(UINT id, WORD code, std::function<LRESULT(CWnd&, WPARAM, LPARAM)> handler);
MessageMapEntry onCommandRange(UINT first, UINT last, WORD code, std::function<LRESULT(CWnd&, WPARAM, LPARAM)> handler);
MessageMapEntry onNotify(UINT id, UINT code, std::function<LRESULT(CWnd&, WPARAM, LPARAM)> handler);

// Colour-message kinds of OnCtlColor.
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_STATIC = 6;

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = 0;
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object attached to a handle; for a window without one a temporary
    // object (kept until DeleteTempMap); null for a dead handle.
    static CWnd* FromHandle(HWND h);
    static CWnd* FromHandlePermanent(HWND h);
    static void DeleteTempMap();

    // Attaches and puts the framework's procedure on top of the window's
    // (the previous one gets what the object leaves).
    BOOL SubclassWindow(HWND h);
    BOOL SubclassDlgItem(int id, CWnd* parent);
    HWND UnsubclassWindow();
    BOOL Attach(HWND h);
    HWND Detach();

    // Hides a visible child first (so it sees WM_SHOWWINDOW(FALSE) and can
    // keep its edits), then destroys the window.
    virtual BOOL DestroyWindow();

    CWnd* GetDlgItem(int id) const;
    CWnd* GetParent() const;
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    LRESULT SendMessage(UINT m, WPARAM w = 0, LPARAM l = 0) { return SendMessageA(m_hWnd, m, w, l); }
    BOOL PostMessage(UINT m, WPARAM w = 0, LPARAM l = 0) { return PostMessageA(m_hWnd, m, w, l); }
    BOOL ModifyStyle(DWORD remove, DWORD add);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(class CDataExchange*) {}

    // Message handling: WindowProc runs the map, then the typed handlers,
    // then Default (the previous procedure).
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Parent's defaults offer the message to the control's own object first.
    virtual HBRUSH OnCtlColor(HDC dc, CWnd* control, UINT type);
    virtual void OnDrawItem(int id, DRAWITEMSTRUCT* item);
    // Reflected to the control's object: a brush (0: not handled), drawing.
    virtual HBRUSH CtlColor(HDC, UINT) { return 0; }
    virtual void DrawItem(DRAWITEMSTRUCT*) {}
    virtual void PostNcDestroy() {}
    LRESULT Default();

    virtual const MessageMap* GetMessageMap() const { return &map; }
    static const MessageMap map;

protected:
    friend LRESULT frameworkWndProc(HWND, UINT, WPARAM, LPARAM);
    WNDPROC prevProc_ = nullptr;
    struct Current {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    Current current_{};
    bool drawItemReflected_ = false;
};

LRESULT frameworkWndProc(HWND h, UINT m, WPARAM w, LPARAM l);

// Data exchange between a dialog's controls and its members.
struct UserException {};
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL save) : m_pDlgWnd(dialog), m_bSaveAndValidate(save) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    HWND m_idLastControl = 0;  // the control the last exchange used
    bool m_bEditLastControl = false;
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Focuses (and selects) the last control, then ends the exchange.
    [[noreturn]] void Fail();
};

void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, unsigned& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The group starts at `id` (a WS_GROUP radio button); -1 when none is checked.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count);
void DDV_MinMaxUInt(CDataExchange* dx, unsigned value, unsigned min, unsigned max);
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);

// Sets a window's text only when it differs (no WM_SETTEXT otherwise).
void setWindowTextIfDifferent(HWND h, const std::string& text);
// "%1" and "%2" placeholders.
std::string formatString(const std::string& pattern, const std::string& a1, const std::string& a2 = "");
// printf-style formatting.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

class CDialog : public CWnd {
public:
    explicit CDialog(int templateId = 0, CWnd* parent = nullptr) : templateId_(templateId), parent_(parent) {}
    INT_PTR DoModal();
    BOOL Create(int templateId, CWnd* parent = nullptr);
    void EndDialog(INT_PTR result) { ::EndDialog(m_hWnd, result); }
    virtual BOOL OnInitDialog();  // runs UpdateData(FALSE)
    virtual void OnOK();          // UpdateData(TRUE), then ends with IDOK
    virtual void OnCancel();      // ends with IDCANCEL
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HINSTANCE module = 0;  // where the template is
    static const MessageMap map;
    const MessageMap* GetMessageMap() const override { return &map; }

protected:
    int templateId_;
    CWnd* parent_;
    friend INT_PTR dialogThunk(HWND, UINT, WPARAM, LPARAM);
};

INT_PTR dialogThunk(HWND h, UINT m, WPARAM w, LPARAM l);

class CWinApp {
public:
    explicit CWinApp(const char* appName = "Application");
    virtual ~CWinApp();
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return exitCode_; }
    // The message loop; ends with WM_QUIT, whose code ExitInstance returns.
    virtual int Run();
    char* m_lpCmdLine = nullptr;  // writable copy of the command line
    std::string m_pszAppName;
    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = 0;

    // Sets the command line, then InitInstance, Run (or ExitInstance at once).
    int start(const std::string& commandLine);

protected:
    int exitCode_ = 0;
    std::vector<char> cmdLine_;
};

// A worker thread. With m_bAutoDelete (the default) the object deletes
// itself when the procedure returns; otherwise its owner deletes it, which
// waits for the thread. CREATE_SUSPENDED waits for ResumeThread.
using AFX_THREADPROC = UINT (*)(LPVOID);
constexpr DWORD CREATE_SUSPENDED_THREAD = 0x4;
class CWinThread {
public:
    CWinThread(AFX_THREADPROC proc, LPVOID param);
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;
    bool m_bAutoDelete = true;
    DWORD ResumeThread();
    // The procedure's answer once it has returned (0 before).
    UINT exitCode() const;

private:
    friend CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD);
    void run();
    struct State;
    State* state_;
};
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = 0, UINT stackSize = 0, DWORD flags = 0);

CWinApp* AfxGetApp();
// A message box titled with the application's name, owned by its main window.
int AfxMessageBox(const std::string& text, UINT type = MB_OK);
BOOL AfxOleInit();

}  // namespace framework
