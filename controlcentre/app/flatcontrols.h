// The flat look of every dialog of the user-interface thread: a hook on
// sent messages notices each dialog's WM_INITDIALOG, the manager subclasses
// the dialog and its standard controls by window class, and a 100 ms
// thread timer tracks the control under the mouse. Sunken borders are
// redrawn flat; a control shows a 3-D border only while it is hot (mouse
// over it) or focused.
#pragma once

#include <map>

#include "platform/framework/paint.h"
#include "platform/window/window.h"

class CFlatControl {
public:
    enum : WORD { Hot = 1, Small = 2, Focused = 4, ReadOnly = 8 };
    virtual ~CFlatControl() = default;

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool IsNewHot(POINT cursor);
    virtual void GetDrawContext(HDC* dc, RECT* rect);
    virtual void Draw(HDC dc, const RECT& rect) = 0;
    virtual bool HasFocus();

    void Redraw();
    void Attach(HWND window);
    void Detach();
    LRESULT callPrevious(UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd = 0;
    WNDPROC previous = nullptr;
    WORD state = 0;
    WORD previousState = 0;

protected:
    virtual void releaseDrawContext(HDC dc);
    bool active() const { return (state & (Hot | Focused)) != 0; }
    bool enabled() const { return IsWindowEnabled(hwnd) != 0; }
};

class CFlatControlsManager {
public:
    static CFlatControlsManager& Instance();
    ~CFlatControlsManager();

    void Install(DWORD threadId, DWORD mode);
    void Uninstall(DWORD threadId);
    void AttachDialog(HWND dialog);
    bool Subclass(HWND window, const char* className);
    bool Unsubclass(HWND window);
    void SubclassDialog(HWND dialog);
    void UnsubclassDialog(HWND dialog);
    void OnTimer();

    static LRESULT FlatHookProc(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT FlatControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT FlatDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void FlatTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

    // For tests and the handlers.
    CFlatControl* control(HWND window) const;
    bool dialogAttached(HWND dialog) const { return dialogs_.count(dialog) != 0; }
    bool timerRunning() const { return timer_ != 0; }
    HWND hotWindow() const { return hot_; }
    DWORD mode() const { return mode_; }
    // Forgets the hot window when it goes.
    void forget(HWND window);

private:
    CFlatControlsManager() = default;
    void startTimer();
    void stopTimer();
    struct DialogRecord {
        HWND window;
        WNDPROC previous;
    };
    DWORD mode_ = 1;
    UINT_PTR timer_ = 0;
    std::map<DWORD, HHOOK> hooks_;
    std::map<HWND, CFlatControl*> controls_;
    std::map<HWND, DialogRecord> dialogs_;
    HWND hot_ = 0;
};
