// The program's dialog templates (positions in dialog units).
#include "platform/framework/controls.h"
#include "platform/framework/dialog.h"
#include "statuswindow/resources.h"
#include "statuswindow/state.h"

namespace sw {

namespace {

using framework::DialogItem;
using framework::DialogTemplate;

// Every push button is a tab stop; callers pass BS_DEFPUSHBUTTON for the default button and keep
// the 60 by 14 unit size unless they give another.
DialogItem button(const char* text, int id, int x, int y, int cx = 60, int cy = 14, DWORD style = BS_PUSHBUTTON) {
    return {"Button", text, id, style | WS_TABSTOP, 0, x, y, cx, cy};
}
// Check boxes toggle themselves as auto check boxes and are fixed at 10 units high.
DialogItem check(const char* text, int id, int x, int y, int cx = 150) {
    return {"Button", text, id, BS_AUTOCHECKBOX | WS_TABSTOP, 0, x, y, cx, 10};
}
DialogItem text(const char* t, int id, int x, int y, int cx, int cy = 10) {
    return {"Static", t, id, SS_LEFT, 0, x, y, cx, cy};
}
// Same static as text() with a fixed 10-unit height, but created hidden.
DialogItem hiddenText(const char* t, int id, int x, int y, int cx) {
    DialogItem i{"Static", t, id, SS_LEFT, 0, x, y, cx, 10};
    i.hidden = true;
    return i;
}
DialogItem group(const char* t, int id, int x, int y, int cx, int cy) {
    return {"Button", t, id, BS_GROUPBOX, 0, x, y, cx, cy};
}
// An owner-drawn button with no caption, so its owner paints the picture into it.
DialogItem picture(int id, int x, int y, int cx, int cy) {
    return {"Button", "", id, BS_OWNERDRAW, 0, x, y, cx, cy};
}

// Property-page template: a child control dialog, with every page given the same 252 by 218 unit
// size.
DialogTemplate page(const char* caption, std::vector<DialogItem> items) {
    DialogTemplate t;
    t.style = WS_CHILD | DS_CONTROL;
    t.cx = 252;
    t.cy = 218;
    t.caption = caption;
    t.items = std::move(items);
    return t;
}

// Popup dialog with a caption, system menu and modal frame, sized by the caller.
DialogTemplate modal(const char* caption, int cx, int cy, std::vector<DialogItem> items) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = cx;
    t.cy = cy;
    t.caption = caption;
    t.items = std::move(items);
    return t;
}

}  // namespace

