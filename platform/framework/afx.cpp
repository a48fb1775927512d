// Window objects, message maps, reflection and the application object.
#include "platform/framework/afx.h"

#include <condition_variable>
#include <cstdarg>
#include <thread>
#include <cstdio>
#include <memory>
#include <mutex>

namespace framework {

namespace {

// Guards both handle maps; it is held only for the map work itself, never while a window procedure
// or handler runs, so a handler may call FromHandle or Attach freely.
std::mutex g_mutex;
// Objects attached with Attach, not owned here; an entry leaves only through Detach or ~CWnd, and
// only while it still names that object.
std::map<HWND, CWnd*>& permanent() {
    static std::map<HWND, CWnd*> m;
    return m;
}
// Owned wrapper objects that FromHandle makes for windows with no attached object; Run frees them
// after each dispatched message through DeleteTempMap.
std::map<HWND, std::unique_ptr<CWnd>>& temporary() {
    static std::map<HWND, std::unique_ptr<CWnd>> m;
    return m;
}
// Set by the CWinApp constructor, so a later application object replaces an earlier one; cleared
// by a destructor only while it still points to that object.
CWinApp* g_app = nullptr;

}  // namespace

// The chain ends at CWnd::map (base null); OnWndMsg and the command lookups walk from the derived
// map to its bases, so the first match wins and a derived entry hides a base one.
const MessageMap CWnd::map{nullptr, {}};
const MessageMap CDialog::map{&CWnd::map, {}};

// Code and ids stay 0 because OnWndMsg matches these entries on the message alone; an entry for
// WM_COMMAND or WM_NOTIFY made here is never reached, as those go to OnCommand and OnNotify.
MessageMapEntry onMessage(UINT message, std::function<LRESULT(CWnd&, WPARAM, LPARAM)> handler) {
    return {message, 0, 0, 0, std::move(handler)};
}
// A range of one id; OnCommand compares the code with HIWORD(wParam) and the ids with
// LOWORD(wParam).
MessageMapEntry onCommand(UINT id, WORD code, std::function<LRESULT(CWnd&, WPARAM, LPARAM)> handler) {
    return {WM_COMMAND, code, id, id, std::move(handler)};
}
MessageMapEntry onCommandRange(UINT first, UINT last, WORD code, std::function<LRESULT(CWnd&, WPARAM, LPARAM)> handler) {
    return {WM_COMMAND, code, first, last, std::move(handler)};
}
// Here the code is compared with NMHDR::code and the id range with NMHDR::idFrom.
MessageMapEntry onNotify(UINT id, UINT code, std::function<LRESULT(CWnd&, WPARAM, LPARAM)> handler) {
    return {WM_NOTIFY, code, id, id, std::move(handler)};
}

CWnd::~CWnd() {
    if (m_hWnd) {
        // The window lives on without its object (the platform's windows may
        // already be gone at process exit: nothing here fails on a dead one).
        if (prevProc_ && IsWindow(m_hWnd) &&
            GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&frameworkWndProc))
            SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(prevProc_));
        // Removes the entry only if it is this object's, so an object that was replaced by a later
        // Attach of the same handle leaves the newer one in place.
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = permanent().find(m_hWnd);
        if (it != permanent().end() && it->second == this) permanent().erase(it);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND h) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = permanent().find(h);
    return it == permanent().end() ? nullptr : it->second;
}

// Null or dead handles give null; an attached object wins; otherwise one temporary wrapper per
// handle is made and reused until DeleteTempMap. The lock is taken twice, never nested.
CWnd* CWnd::FromHandle(HWND h) {
    if (!h || !IsWindow(h)) return nullptr;
    if (CWnd* w = FromHandlePermanent(h)) return w;
    std::lock_guard<std::mutex> lock(g_mutex);
    // operator[] inserts an empty slot on the first lookup, filled just below.
    auto& slot = temporary()[h];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = h;
    }
    return slot.get();
}

// The map is swapped out under the lock and destroyed after it is released.
void CWnd::DeleteTempMap() {
    std::map<HWND, std::unique_ptr<CWnd>> gone;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        gone.swap(temporary());
    }
    // Clearing m_hWnd first makes each wrapper's ~CWnd skip the procedure restore and the
    // permanent map, which would otherwise lock g_mutex again.
    for (auto& [h, w] : gone) w->m_hWnd = 0;
}

