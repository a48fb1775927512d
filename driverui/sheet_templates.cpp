// The dialog templates of the property sheets, registered as resources of
// the resource library "KT38STRN.DLL" (layout and wording are ours; the
// control ids are the sheets').
#include <mutex>

#include "driverui/library.h"
#include "driverui/sheet_ids.h"
#include "driverui/sheets_pictures.h"
#include "platform/framework/dialog.h"
#include "platform/framework/listview.h"

namespace {

using framework::DialogItem;
using framework::DialogTemplate;

// Every helper fills a DialogItem in one order: window class, text, control id, style, a zero
// field, then x, y, width and height in the template's units; text lines default to 10 units high
// and push buttons to 14.
DialogItem text(const char* t, int id, int x, int y, int cx, int cy = 10) {
    return {"Static", t, id, SS_LEFT, 0, x, y, cx, cy};
}
DialogItem button(const char* t, int id, int x, int y, int cx, int cy = 14) {
    return {"Button", t, id, BS_PUSHBUTTON | WS_TABSTOP, 0, x, y, cx, cy};
}
DialogItem check(const char* t, int id, int x, int y, int cx) {
    return {"Button", t, id, BS_AUTOCHECKBOX | WS_TABSTOP, 0, x, y, cx, 10};
}
// The first radio of a row adds WS_GROUP and a tab stop, so an auto radio button clears only the
// others of its own row: choosing Photo clears Vivid and Automatic but leaves the Color and
// Halftoning rows as they are.
DialogItem radio(const char* t, int id, int x, int y, int cx, bool first = false) {
    return {"Button", t, id, BS_AUTORADIOBUTTON | (first ? WS_GROUP | WS_TABSTOP : 0u), 0, x, y, cx, 10};
}
// A titled frame around a row of choices (its id is no control's).
DialogItem group(const char* t, int x, int y, int cx, int cy) {
    return {"Button", t, -1, BS_GROUPBOX, 0, x, y, cx, cy};
}
// The height of 100 covers the dropped list too, as a drop-down-list combo box's template height
// does; the closed box keeps its own height.
DialogItem combo(int id, int x, int y, int cx) {
    return {"ComboBox", "", id, CBS_DROPDOWNLIST | WS_TABSTOP, 0, x, y, cx, 100};
}
// A slider whose ticks follow its frequency, or (autoTicks false) only the ones set.
DialogItem slider(int id, int x, int y, int cx, bool autoTicks = true) {
    // The quality slider passes false and gets its inner ticks at 2 and 3 from the paper page's
    // set-up; the brightness and contrast sliders keep auto ticks at the frequency of 10 the
    // colour page sets.
    return {"msctls_trackbar32", "", id, (autoTicks ? TBS_AUTOTICKS : 0u) | WS_TABSTOP, 0, x, y, cx, 16};
}
// Summary lists are report views at a fixed left edge and width; with the defaults a list ends at
// 150 + 80 = 230, above fields placed at 234.
DialogItem summary(int id, int y = 150, int cy = 80) {
    return {"SysListView32", "", id, LVS_REPORT | LVS_NOSORTHEADER | LVS_SINGLESEL, 0, 8, y, 260, cy};
}
// Pages are child dialogs with DS_CONTROL, so the property sheet hosts them in its own frame and
// takes their controls into its tab order; every page is 276 units wide and only the height
// varies.
DialogTemplate page(const char* caption, int cy = 260) {
    DialogTemplate t;
    t.style = WS_CHILD | DS_CONTROL;
    t.cx = 276;
    t.cy = cy;
    t.caption = caption;
    return t;
}
// The description text and the picture field (56 x 20 units; a bitmap shown
// in it gives it the bitmap's size).
void addFields(DialogTemplate& t, int y = 234) {
    // Both fields are 20 units high, so a page must be at least y + 20 tall: the paper page puts
    // them at 258 on its 282-unit height, the other pages at 234 on 260.
    t.items.push_back(text("", IDC_DESCRIPTION, 8, y, 200, 20));
    t.items.push_back({"Static", "", IDC_PICTURE, SS_BITMAP, 0, 212, y, 56, 20});
}

void registerAll(HMODULE m) {
    // The pictures' bitmaps go into the same module before any template is registered.
    registerSheetBitmaps(m);
    // The controls keep above the page's own picture, painted at (55, 153)
    // pixels, 280 x 160 (units 37 to 223 across, 94 to 193 down); the
    // summary and the fields lie below it.
    DialogTemplate paper = page("Paper/Quality", 282);
    // The copies edit is paired with the up-down that follows it (UDS_SETBUDDYINT), and the
    // summary at 196 ends at 256, just above the fields moved down to 258.
    paper.items = {
        text("Paper &size:", -1, 8, 8, 60),
        combo(IDC_PAPER, 70, 6, 150),
        text("&Media:", -1, 8, 24, 60),
        combo(IDC_MEDIA, 70, 22, 150),
        text("&Copies:", -1, 8, 40, 60),
        {"Edit", "1", IDC_COPIES, ES_NUMBER | WS_TABSTOP, 0, 70, 38, 30, 12},
        {"msctls_updown32", "", IDC_COPIES_SPIN, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 100, 38, 10, 12},
        check("C&ollate", IDC_COLLATE, 120, 40, 60),
        check("&Reverse order", IDC_REVERSE, 185, 40, 80),
        radio("&Portrait", IDC_PORTRAIT, 8, 56, 60, true),
        radio("&Landscape", IDC_LANDSCAPE, 70, 56, 60),
        button("C&ustom Size...", IDC_CUSTOM, 150, 53, 80),
        text("&Quality:", -1, 8, 74, 60),
        slider(IDC_QUALITY, 70, 72, 120, false),
        {"Static", "", IDC_QUALITY_PICTURE, SS_BITMAP, 0, 200, 70, 40, 20},
        summary(IDC_SUMMARY_PAPER, 196, 60),
    };
    addFields(paper, 258);
    framework::registerDialog(m, IDD_PAGE_PAPER, paper);

    // The three rows of choices titled as the summary names them.
    DialogTemplate colour = page("Color");
    // The matching row lists ids 2, 1 and 0 from left to right, and the colour page maps each id
    // to the same colour matching number; the value texts "0" are replaced when the page loads.
    colour.items = {
        group("Color", 4, 2, 268, 24),
        radio("&Color", IDC_COLOUR, 12, 12, 60, true),
        radio("&Monochrome", IDC_MONO, 84, 12, 70),
        group("Color Matching", 4, 28, 268, 24),
        radio("&Vivid", IDC_MATCH_2, 12, 38, 60, true),
        radio("&Photo", IDC_MATCH_1, 84, 38, 60),
        radio("&Automatic", IDC_MATCH_0, 154, 38, 60),
        group("Halftoning", 4, 54, 268, 24),
        radio("A&utomatic", IDC_HT_AUTO, 12, 64, 66, true),
        radio("Pa&ttern", IDC_HT_MATRIX, 84, 64, 60),
        radio("&Error Diffusion", IDC_HT_DIFFUSION, 154, 64, 90),
        text("&Brightness:", -1, 8, 88, 50),
        slider(IDC_BRIGHTNESS, 60, 86, 150),
        text("0", IDC_BRIGHTNESS_VALUE, 215, 88, 30),
        text("C&ontrast:", -1, 8, 108, 50),
        slider(IDC_CONTRAST, 60, 106, 150),
        text("0", IDC_CONTRAST_VALUE, 215, 108, 30),
        summary(IDC_SUMMARY_COLOR),
    };
    addFields(colour);
    framework::registerDialog(m, IDD_PAGE_COLOR, colour);

    DialogTemplate options = page("Options");
    // The two texts beside the Web button are empty in the template and appear in the options
    // page's help table.
    options.items = {
        check("&Page settings per page", IDC_PAGE_PARAM, 8, 8, 120),
        radio("&Simplex", IDC_SIMPLEX, 8, 26, 60, true),
        radio("&Long edge", IDC_DUPLEX_LONG, 80, 26, 60),
        radio("S&hort edge", IDC_DUPLEX_SHORT, 150, 26, 60),
        check("&Instruction sheet", IDC_DUPLEX_SHEET, 8, 44, 100),
        button("&Envelope...", IDC_ENVELOPE, 8, 62, 70),
        button("&Cartridges...", IDC_STATUS_PROGRAM, 84, 62, 70),
        button("&Defaults", IDC_DEFAULTS, 160, 62, 60),
        button("&Web...", IDC_WEB, 8, 82, 70),
        text("", IDC_HELP_1085, 84, 84, 80),
        text("", IDC_HELP_1090, 170, 84, 80),
        summary(IDC_SUMMARY_OPTIONS),
    };
    addFields(options);
    framework::registerDialog(m, IDD_PAGE_OPTIONS, options);

    // The custom size dialog is a modal popup with its own caption, shown with DialogBoxParam
    // rather than inside the sheet, so it carries its own OK and Cancel.
    DialogTemplate custom;
    custom.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    custom.cx = 200;
    custom.cy = 100;
    custom.caption = "Custom Paper Size";
    custom.items = {
        radio("&Inch (1/100)", IDC_UNIT_INCH, 8, 8, 80, true),
        radio("&Millimetre", IDC_UNIT_MM, 100, 8, 80),
        text("&Width", IDC_WIDTH_LABEL, 8, 28, 40),
        {"Edit", "", IDC_WIDTH, ES_NUMBER | WS_TABSTOP, 0, 50, 26, 40, 12},
        {"msctls_updown32", "", IDC_WIDTH_SPIN, UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 90, 26, 10, 12},
        text("&Height", IDC_HEIGHT_LABEL, 8, 46, 40),
        {"Edit", "", IDC_HEIGHT, ES_NUMBER | WS_TABSTOP, 0, 50, 44, 40, 12},
        {"msctls_updown32", "", IDC_HEIGHT_SPIN, UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 90, 44, 10, 12},
        {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 90, 78, 50, 14},
        {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 144, 78, 50, 14},
    };
    framework::registerDialog(m, IDD_CUSTOM_SIZE, custom);

    DialogTemplate web;
    web.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    web.cx = 160;
    web.cy = 80;
    web.caption = "Torvane on the Web";
    // The large button is owner-drawn; the web dialog's procedure paints it on WM_DRAWITEM.
    web.items = {
        {"Button", "", IDC_WEB_BUTTON, BS_OWNERDRAW | WS_TABSTOP, 0, 8, 8, 144, 40},
        {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 55, 58, 50, 14},
    };
    framework::registerDialog(m, IDD_WEB, web);

    DialogTemplate envelope;
    envelope.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    envelope.cx = 180;
    envelope.cy = 80;
    envelope.caption = "Envelope";
    envelope.items = {
        text("Load the envelope with its flap to the left.", -1, 8, 8, 164, 30),
        {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 65, 58, 50, 14},
    };
    framework::registerDialog(m, IDD_ENVELOPE, envelope);

    DialogTemplate printer = page("Printer");
    printer.items = {text("Torvane K3820", -1, 8, 8, 200)};
    framework::registerDialog(m, IDD_PAGE_PRINTER, printer);
}

}  // namespace

// Registration runs once per resource-library handle: a later call with the same handle returns at
// once, a null handle registers nothing, and a different handle is registered anew. The mutex
// keeps two threads opening sheets from registering at the same time.
void registerSheetTemplates() {
    static std::mutex lock;
    static HMODULE done = 0;
    std::lock_guard<std::mutex> hold(lock);
    HMODULE m = resourceLibrary();
    if (!m || m == done) return;
    registerAll(m);
    done = m;
}
