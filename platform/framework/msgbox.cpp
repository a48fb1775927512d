// Message boxes built as dialogs and run through the modal loop.
#include "platform/framework/msgbox.h"

#include <algorithm>

#include "platform/framework/script.h"
#include "platform/framework/system.h"

namespace {

INT_PTR boxProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    (void)l;
    if (m == WM_INITDIALOG) return TRUE;
    if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) {
        int id = LOWORD(w);
        // Only an answer the box offers ends it (Esc on a Yes/No box does nothing).
        if (!GetDlgItem(h, id)) return TRUE;
        EndDialog(h, id);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    struct Button {
        int id;
        const char* label;
    };
    std::vector<Button> buttons;
    int fallback = IDOK;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}; fallback = IDCANCEL; break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
        fallback = IDABORT;
        break;
    case MB_YESNOCANCEL: buttons = {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}; fallback = IDCANCEL; break;
    case MB_YESNO: buttons = {{IDYES, "&Yes"}, {IDNO, "&No"}}; fallback = IDNO; break;
    case MB_RETRYCANCEL: buttons = {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}}; fallback = IDCANCEL; break;
    default: buttons = {{IDOK, "OK"}}; break;
    }
    size_t def = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    if (def >= buttons.size()) def = 0;

    std::string body = text ? text : "";
    std::string title = caption ? caption : "Error";
    framework::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    int width = std::max(40 + 54 * static_cast<int>(buttons.size()), std::min(300, 40 + 4 * static_cast<int>(body.size())));
    t.cx = width;
    t.cy = 60;
    t.caption = title;
    if (UINT icon = type & MB_ICONMASK) {
        // The stock icon of the kind: hand, question, exclamation or asterisk.
        uintptr_t id = icon == MB_ICONHAND ? IDI_HAND : icon == MB_ICONQUESTION ? IDI_QUESTION
                       : icon == MB_ICONEXCLAMATION ? IDI_EXCLAMATION : IDI_ASTERISK;
        t.items.push_back({"Static", "#" + std::to_string(id), 20, SS_ICON, 0, 7, 7, 21, 20});
    }
    t.items.push_back({"Static", body, 0xFFFF, SS_LEFT, 0, (type & MB_ICONMASK) ? 35 : 7, 10, width - 42, 20});
    int x = width - 54 * static_cast<int>(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i, x += 54)
        t.items.push_back({"Button", buttons[i].label, buttons[i].id,
                           (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | (i == 0 ? WS_GROUP : 0), 0, x,
                           40, 50, 14});

    // The box's own modal loop: it is recorded first, then answered.
    framework::MessageBoxRecord record{owner, title, body, type, 0};
    HWND box = CreateDialogIndirectParamA(0, &t, owner, boxProc, 0);
    if (!box) return 0;
    bool ownerEnabled = owner && IsWindowEnabled(owner);
    if (ownerEnabled) EnableWindow(owner, FALSE);
    ShowWindow(box, SW_SHOW);
    framework::Modal m;
    m.kind = framework::ModalKind::MessageBox;
    m.window = box;
    m.owner = owner;
    m.caption = title;
    m.text = body;
    m.flags = type;
    INT_PTR ended = 0;
    bool finished = framework::runModalLoop(
        m, [&] { return !IsWindow(box) || framework::dialogEnded(box, &ended); },
        [&] { EndDialog(box, fallback); });
    int result = finished ? static_cast<int>(framework::dialogEnded(box, &ended) ? ended : fallback) : 0;
    record.answer = result;
    framework::script().recordMessageBox(record);
    if (ownerEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (IsWindow(box)) DestroyWindow(box);
    return result;
}