// Fails on a null handle or an object already attached; a handle already mapped to another object
// is taken over by this one.
BOOL CWnd::Attach(HWND h) {
    if (!h || m_hWnd) return FALSE;
    m_hWnd = h;
    std::lock_guard<std::mutex> lock(g_mutex);
    permanent()[h] = this;
    return TRUE;
}

// Answers the handle (0 when none); the object is unattached afterwards whether or not the map
// still named it.
HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (h) {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = permanent().find(h);
        if (it != permanent().end() && it->second == this) permanent().erase(it);
    }
    m_hWnd = 0;
    return h;
}

// Attach comes before the procedure swap so the first message reaching frameworkWndProc finds the
// object; the old procedure is kept for Default.
BOOL CWnd::SubclassWindow(HWND h) {
    if (!IsWindow(h) || !Attach(h)) return FALSE;
    prevProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&frameworkWndProc)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(int id, CWnd* parent) {
    return parent ? SubclassWindow(::GetDlgItem(parent->m_hWnd, id)) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    // Restores the previous procedure only while ours is the current one,
    // so a procedure put on top later keeps its chain.
    if (prevProc_ && IsWindow(m_hWnd) &&
        GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&frameworkWndProc))
        SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(prevProc_));
    // Cleared even when another procedure sits on top, so Default no longer forwards to the old
    // one.
    prevProc_ = nullptr;
    return Detach();
}

BOOL CWnd::DestroyWindow() {
    HWND h = m_hWnd;
    if (!h || !IsWindow(h)) return FALSE;
    DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    if ((style & WS_CHILD) && (style & WS_VISIBLE)) ::ShowWindow(h, SW_HIDE);
    return ::DestroyWindow(h);
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
void CWnd::SetWindowText(const std::string& text) { SetWindowTextA(m_hWnd, text.c_str()); }

// The text may change between the two calls, so the string is cut to what was actually copied; a
// length of 0 or an error gives an empty string.
std::string CWnd::GetWindowText() const {
    int n = GetWindowTextLengthA(m_hWnd);
    std::string s(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    int got = GetWindowTextA(m_hWnd, s.data(), static_cast<int>(s.size()));
    s.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return s;
}

// FALSE when the bits do not change: style 0x10000000 with add 0x10000000 gives the same value and
// no write.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE));
    DWORD next = (style & ~remove) | add;
    if (next == style) return FALSE;
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(next));
    return TRUE;
}

// An exchange that throws UserException answers FALSE; controls already exchanged keep what they
// got.
BOOL CWnd::UpdateData(BOOL save) {
    CDataExchange dx(this, save);
    try {
        DoDataExchange(&dx);
    } catch (const UserException&) {
        return FALSE;
    }
    return TRUE;
}

// Uses current_, the message being handled, so a handler can pass it on without its arguments.
LRESULT CWnd::Default() {
    return prevProc_ ? CallWindowProcA(prevProc_, m_hWnd, current_.message, current_.wParam, current_.lParam)
                     : DefWindowProcA(m_hWnd, current_.message, current_.wParam, current_.lParam);
}

LRESULT CWnd::WindowProc(UINT m, WPARAM w, LPARAM l) {
    LRESULT result = 0;
    if (OnWndMsg(m, w, l, &result)) return result;
    return Default();
}

// Order: WM_COMMAND and WM_NOTIFY go only to their lookups; other messages to a map entry; then
// colour reflection and WM_DRAWITEM. A map entry for a colour message therefore replaces
// reflection.
BOOL CWnd::OnWndMsg(UINT m, WPARAM w, LPARAM l, LRESULT* result) {
    if (m == WM_COMMAND) {
        if (OnCommand(w, l)) {
            *result = 0;
            return TRUE;
        }
        return FALSE;
    }
    if (m == WM_NOTIFY) return OnNotify(w, l, result);
    for (const MessageMap* mm = GetMessageMap(); mm; mm = mm->base)
        for (const MessageMapEntry& e : mm->entries)
            if (e.message == m && m != WM_COMMAND && m != WM_NOTIFY) {
                *result = e.handler(*this, w, l);
                return TRUE;
            }
    // The kind is the offset from WM_CTLCOLORMSGBOX: WM_CTLCOLOREDIT gives 1 (CTLCOLOR_EDIT),
    // WM_CTLCOLORSTATIC gives 6 (CTLCOLOR_STATIC).
    if (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) {
        *result = static_cast<LRESULT>(OnCtlColor(static_cast<HDC>(w), FromHandle(static_cast<HWND>(l)), m - WM_CTLCOLORMSGBOX));
        return TRUE;
    }
    if (m == WM_DRAWITEM) {
        // Reset per message so the flag tells only whether this WM_DRAWITEM reached a control's
        // object.
        drawItemReflected_ = false;
        OnDrawItem(static_cast<int>(w), reinterpret_cast<DRAWITEMSTRUCT*>(l));
        *result = drawItemReflected_ ? TRUE : Default();
        return TRUE;
    }
    return FALSE;
}

