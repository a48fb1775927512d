/*
 * Runs two modal dialogs, from resources 2004 and 2005, and works out where their pictures go. The
 * duplex dialog keeps its notification code in DWLP_USER. On each paint it draws two bitmaps in
 * rectangles fitted between its texts and the OK button. The dry-time dialog keeps a pointer to a
 * DryTime held by its caller. A one-second timer raises the count, shrinks the picture square and
 * updates the remaining seconds. The dialog ends itself with IDOK once the count reaches the
 * seconds.
 */
#include "statuswindow/job_dialogs.h"

#include <algorithm>
#include <string>

#include "platform/framework/controls.h"
#include "platform/framework/dialog.h"
#include "platform/framework/mouse.h"
#include "statuswindow/pictures.h"
#include "statuswindow/state.h"

namespace sw {

namespace {

// Timer id. WM_TIMER returns FALSE for any other id.
constexpr UINT kDryTimer = 3;

// State shared between runDryTimeDialog and its procedure: seconds is the total, and count is the
// ticks so far.
struct DryTime {
    DWORD seconds = 0;
    DWORD count = 0;
};

// Moves control 1011 to the square that dryTimeSquare gives for the current count. If the control
// is missing, nothing moves.
void placeSquare(HWND dlg, const DryTime& d) {
    int x = 0, y = 0, side = 0;
    dryTimeSquare(d.count, d.seconds, &x, &y, &side);
    if (HWND picture = GetDlgItem(dlg, 1011)) MoveWindow(picture, x, y, side, side, TRUE);
}

// A control's rectangle in its dialog's client coordinates.
RECT itemRect(HWND dlg, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dlg, id), &r);
    // Each corner is converted on its own, because ScreenToClient works on one point at a time.
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(dlg, &corners[0]);
    ScreenToClient(dlg, &corners[1]);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// The largest rectangle of the pictures' 400 x 250 shape centred in `box`.
RECT fitPicture(const RECT& box) {
    // Negative sizes clamp to 0, and the side that is too long for the 400:250 shape is shortened.
    // For a 200 x 200 box, 200*250 > 200*400 is false, so h = 200*250/400 = 125, centred 37 pixels
    // down.
    LONG w = std::max<LONG>(box.right - box.left, 0), h = std::max<LONG>(box.bottom - box.top, 0);
    if (w * kDuplexPictureHeight > h * kDuplexPictureWidth) w = h * kDuplexPictureWidth / kDuplexPictureHeight;
    else h = w * kDuplexPictureHeight / kDuplexPictureWidth;
    LONG x = box.left + (box.right - box.left - w) / 2, y = box.top + (box.bottom - box.top - h) / 2;
    return {x, y, x + w, y + h};
}

INT_PTR MoveDuplexDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    // This is read before the switch and is 0 until WM_INITDIALOG stores the code.
    DWORD shown = DWORD(GetWindowLongPtrA(dlg, DWLP_USER));
    switch (message) {
    case WM_PAINT: {
        RECT pickUp{}, putBack{};
        moveDuplexPictureRects(dlg, &pickUp, &putBack);
        // The left bitmap depends on the code (384 for 1131, 385 for any other code). The right
        // one is always 383.
        const PlacedBitmap pictures[2] = {
            {shown == 1131 ? 384 : 385, int(pickUp.left), int(pickUp.top), int(pickUp.right - pickUp.left),
             int(pickUp.bottom - pickUp.top)},
            {383, int(putBack.left), int(putBack.top), int(putBack.right - putBack.left),
             int(putBack.bottom - putBack.top)}};
        paintBitmaps(dlg, pictures, 2);
        return TRUE;
    }
    case WM_INITDIALOG: {
        DWORD code = DWORD(lParam);
        SetWindowLongPtrA(dlg, DWLP_USER, LONG_PTR(code));
        SetDlgItemTextA(dlg, 1033, str(234).c_str());
        SetDlgItemTextA(dlg, 2148, str(237).c_str());
        // The left-hand text follows the code in the same way as the left picture.
        SetDlgItemTextA(dlg, 2147, str(code == 1131 ? 235 : 238).c_str());
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

INT_PTR DryTimeDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    // This is null until WM_INITDIALOG stores the pointer, which is why WM_TIMER checks it.
    auto* d = reinterpret_cast<DryTime*>(GetWindowLongPtrA(dlg, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        d = reinterpret_cast<DryTime*>(lParam);
        d->count = 0;
        SetDlgItemTextA(dlg, 1038, std::to_string(d->seconds).c_str());
        placeSquare(dlg, *d);
        // One tick per second drives the countdown and the shrinking square.
        SetTimer(dlg, kDryTimer, 1000, nullptr);
        return TRUE;
    case WM_DRAWITEM:
        if (wParam != 1011) return FALSE;
        drawItemBitmap(lParam, 267);
        return TRUE;
    case WM_TIMER:
        if (wParam != kDryTimer || !d) return FALSE;
        d->count += 1;
        // Shows the seconds left. The value is clamped at 0 so the unsigned subtraction never
        // wraps.
        SetDlgItemTextA(dlg, 1038, std::to_string(d->seconds >= d->count ? d->seconds - d->count : 0).c_str());
        // IDOK is posted rather than the dialog being ended here, so closing goes through
        // WM_COMMAND, which kills the timer. Resetting count makes the placeSquare below restore
        // the full 60-pixel square.
        if (d->count >= d->seconds) {
            PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            d->count = 0;
        }
        placeSquare(dlg, *d);
        InvalidateRect(dlg, nullptr, TRUE);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // The timer is stopped before the dialog ends, so no tick arrives for a closed dialog.
            KillTimer(dlg, kDryTimer);
            EndDialog(dlg, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

void moveDuplexPictureRects(HWND dlg, RECT* pickUp, RECT* putBack) {
    // Each picture stands in the column of its text, between the texts and
    // the OK button.
    constexpr LONG kGap = 8;
    RECT first = itemRect(dlg, 2147), second = itemRect(dlg, 2148), ok = itemRect(dlg, IDOK);
    // The pictures sit in a band from 8 pixels below the lower text to 8 pixels above OK. The left
    // column stops 8 pixels before the right text starts.
    LONG top = std::max(first.bottom, second.bottom) + kGap, bottom = ok.top - kGap;
    *pickUp = fitPicture({first.left, top, second.left - kGap, bottom});
    *putBack = fitPicture({second.left, top, second.right, bottom});
}

// Zero seconds counts as one, which avoids dividing by zero. The square starts 60 wide at (450,
// 80) and shrinks to 0 while its corner moves 30 right and down, so its centre stays at (480,
// 110). For example, 10 seconds with count 4 gives edge 36 at (462, 92).
void dryTimeSquare(DWORD count, DWORD seconds, int* x, int* y, int* side) {
    long s = seconds ? long(seconds) : 1;
    long c = long(count);
    long edge = 60 - c * 60 / s;
    *side = int(edge < 0 ? 0 : edge);
    *x = int(450 + c * 30 / s);
    *y = int(80 + c * 30 / s);
}

INT_PTR runMoveDuplexDialog(HWND owner, DWORD code) {
    // The code reaches WM_INITDIALOG as lParam. The result is the IDOK or IDCANCEL that ended the
    // dialog.
    return DialogBoxParamA(kModule, MAKEINTRESOURCEA(2004), owner, MoveDuplexDlgProc, LPARAM(code));
}

INT_PTR runDryTimeDialog(HWND owner, DWORD seconds) {
    // The DryTime lives in this frame, and the procedure uses its pointer only while the modal
    // DialogBoxParamA is running.
    DryTime d;
    d.seconds = seconds;
    return DialogBoxParamA(kModule, MAKEINTRESOURCEA(2005), owner, DryTimeDlgProc, reinterpret_cast<LPARAM>(&d));
}

}  // namespace sw
