// The cartridge procedures of the Cartridge page: install or change
// cartridges, align them, clean the nozzles, print a test page; the bytes
// they send and their busy loops.
#include <vector>

#include "formats/devicepacket.h"
#include "platform/framework/controls.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/shell.h"
#include "statuswindow/pictures.h"
#include "statuswindow/program.h"
#include "statuswindow/settings.h"
#include "statuswindow/state.h"
#include "statuswindow/statuslib.h"

namespace sw {

namespace {

// Runs the Cartridge page's procedures and encodes what they send. OnCartridgeCommand handles the
// dispatch. Installing runs ChangeCartridges, whose dialog sets types and reset flags in Program
// and sends codes and ink resets, and then continues into alignment. Cleaning and the test page
// download fixed page files. Records are 4-byte-style entries behind a two-byte header whose
// second byte is the entry count. sendRecord delivers them as cartridge info, or as a device
// packet when two-way communication is off. Each send repeats behind a Retry/Cancel box while the
// library answers failure or printing.
bool photoInstalled() { return g().leftType == CART_PHOTO || g().rightType == CART_PHOTO; }
bool canSend() { return libLoaded() && !g().filePort; }

// Retry/Cancel while the library answers "failed" (1) or "printing".
bool retryBusy(HWND owner, DWORD r) {
    if (r != 1 && r != kLibPrinting) return false;
    // Answer 1 shows text 253 and the printing answer shows 254. Any other answer, success
    // included, or a Cancel click ends the caller's loop.
    UINT text = r == 1 ? 253 : 254;
    return MessageBoxA(owner, str(text).c_str(), str(252).c_str(), MB_RETRYCANCEL) == IDRETRY;
}

// Does nothing when the library is not loaded or the port is a file. The packet, which is the
// record behind E0 81 00 01, is sent only while two-way communication is off. Otherwise the bare
// record goes through SetCartridgeInfo.
void sendRecord(HWND owner, const std::vector<BYTE>& record) {
    Program& p = g();
    if (!canSend()) return;
    DWORD length = DWORD(record.size());
    std::vector<BYTE> body{0xE0, 0x81, 0x00, 0x01};
    body.insert(body.end(), record.begin(), record.end());
    const std::vector<BYTE> packet = devicepacket::make(devicepacket::kOutside, body.data(), body.size());
    DWORD r;
    do {
        r = p.twoWayOff ? lib().DownLoadMemory(p.printer.c_str(), p.port.c_str(), packet.data(), DWORD(packet.size()), 0)
                        : lib().SetCartridgeInfo(p.printer.c_str(), p.port.c_str(), record.data(), length);
    } while (retryBusy(owner, r));
}

// Appends one entry with a one-byte value: type, id, length 1, value.
void entry(std::vector<BYTE>& r, BYTE type, BYTE id, BYTE value) {
    r.insert(r.end(), {type, id, 1, value});
}

// Retries after any nonzero answer for as long as the user picks Retry, and returns the last
// answer. So a cancelled retry hands back the failure code. Returns 0 without sending when sending
// is impossible.
DWORD sendPageFile(HWND owner, const char* name) {
    Program& p = g();
    if (!canSend()) return 0;
    DWORD r;
    for (;;) {
        r = lib().DownLoadFile(p.printer.c_str(), p.port.c_str(), name, 0);
        if (r == 0) break;
        if (MessageBoxA(owner, str(260).c_str(), str(252).c_str(), MB_RETRYCANCEL) != IDRETRY) break;
    }
    return r;
}

void missingBox(HWND page) { MessageBoxA(page, str(265).c_str(), str(201).c_str(), MB_OK); }

void endSetupRun() {
    ExitSW();
    PostQuitMessage(0);
}

// ---- dialog 102 "Choose Cartridges" ----
struct Choice {
    bool leftWasNone, rightWasNone;
};

INT_PTR ChooseCartridgesDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    Program& p = g();
    static const int kRight[3] = {CART_BLACK, CART_BLACK_HY, CART_PHOTO};
    switch (message) {
    case WM_INITDIALOG: {
        auto* c = reinterpret_cast<Choice*>(lParam);
        // With two-way communication on, the cartridges are read again, which also registers
        // alerts with this dialog as owner. Otherwise a colour and black pair is assumed.
        if (!p.twoWayOff) {
            SetupCartInfo(dlg);
        } else {
            p.leftType = CART_COLOR;
            p.rightType = CART_BLACK;
        }
        HWND left = GetDlgItem(dlg, 1003), right = GetDlgItem(dlg, 1004);
        for (UINT s : {227u, 232u}) SendMessageA(left, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(str(s).c_str()));
        for (UINT s : {226u, 231u, 228u}) SendMessageA(right, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(str(s).c_str()));
        // Each list holds only its own side's choices. Any other left type becomes colour, and any
        // right type other than high-yield black or photo becomes black, so the type matches the
        // selection shown.
        if (p.leftType != CART_COLOR_HY) p.leftType = CART_COLOR;
        SendMessageA(left, LB_SETCURSEL, p.leftType == CART_COLOR_HY ? 1 : 0, 0);
        int r = p.rightType == CART_BLACK_HY ? 1 : p.rightType == CART_PHOTO ? 2 : 0;
        p.rightType = kRight[r];
        SendMessageA(right, LB_SETCURSEL, WPARAM(r), 0);
        // A side that reported no cartridge before the dialog starts with its ink reset box
        // checked.
        p.resetLeft = c->leftWasNone;
        p.resetRight = c->rightWasNone;
        CheckDlgButton(dlg, 1005, p.resetLeft ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dlg, 1006, p.resetRight ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (id == 1003 && HIWORD(wParam) == LBN_SELCHANGE) {
            p.leftType = SendMessageA(GetDlgItem(dlg, 1003), LB_GETCURSEL, 0, 0) == 1 ? CART_COLOR_HY : CART_COLOR;
            return TRUE;
        }
        if (id == 1004 && HIWORD(wParam) == LBN_SELCHANGE) {
            LRESULT r = SendMessageA(GetDlgItem(dlg, 1004), LB_GETCURSEL, 0, 0);
            if (r >= 0 && r < 3) p.rightType = kRight[r];
            return TRUE;
        }
        // Each command from a checkbox flips its flag, so the flags follow the clicks rather than
        // reading the box state.
        if (id == 1005) p.resetLeft = !p.resetLeft;
        if (id == 1006) p.resetRight = !p.resetRight;
        if (id == 1005 || id == 1006) return TRUE;
        if (id == IDOK) {
            sound("QVK_TKYU.WAV");
            SaveCartridgeChoice(p.resetLeft, p.resetRight);
            SendCartridgeCodes(dlg);
            SendInkReset(dlg);
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

// ---- follow-up dialogs 103, 270 and 272 ----
INT_PTR FollowUpDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    // The template id is stored in DWLP_USER at WM_INITDIALOG. Messages that arrive before it read
    // 0 and match no template.
    int templ = int(GetWindowLongPtrA(dlg, DWLP_USER));
    switch (message) {
    case WM_DRAWITEM:
        if (templ != 270 || wParam != 1012) return FALSE;
        drawItemBitmap(lParam, 269);
        return TRUE;
    case WM_INITDIALOG: SetWindowLongPtrA(dlg, DWLP_USER, lParam); return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if ((templ == 270 && id == 1011) || (templ == 272 && id == 1050)) {
            WinHelpA(dlg, helpFile().c_str(), HELP_CONTEXT, 29);
            return TRUE;
        }
        // In template 270 every other command, OK and Cancel included, sends the cartridge codes
        // again.
        if (templ == 270) SendCartridgeCodes(dlg);
        if (id == IDOK || id == IDCANCEL) {
            EndDialog(dlg, id);
            return TRUE;
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

// ---- dialog 221 "Align Cartridges" ----
const int kFields[6] = {1054, 1056, 1059, 1062, 1065, 1068};
const int kSpinners[6] = {1053, 1057, 1060, 1063, 1066, 1069};

struct AlignField {
    BYTE* value;
    int maximum;
};

// The value each field edits and its largest value.
AlignField alignField(int i) {
    Program& p = g();
    static const int kMax[6] = {30, 15, 30, 30, 30, 30};
    static const int kPhotoMax[4] = {30, 15, 30, 30};
    // With a photo cartridge on the right, fields 0 to 3 edit the photo values alignment[6..9],
    // and fields 4 and 5 have no value (null, maximum 0). Otherwise field i edits alignment[i].
    if (p.rightType == CART_PHOTO) return {i < 4 ? &p.alignment[6 + i] : nullptr, i < 4 ? kPhotoMax[i] : 0};
    return {&p.alignment[i], kMax[i]};
}

int fieldValue(HWND dlg, int i) {
    char text[8] = {};
    GetDlgItemTextA(dlg, kFields[i], text, sizeof text);
    return std::atoi(text);
}

void setField(HWND dlg, int i, int v) {
    std::string t = std::to_string(v);
    char now[8] = {};
    GetDlgItemTextA(dlg, kFields[i], now, sizeof now);
    // Writes only when the text differs. Setting an edit's text raises EN_CHANGE, whose handler
    // calls setField again, and equal text ends that cycle.
    if (t != now) SetDlgItemTextA(dlg, kFields[i], t.c_str());
}

void stepField(HWND dlg, int i, int delta) {
    AlignField f = alignField(i);
    if (!f.value) return;
    int v = std::clamp(fieldValue(dlg, i) + delta, 0, f.maximum);
    setField(dlg, i, v);
}

INT_PTR AlignDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DRAWITEM: {
        // Examples A to F; with a photo cartridge C and D show the pictures of E and F, and E and F none.
        static const int kPlain[6] = {222, 223, 224, 225, 251, 252};
        static const int kPhoto[6] = {222, 223, 251, 252, 0, 0};
        int i = int(wParam) - 1011;
        if (i < 0 || i > 5) return FALSE;
        int id = (g().rightType == CART_PHOTO ? kPhoto : kPlain)[i];
        if (id) drawItemBitmap(lParam, id);
        return TRUE;
    }
    case WM_INITDIALOG:
        SetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        for (int i = 0; i < 6; ++i) {
            AlignField f = alignField(i);
            SendDlgItemMessageA(dlg, kFields[i], EM_LIMITTEXT, 2, 0);
            // Fields take at most two characters, and each spinner's range runs from 0 to its
            // field's maximum.
            SendDlgItemMessageA(dlg, kSpinners[i], UDM_SETRANGE, 0, MAKELPARAM(WORD(std::max(f.maximum, 0)), 0));
            if (f.value) {
                SetDlgItemTextA(dlg, kFields[i], std::to_string(*f.value).c_str());
            } else {
                // Only fields 4 and 5 can lack a value. Their field, spinner and two more controls
                // are then disabled.
                for (int id : {kFields[i], kSpinners[i], i == 4 ? 1036 : 1037, i == 4 ? 1064 : 1067})
                    EnableWindow(GetDlgItem(dlg, id), FALSE);
            }
        }
        SetFocus(GetDlgItem(dlg, kFields[0]));
        SendDlgItemMessageA(dlg, kFields[0], EM_SETSEL, 0, -1);
        return FALSE;
    case WM_VSCROLL: {
        int code = LOWORD(wParam);
        if (code != 0 && code != 1) return FALSE;  // SB_LINEUP, SB_LINEDOWN
        for (int i = 0; i < 6; ++i)
            if (HWND(lParam) == GetDlgItem(dlg, kSpinners[i])) stepField(dlg, i, code == 0 ? 1 : -1);
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (n->hdr.code != UDN_DELTAPOS) return FALSE;
        for (int i = 0; i < 6; ++i)
            if (int(n->hdr.idFrom) == kSpinners[i]) stepField(dlg, i, n->iDelta > 0 ? 1 : -1);
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, TRUE);  // the field, not the spinner, keeps the value
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (HIWORD(wParam) == EN_CHANGE) {
            for (int i = 0; i < 6; ++i) {
                AlignField f = alignField(i);
                if (id != kFields[i] || !f.value) continue;
                char text[8] = {};
                GetDlgItemTextA(dlg, kFields[i], text, sizeof text);
                int v = std::atoi(text);
                // Typed text is corrected in place. Values above the maximum become the maximum,
                // and negatives become 0. Anything atoi reads as 0 other than "0" itself, such as
                // empty text or "-", becomes "0". E.g. "45" in a field with maximum 30 becomes
                // "30".
                if (v > f.maximum) setField(dlg, i, f.maximum);
                else if (v < 0) setField(dlg, i, 0);
                else if (v == 0 && std::string(text) != "0") setField(dlg, i, 0);
            }
            return TRUE;
        }
        if (id == IDOK) {
            for (int i = 0; i < 6; ++i) {
                AlignField f = alignField(i);
                // Field text is clamped again before it is stored, so the saved and sent bytes
                // stay between 0 and the maximum whatever the edit holds.
                if (f.value) *f.value = BYTE(std::clamp(fieldValue(dlg, i), 0, f.maximum));
            }
            SaveAlignment();
            SendAlignment(dlg);
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

}  // namespace

void MoveToCartCarrier(HWND page, WORD position) {
    Program& p = g();
    if (!canSend()) return;
    const std::vector<BYTE> packet =
        devicepacket::make(devicepacket::kOutside, {0xE0, 0x0A, BYTE(position >> 8), BYTE(position)});
    DWORD r;
    do {
        r = lib().DownLoadMemory2(p.printer.c_str(), p.port.c_str(), packet.data(), DWORD(packet.size()),
                                  p.twoWayOff ? 0 : 1);
    } while (retryBusy(page, r));
}

void SendCartridgeCodes(HWND owner) {
    Program& p = g();
    // The header 00 04 announces four entries. Type 1 is the left cartridge and type 2 the right;
    // for each, id 0 carries the type's code and id 2 carries a zero.
    std::vector<BYTE> r{0x00, 0x04};
    entry(r, 1, 0, kCartridgeTypes[p.leftType].code);
    entry(r, 1, 2, 0);
    entry(r, 2, 0, kCartridgeTypes[p.rightType].code);
    entry(r, 2, 2, 0);
    sendRecord(owner, r);
}

void SendInkReset(HWND owner) {
    Program& p = g();
    std::vector<BYTE> ids;
    // Ids 1 to 3 go with a reset colour cartridge, 0 with a reset black one and 4 to 6 with a
    // reset photo one. Each reset side's level becomes full (8). Every id becomes a 7-byte entry:
    // type 4, length 4 and four zero bytes. Nothing is sent if no side qualifies.
    if (p.resetLeft && (p.leftType == CART_COLOR || p.leftType == CART_COLOR_HY)) {
        ids.insert(ids.end(), {1, 2, 3});
        p.leftLevel = 8;
    }
    if (p.resetRight && (p.rightType == CART_BLACK || p.rightType == CART_BLACK_HY)) {
        ids.push_back(0);
        p.rightLevel = 8;
    } else if (p.resetRight && p.rightType == CART_PHOTO) {
        ids.insert(ids.end(), {4, 5, 6});
        p.rightLevel = 8;
    }
    if (ids.empty()) return;
    std::vector<BYTE> r{0x00, BYTE(ids.size())};
    for (BYTE id : ids) r.insert(r.end(), {4, id, 4, 0, 0, 0, 0});
    sendRecord(owner, r);
}

void SendAlignment(HWND owner) {
    Program& p = g();
    // Ten entries of type 3: ids 0 to 5 carry alignment[0..5] and ids 32 to 35 carry the photo
    // values alignment[6..9].
    std::vector<BYTE> r{0x00, 0x0A};
    for (int i = 0; i < 6; ++i) entry(r, 3, BYTE(i), p.alignment[i]);
    for (int i = 0; i < 4; ++i) entry(r, 3, BYTE(32 + i), p.alignment[6 + i]);
    sendRecord(owner, r);
}

int ChangeCartridges(HWND page) {
    Program& p = g();
    // In setup mode, with two-way communication on and the plain colour and black pair found, no
    // dialog is shown. Both sides are only marked for ink reset, and nothing is sent here.
    if (p.setupMode && !p.twoWayOff && p.leftType == CART_COLOR && p.rightType == CART_BLACK) {
        p.resetLeft = p.resetRight = true;
    } else {
        MoveToCartCarrier(page, 0x1D70);
        Choice c{p.leftType == 0, p.rightType == 0};
        DialogBoxParamA(kModule, MAKEINTRESOURCEA(102), page, ChooseCartridgesDlgProc, reinterpret_cast<LPARAM>(&c));
        MoveToCartCarrier(page, 0x0100);
    }
    InvalidateRect(page, nullptr, TRUE);
    CheckCartridges();
    updateCartridgeButtons();
    // Returns 1 with no follow-up dialog on a file port, or in launch mode 2 with
    // closeAtEndRunCopy. Otherwise setup mode uses template 270, launch mode 2 with jobState 2
    // uses 272, and anything else uses 103. A cancelled follow-up also returns 1.
    if (p.filePort) return 1;
    int templ = 103;
    if (p.setupMode) {
        templ = 270;
    } else if (p.launchMode == 2 && p.jobState == 2) {
        templ = 272;
    } else if (p.launchMode == 2 && p.closeAtEndRunCopy) {
        return 1;
    }
    INT_PTR r = DialogBoxParamA(kModule, MAKEINTRESOURCEA(templ), page, FollowUpDlgProc, templ);
    p.followUpClosed = true;
    return r == IDCANCEL ? 1 : 0;
}

int AlignCartridges(HWND page) {
    if (!libLoaded()) return 1;
    DWORD r = sendPageFile(page, photoInstalled() ? "kt38algk.out" : "kt38algn.out");
    // An answer of 2 that remains after the retry box is cancelled returns 0 without the dialog.
    // Any other answer still opens the dialog.
    if (r == 2) return 0;
    DialogBoxParamA(kModule, MAKEINTRESOURCEA(221), page, AlignDlgProc, 0);
    return 1;
}

void OnCartridgeCommand(HWND page, int id) {
    Program& p = g();
    p.cartridgeFunctionUsed = true;
    if (id == ID_INSTALL) {
        p.cartridgeChangeRunning = true;
        if (p.setupMode) p.followUpClosed = false;
        int r = ChangeCartridges(page);
        p.cartridgeChangeRunning = false;
        // Result 1 (no follow-up, or the follow-up was cancelled) stops here, and in setup mode
        // ends the run. Result 0 continues straight into alignment.
        if (r == 1) {
            if (p.setupMode) endSetupRun();
            return;
        }
        id = ID_ALIGN;
    }
    // While cartridges are reported missing, every procedure stops at a message box, including the
    // alignment that follows an install.
    if (p.cartridgesMissing) {
        missingBox(page);
        return;
    }
    if (id == ID_ALIGN) {
        AlignCartridges(page);
        if (p.setupMode) endSetupRun();
    } else if (id == ID_CLEAN) {
        sendPageFile(page, photoInstalled() ? "kt38clnk.out" : "kt38cln.out");
    } else if (id == ID_TEST_PAGE) {
        sendPageFile(page, "kt38tstp.out");
    }
}

}  // namespace sw