// wParam MAKEWPARAM(2250, BN_CLICKED) matches onCommand(2250, BN_CLICKED, ...); the handler's
// answer is dropped and WM_COMMAND answers 0.
BOOL CWnd::OnCommand(WPARAM w, LPARAM) {
    UINT id = LOWORD(w), code = HIWORD(w);
    for (const MessageMap* mm = GetMessageMap(); mm; mm = mm->base)
        for (const MessageMapEntry& e : mm->entries)
            if (e.message == WM_COMMAND && e.code == code && id >= e.idFirst && id <= e.idLast) {
                e.handler(*this, current_.wParam, current_.lParam);
                return TRUE;
            }
    return FALSE;
}

BOOL CWnd::OnNotify(WPARAM w, LPARAM l, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(l);
    // A WM_NOTIFY without its header is left to Default.
    if (!hdr) return FALSE;
    for (const MessageMap* mm = GetMessageMap(); mm; mm = mm->base)
        for (const MessageMapEntry& e : mm->entries)
            if (e.message == WM_NOTIFY && e.code == hdr->code && hdr->idFrom >= e.idFirst && hdr->idFrom <= e.idLast) {
                *result = e.handler(*this, w, l);
                return TRUE;
            }
    return FALSE;
}

HBRUSH CWnd::OnCtlColor(HDC dc, CWnd* control, UINT type) {
    // Only an attached object gets reflection; a temporary wrapper never does, and a brush of 0
    // falls through to Default.
    CWnd* own = control ? FromHandlePermanent(control->m_hWnd) : nullptr;
    if (own) {
        if (HBRUSH b = own->CtlColor(dc, type)) return b;
    }
    return static_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, DRAWITEMSTRUCT* item) {
    CWnd* own = item ? FromHandlePermanent(item->hwndItem) : nullptr;
    if (own) {
        own->DrawItem(item);
        drawItemReflected_ = true;
    }
}

// A window without an attached object goes to DefWindowProcA, as no previous procedure is known
// for it.
LRESULT frameworkWndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    CWnd* self = CWnd::FromHandlePermanent(h);
    if (!self) return DefWindowProcA(h, m, w, l);
    // current_ is saved and restored so a message sent while another is handled leaves Default
    // forwarding the outer message again.
    CWnd::Current saved = self->current_;
    self->current_ = {m, w, l};
    LRESULT r = self->WindowProc(m, w, l);
    // current_ is not restored here: the object may be gone after PostNcDestroy, so nothing
    // touches self after it.
    if (m == WM_NCDESTROY) {
        // The window is gone: the object lets go of it.
        if (CWnd::FromHandlePermanent(h) == self) {
            self->Detach();
            self->prevProc_ = nullptr;
            self->PostNcDestroy();
        }
        return r;
    }
    self->current_ = saved;
    return r;
}

// ---- Dialogs ----

INT_PTR dialogThunk(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Every other message answers FALSE to the dialog manager; after the subclassing below,
    // messages reach frameworkWndProc first.
    if (m != WM_INITDIALOG) return FALSE;
    auto* self = reinterpret_cast<CDialog*>(l);
    if (!self || !self->SubclassWindow(h)) return FALSE;
    // Set so Default inside OnInitDialog forwards WM_INITDIALOG itself.
    self->current_ = {m, w, l};
    return self->OnInitDialog();
}

