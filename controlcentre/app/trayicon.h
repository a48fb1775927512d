// The notification-area icon: the shell's icon record of one icon id, the
// icon shown and its tip, and the mouse callback that opens the icon's menu.
#pragma once

#include "platform/framework/shell.h"

class CTrayIcon {
public:
    CTrayIcon();
    // Clears the record, sets its id and loads string `id` of the program as the tip.
    explicit CTrayIcon(UINT id);
    virtual ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // Owner window (0 for none) and the callback message sent to it.
    void SetNotifyWindow(HWND window, UINT message);
    // Icon resource `id` of the program (0 removes the icon), tip unchanged.
    BOOL SetIconById(UINT id);
    // Adds, modifies or (without an icon) deletes the icon; a tip replaces the record's.
    BOOL SetIcon(HICON icon, LPCSTR tip);
    // The callback: (icon id, mouse message). 1 when handled.
    virtual LRESULT OnTrayMessage(WPARAM wParam, LPARAM lParam);

    const NOTIFYICONDATAA& record() const { return nid_; }

private:
    NOTIFYICONDATAA nid_;
};