// Registers each template in kModule under the resource id its dialog procedure asks for. For
// example, 105 with list 1029 is the printer chooser that ChoosePrinterDlgProc drives.
void registerDialogs() {
    using framework::registerDialog;
    // Status lines, then the job progress box (its progress bar is created at run time inside
    // ID_JOB_PROGRESS), then label and value rows spaced 10 units apart from y 66.
    registerDialog(kModule, 2000, page("Status", {
        // Everything stays above picture 370, painted from (20, 190) pixels
        // (116 units down), and Cancel Print right of it.
        text("", ID_STATUS_TEXT, 10, 4, 232, 18),
        text("", ID_CHECK_TEXT, 10, 22, 232, 18),
        group("Job Progress", ID_JOB_PROGRESS, 10, 40, 232, 24),
        text("Job Name:", 1026, 10, 66, 50), text("", ID_JOB_NAME, 64, 66, 178),
        text("Page:", ID_PAGE_LABEL, 10, 76, 50), text("", ID_PAGE_VALUE, 64, 76, 80),
        text("Time:", 1023, 10, 86, 50), text("", ID_TIME, 64, 86, 80),
        text("Port:", 1025, 10, 96, 50), text("", ID_PORT, 64, 96, 178),
        text("", 1044, 10, 106, 232),
        button("&Cancel Print", ID_CANCEL_PRINT, 202, 196, 48),
    }));
    // The Low and Full labels come in two pairs, one per cartridge column (x 34/72 and x 150/188).
    // The five buttons sit in two columns 122 units apart.
    registerDialog(kModule, 2003, page("Cartridge", {
        text("", ID_CART_STATUS, 10, 120, 232),
        hiddenText("Low", 1039, 34, 40, 20), hiddenText("Full", 1040, 72, 40, 20),
        hiddenText("Low", 1041, 150, 40, 20), hiddenText("Full", 1042, 188, 40, 20),
        button("&Install/Change Cartridges...", ID_INSTALL, 10, 136, 110),
        button("&Align Cartridges...", ID_ALIGN, 132, 136, 110),
        button("Clean Print &Nozzles", ID_CLEAN, 10, 156, 110),
        button("Print &Test Page", ID_TEST_PAGE, 132, 156, 110),
        button("Order &Supplies", ID_ORDER, 10, 176, 110),
    }));
    // The check boxes step 14 units down from y 10, and 1027 is an empty text line below them.
    registerDialog(kModule, 2001, page("Options", {
        check("Run &Minimized", 1006, 10, 10),
        check("&Sound Effects", 1007, 10, 24),
        check("Always on &Top", 1008, 10, 38),
        check("&Close Status at End of Job", 1009, 10, 52),
        check("&Enable Bidirectional Support", 1010, 10, 66),
        check("Automatic &Help for printer problem", 1013, 10, 80),
        check("&Disable Printer Shortcut", 1046, 10, 94),
        text("", 1027, 10, 112, 232),
    }));
    registerDialog(kModule, 2002, page("About", {
        text("Control Program", 1001, 60, 20, 150), text("1.7.0", 1000, 60, 34, 150),
        {"Static", "#128", 1002, SS_ICON, 0, 20, 20, 20, 20},
    }));
    // The list scrolls both ways because its lines are "name,port,driver" strings whose scroll
    // width is set at run time.
    registerDialog(kModule, 105, modal("Supported Printers", 260, 120, {
        text("Choose printer to manage:", IDC_STATIC, 8, 6, 200),
        {"ListBox", "", 1029, LBS_NOTIFY | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP, 0, 8, 18, 244, 72},
        button("OK", IDOK, 136, 98, 54, 14, BS_DEFPUSHBUTTON), button("Cancel", IDCANCEL, 198, 98, 54),
    }));
    // Ids 1005 and 1006 here are separate from the same numbers in other templates, since each
    // dialog owns its items.
    registerDialog(kModule, 102, modal("Choose Cartridges", 280, 130, {
        text("Left cartridge:", IDC_STATIC, 8, 6, 120),
        {"ListBox", "", 1003, LBS_NOTIFY | WS_TABSTOP, 0, 8, 18, 128, 40},
        text("Right cartridge:", IDC_STATIC, 144, 6, 120),
        {"ListBox", "", 1004, LBS_NOTIFY | WS_TABSTOP, 0, 144, 18, 128, 40},
        check("Reset l&eft cartridge's ink level image to full", 1005, 8, 66, 264),
        check("Reset &right cartridge's ink level image to full", 1006, 8, 80, 264),
        button("OK", IDOK, 218, 108, 54, 14, BS_DEFPUSHBUTTON),
    }));
    registerDialog(kModule, 103, modal("Automatic Alignment ", 220, 80, {
        text("The cartridges will now be aligned.", IDC_STATIC, 8, 8, 204, 30),
        button("&Align", IDOK, 94, 58, 54, 14, BS_DEFPUSHBUTTON), button("&Skip", IDCANCEL, 158, 58, 54),
    }));
    registerDialog(kModule, 272, modal("Align Cartridge Reminder", 220, 80, {
        text("Align the new cartridges when the job has printed.", IDC_STATIC, 8, 8, 204, 30),
        button("OK", IDOK, 30, 58, 54, 14, BS_DEFPUSHBUTTON), button("Cancel", IDCANCEL, 94, 58, 54),
        button("&Help", 1050, 158, 58, 54),
    }));
    registerDialog(kModule, 270, modal("Torvane K3820", 240, 150, {
        picture(1012, 8, 8, 202, 100),
        button("&Continue", IDOK, 50, 128, 54, 14, BS_DEFPUSHBUTTON), button("C&ancel", IDCANCEL, 114, 128, 54),
        button("&Help", 1011, 178, 128, 54),
    }));
    // The Align dialog is built in a loop: the arrays are parallel, with entry i giving letter i's
    // edit, spinner, group box and example label ids.
    std::vector<DialogItem> align;
    const char* letters[6] = {"A", "B", "C", "D", "E", "F"};
    const int fields[6] = {1054, 1056, 1059, 1062, 1065, 1068};
    const int spinners[6] = {1053, 1057, 1060, 1063, 1066, 1069};
    const int groups[6] = {1030, 1031, 1032, 1033, 1036, 1037};
    const int examples[6] = {1058, 1061, 1055, 1052, 1064, 1067};
    // Each example button holds its whole 64 by 28 pixel picture.
    for (int i = 0; i < 6; ++i) {
        // Three columns 94 units apart and two rows 60 units apart; for example, i = 4 falls in
        // column 1, row 1, at (102, 68).
        int x = 8 + (i % 3) * 94, y = 8 + (i / 3) * 60;
        align.push_back(group(letters[i], groups[i], x, y, 90, 54));
        align.push_back(text("Example:", examples[i], x + 4, y + 10, 38));
        // The picture ids run 1011 to 1016, one per letter.
        align.push_back(picture(1011 + i, x + 44, y + 10, 43, 18));
        // ES_NUMBER lets the edit accept digits only.
        align.push_back({"Edit", "", fields[i], ES_NUMBER | WS_TABSTOP | WS_BORDER, 0, x + 4, y + 34, 30, 12});
        align.push_back({"msctls_updown32", "", spinners[i], 0, 0, x + 34, y + 34, 10, 12});
    }
    align.push_back(button("OK", IDOK, 168, 134, 54, 14, BS_DEFPUSHBUTTON));
    align.push_back(button("Cancel", IDCANCEL, 230, 134, 54));
    // At 294 units wide, the third column ends at 8 + 188 + 90 = 286, leaving an 8-unit margin.
    registerDialog(kModule, 221, modal("Align Cartridges", 294, 154, align));
    // Its three buttons use ids 1035..1037 rather than IDOK or IDCANCEL.
    registerDialog(kModule, 250, modal("Warning - Closing Control Program", 240, 100, {
        text("A print job is running. Closing the Control Program ends its status display.", IDC_STATIC, 8, 8, 224, 24),
        check("&Don't ask me this again", 1006, 8, 38), check("Always &run minimized", 1007, 8, 52),
        button("Close &Anyway", 1036, 8, 78), button("&Minimize", 1035, 88, 78), button("&Cancel", 1037, 168, 78),
    }));
    // The two 400 by 250 pictures are painted from (30, 100) and (200, 100)
    // pixels, to 600 by 350: each instruction above its picture, OK below both.
    registerDialog(kModule, 2004, modal("Move Duplex Output", 410, 236, {
        text("", 1033, 8, 6, 394, 20), text("", 2147, 8, 28, 193, 32), text("", 2148, 209, 28, 193, 32),
        button("OK", IDOK, 348, 218, 54, 14, BS_DEFPUSHBUTTON),
    }));
    // The drying picture is placed from 450 pixels across, 60 wide at
    // first: 360 units (540 pixels) leave a margin right of it.
    registerDialog(kModule, 2005, modal("Dry Time Delay", 360, 120, {
        text("Waiting for the ink to dry. Seconds left:", IDC_STATIC, 8, 8, 200), text("", 1038, 210, 8, 30),
        picture(1011, 300, 50, 40, 40),
        button("Continue", IDOK, 8, 100, 60, 14, BS_DEFPUSHBUTTON), button("Disable", IDCANCEL, 76, 100, 60),
    }));
}

}  // namespace sw