INT_PTR CDialog::DoModal() {
    return DialogBoxParamA(module, MAKEINTRESOURCEA(templateId_), parent_ ? parent_->m_hWnd : 0, dialogThunk,
                           reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::Create(int templateId, CWnd* parent) {
    templateId_ = templateId;
    parent_ = parent;
    return CreateDialogParamA(module, MAKEINTRESOURCEA(templateId), parent ? parent->m_hWnd : 0, dialogThunk,
                              reinterpret_cast<LPARAM>(this))
               ? TRUE
               : FALSE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // A failed validation keeps the dialog open.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM w, LPARAM l) {
    // Map entries come first, so an entry for IDOK or IDCANCEL replaces OnOK or OnCancel.
    if (CWnd::OnCommand(w, l)) return TRUE;
    if (HIWORD(w) == BN_CLICKED && LOWORD(w) == IDOK) {
        OnOK();
        return TRUE;
    }
    if (HIWORD(w) == BN_CLICKED && LOWORD(w) == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

// ---- Strings ----

void setWindowTextIfDifferent(HWND h, const std::string& text) {
    // An unattached stack object; its handle is cleared before it is destroyed so ~CWnd touches
    // neither map nor procedure.
    CWnd probe;
    probe.m_hWnd = h;
    if (probe.GetWindowText() != text) SetWindowTextA(h, text.c_str());
    probe.m_hWnd = 0;
}

// Other percent signs are kept and replacements are not scanned again: "Copy %1 to %2%" with "A",
// "B" gives "Copy A to B%".
std::string formatString(const std::string& pattern, const std::string& a1, const std::string& a2) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
            out += pattern[i + 1] == '1' ? a1 : a2;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The first pass uses up its list, so it measures with a copy and the second pass writes with
    // the original.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The size n+1 lets the terminating zero land in the string's own final slot; a negative n
    // gives an empty string.
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, args);
    va_end(args);
    return s;
}

// ---- Application ----

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName ? appName : "") { g_app = this; }
CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

int CWinApp::Run() {
    MSG msg;
    for (;;) {
        BOOL r = GetMessageA(&msg, 0, 0, 0);
        // 0 is WM_QUIT, whose wParam becomes the exit code; -1 ends the loop with the code
        // unchanged.
        if (r == 0) {
            exitCode_ = static_cast<int>(msg.wParam);
            break;
        }
        if (r < 0) break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // Pointers from FromHandle last only until this point.
        CWnd::DeleteTempMap();
    }
    return ExitInstance();
}

int CWinApp::start(const std::string& commandLine) {
    // A writable zero-terminated copy; m_lpCmdLine points into it until the next start.
    cmdLine_.assign(commandLine.begin(), commandLine.end());
    cmdLine_.push_back('\0');
    m_lpCmdLine = cmdLine_.data();
    exitCode_ = 0;
    InitCommonControls();
    if (!InitInstance()) return ExitInstance();
    return Run();
}

// ---- Threads ----

struct CWinThread::State {
    // Shared by the owner and the thread; running, done and code are read and written under mutex.
    AFX_THREADPROC proc;
    LPVOID param;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable resumed;
    bool running = false;
    bool done = false;
    UINT code = 0;
};

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : state_(new State{proc, param, {}, {}, {}, false, false, 0}) {}

CWinThread::~CWinThread() {
    if (state_->thread.joinable()) {
        // An auto-deleting object is destroyed on its own thread, which cannot join itself.
        if (state_->thread.get_id() == std::this_thread::get_id()) state_->thread.detach();
        else {
            // A suspended thread is released first, or join would wait forever.
            ResumeThread();
            state_->thread.join();
        }
    }
    delete state_;
}

DWORD CWinThread::ResumeThread() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // 1 when the thread was still waiting, 0 when it already ran.
    DWORD previous = state_->running ? 0 : 1;
    state_->running = true;
    state_->resumed.notify_all();
    return previous;
}

UINT CWinThread::exitCode() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->code;
}

void CWinThread::run() {
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->resumed.wait(lock, [this] { return state_->running; });
    }
    // The procedure runs without the lock, so exitCode and ResumeThread stay usable meanwhile.
    UINT code = state_->proc(state_->param);
    bool selfDelete;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->code = code;
        state_->done = true;
        // Read under the lock after the procedure returns, so the procedure may change it.
        selfDelete = m_bAutoDelete;
    }
    if (selfDelete) delete this;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int, UINT, DWORD flags) {
    if (!proc) return nullptr;
    auto* t = new CWinThread(proc, param);
    t->state_->thread = std::thread([t] { t->run(); });
    // The thread is already started and waits in run until this call.
    if (!(flags & CREATE_SUSPENDED_THREAD)) t->ResumeThread();
    return t;
}

CWinApp* AfxGetApp() { return g_app; }

int AfxMessageBox(const std::string& text, UINT type) {
    CWinApp* app = AfxGetApp();
    HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : 0;
    // Without an application the box has no owner and a null title.
    return MessageBoxA(owner, text.c_str(), app ? app->m_pszAppName.c_str() : nullptr, type);
}

BOOL AfxOleInit() { return TRUE; }

}  // namespace framework
