// Message boxes built as dialogs and run through the modal loop.
#include "platform/framework/msgbox.h"

#include <algorithm>

#include "platform/framework/caption.h"
#include "platform/framework/gdi_internal.h"
#include "platform/framework/script.h"
#include "platform/framework/system.h"

namespace {

constexpr DWORD kNoPrefix = 0x80;  // SS_NOPREFIX: a message box shows "&" as it stands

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

struct Button {
    int id;
    const char* label;
};

// Pixels to dialog units, rounded up so that nothing shrinks.
int unitsX(int pixels) { return (pixels * 4 + 5) / 6; }
int unitsY(int pixels) { return (pixels * 8 + 12) / 13; }

// The box grows to fit its text as the platform's does: each paragraph on
// one line while it fits, else broken between words at five eighths of the
// screen's width; the icon left of the text, the buttons centred below. It
// is as wide as its caption too, up to the screen's width.
framework::DialogTemplate boxTemplate(const std::string& title, const std::string& body, UINT type,
                                      const std::vector<Button>& buttons, size_t def) {
    constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    constexpr int kMargin = 11, kIcon = 32, kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 6;
    HFONT face = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    bool icon = (type & MB_ICONMASK) != 0;
    int textLeft = icon ? kMargin + kIcon + 12 : kMargin;
    int widest = GetSystemMetrics(SM_CXSCREEN) * 5 / 8;
    RECT box{0, 0, widest, 0};
    framework::gdi::TextLayout laid = framework::gdi::layoutText(face, body, box, DT_WORDBREAK | DT_NOPREFIX);
    int textWidth = std::max(laid.width, 1), textHeight = std::max(laid.height, framework::gdi::measure(face, "").height);
    int row = static_cast<int>(buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    int width = std::min(std::max({textLeft + textWidth + kMargin, row + 2 * kMargin, framework::captionWidthFor(title, kStyle)}), screen);
    int top = kMargin + std::max(textHeight, icon ? kIcon : 0) + 16;

    framework::DialogTemplate t;
    t.style = kStyle;
    t.cx = std::min(unitsX(width), screen * 4 / 6);  // rounded up, but no wider than the screen
    t.cy = unitsY(top + kButtonHeight + kMargin);
    t.caption = title;
    if (UINT kind = type & MB_ICONMASK) {
        // The stock icon of the kind: hand, question, exclamation or asterisk.
        uintptr_t id = kind == MB_ICONHAND ? IDI_HAND : kind == MB_ICONQUESTION ? IDI_QUESTION
                       : kind == MB_ICONEXCLAMATION ? IDI_EXCLAMATION : IDI_ASTERISK;
        t.items.push_back({"Static", std::string("#").append(std::to_string(id)), 20, SS_ICON, 0, unitsX(kMargin), unitsY(kMargin), 21, 20});
    }
    int textTop = kMargin + (icon && textHeight < kIcon ? (kIcon - textHeight) / 2 : 0);
    t.items.push_back({"Static", body, 0xFFFF, SS_LEFT | kNoPrefix, 0, unitsX(textLeft), unitsY(textTop),
                       unitsX(textWidth + 2), unitsY(textHeight)});
    int x = (t.cx - unitsX(row)) / 2;
    for (size_t i = 0; i < buttons.size(); ++i, x += unitsX(kButtonWidth + kButtonGap))
        t.items.push_back({"Button", buttons[i].label, buttons[i].id,
                           (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | (i == 0 ? WS_GROUP : 0), 0, x,
                           unitsY(top), 50, 14});
    return t;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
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
    framework::DialogTemplate t = boxTemplate(title, body, type, buttons, def);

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
