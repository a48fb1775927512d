// The document property sheet: three pages (paper and quality, colour,
// options) that edit the sheet's working settings record, and the sheet
// procedure the common property-sheet UI calls.
#include <cstring>
#include <iterator>

#include "driverui/devmode_rules.h"
#include "driverui/exports.h"
#include "driverui/library.h"
#include "driverui/paper.h"
#include "driverui/printer_devmode.h"
#include "driverui/printer_info.h"
#include "driverui/resources.h"
#include "driverui/sheet_ids.h"
#include "driverui/sheet_rules.h"
#include "driverui/sheets.h"
#include "driverui/sheets_common.h"
#include "driverui/sheets_pictures.h"
#include "platform/base/debug.h"
#include "platform/base/handles.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/files/fileapi.h"
#include "platform/framework/compstui.h"
#include "platform/framework/listview.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/propsheet.h"
#include "platform/ipc/process.h"
#include "platform/registry/regtypes.h"

namespace {

constexpr DWORD kCreateNewProcessGroup = 0x200;

// Control changes made while a page loads its controls are not the user's.
bool g_loading = false;

// Sets the flag for its scope; the destructor clears it on every way out of the scope.
struct Loading {
    Loading() { g_loading = true; }
    ~Loading() { g_loading = false; }
};

HWND item(HWND page, int id) { return GetDlgItem(page, id); }
void enable(HWND page, int id, bool on) { EnableWindow(item(page, id), on ? TRUE : FALSE); }
bool checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
void setCheck(HWND page, int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Setting a control during a load sends the same notifications a user's change does; skipping the
// notice keeps Apply from lighting up just because a page was shown.
void changed(HWND page) {
    if (g_loading) return;
    pageChanged(page);
}

void refreshSummary(HWND page, int listId, const SheetState* s) { fillSummary(item(page, listId), s->working); }

// CreateProcessA takes the command line as a writable buffer, hence the copy. Both handles are
// closed at once, so the caller neither waits nor learns the exit code: true means only that the
// process started.
bool startCommand(const std::string& commandLine, WORD show, DWORD flags, const char* directory) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = show;
    PROCESS_INFORMATION pi{};
    std::string cmd = commandLine;
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, flags, nullptr, directory, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

std::string driverFile(const char* name) { return machine::driverDirectory() + "\\2\\" + name; }

// Opening the file for reading checks that it exists and can be read; the handle is closed at
// once.
bool fileOpens(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// ---- first page: paper and quality ---------------------------------------

// The quality picture follows the slider: positions 1 to 4 show bitmaps
// 105, 103, 104 and 105.
void showQualityPicture(HWND page) {
    constexpr UINT pictures[4] = {105, 103, 104, 105};
    LRESULT position = SendDlgItemMessageA(page, IDC_QUALITY, TBM_GETPOS, 0, 0);
    showPicture(item(page, IDC_QUALITY_PICTURE), position >= 1 && position <= 4 ? pictures[position - 1] : 0);
}

// Runs on load and after each paper choice; the record's copies, collation and order values are
// kept while the controls are disabled.
void paperBanner(HWND page, const SheetState* s) {
    bool banner = bannerPaper(s->working.dm.dmPaperSize);
    for (int id : {IDC_COPIES, IDC_COPIES_SPIN, IDC_COLLATE, IDC_REVERSE}) enable(page, id, !banner);
}

void loadPaper(HWND page, SheetState* s) {
    Loading loading;
    const DriverDevmode& d = s->working;
    // The combo's rows follow the paper table's order (see initPaper), so the table index is the
    // row.
    SendDlgItemMessageA(page, IDC_PAPER, CB_SETCURSEL, WPARAM(GetPaperIndex(d.dm.dmPaperSize)), 0);
    DWORD media = d.dm.dmMediaType >= 1 && d.dm.dmMediaType <= 6 ? d.dm.dmMediaType : 1;
    SendDlgItemMessageA(page, IDC_MEDIA, CB_SETCURSEL, WPARAM(media - 1), 0);
    // Copies are clamped to the up-down's range 1 to 99 for display only: 0 shows 1 and 150 shows
    // 99, and the record is left as it is.
    int copies = d.dm.dmCopies < 1 ? 1 : d.dm.dmCopies > 99 ? 99 : d.dm.dmCopies;
    SendDlgItemMessageA(page, IDC_COPIES_SPIN, UDM_SETPOS32, 0, copies);
    SetDlgItemInt(page, IDC_COPIES, UINT(copies), FALSE);
    setCheck(page, IDC_COLLATE, d.dm.dmCollate == 1);
    setCheck(page, IDC_REVERSE, d.dmReverseOrder != 0);
    CheckRadioButton(page, IDC_PORTRAIT, IDC_LANDSCAPE, d.dm.dmOrientation == 2 ? IDC_LANDSCAPE : IDC_PORTRAIT);
    // Print mode 3 has no position: the slider stays where it is.
    int position = qualityPositionOf(&d);
    if (position) SendDlgItemMessageA(page, IDC_QUALITY, TBM_SETPOS, TRUE, position);
    showQualityPicture(page);
    paperBanner(page, s);
    refreshSummary(page, IDC_SUMMARY_PAPER, s);
}

void initPaper(HWND page, SheetState* s) {
    Loading loading;
    // Rows are added in table order and the combo has no sort style, so row n is PaperFormats[n],
    // which paperCommand relies on; media row n is likewise media type n + 1.
    for (int row = 0; row < kPaperCount; ++row) {
        std::string name = resourceText(PaperFormats[row].nameId);
        SendDlgItemMessageA(page, IDC_PAPER, CB_ADDSTRING, 0, LPARAM(name.c_str()));
    }
    for (UINT id : kMediaNameIds) {
        std::string name = resourceText(id);
        SendDlgItemMessageA(page, IDC_MEDIA, CB_ADDSTRING, 0, LPARAM(name.c_str()));
    }
    SendDlgItemMessageA(page, IDC_COPIES_SPIN, UDM_SETBUDDY, WPARAM(item(page, IDC_COPIES)), 0);
    SendDlgItemMessageA(page, IDC_COPIES_SPIN, UDM_SETRANGE32, 1, 99);
    // The slider runs from 1 to 4, one step per arrow or page key; the template leaves auto ticks
    // off, so only 2 and 3 get inner ticks.
    SendDlgItemMessageA(page, IDC_QUALITY, TBM_SETRANGEMIN, FALSE, 1);
    SendDlgItemMessageA(page, IDC_QUALITY, TBM_SETRANGEMAX, FALSE, 4);
    SendDlgItemMessageA(page, IDC_QUALITY, TBM_SETLINESIZE, 0, 1);
    SendDlgItemMessageA(page, IDC_QUALITY, TBM_SETPAGESIZE, 0, 1);
    SendDlgItemMessageA(page, IDC_QUALITY, TBM_SETTIC, 0, 2);
    SendDlgItemMessageA(page, IDC_QUALITY, TBM_SETTIC, 0, 3);
    // The summary rows must exist before loadPaper fills them.
    initSummary(item(page, IDC_SUMMARY_PAPER));
    loadPaper(page, s);
}

// The copies edit takes one or two digits not starting with 0; anything
// else is replaced by "1". The value is the up-down's.
void copiesTyped(HWND page, SheetState* s) {
    char text[16] = {};
    GetDlgItemTextA(page, IDC_COPIES, text, sizeof text);
    size_t n = strnlen(text, sizeof text);
    // "7" and "42" pass; "05", "100" and an empty field fail and become "1".
    bool valid = (n == 1 || n == 2) && text[0] >= '1' && text[0] <= '9' && (n == 1 || (text[1] >= '0' && text[1] <= '9'));
    if (!valid) {
        SetDlgItemTextA(page, IDC_COPIES, "1");
        return;  // the replacement comes back as its own change
    }
    s->working.dm.dmCopies = SHORT(SendDlgItemMessageA(page, IDC_COPIES_SPIN, UDM_GETPOS32, 0, 0));
    refreshSummary(page, IDC_SUMMARY_PAPER, s);
    changed(page);
}

INT_PTR paperCommand(HWND page, SheetState* s, int id, WORD code) {
    DriverDevmode& d = s->working;
    switch (id) {
    case IDC_PAPER:
        if (code != CBN_SELCHANGE) return FALSE;
        {
            LRESULT row = SendDlgItemMessageA(page, IDC_PAPER, CB_GETCURSEL, 0, 0);
            // A row outside the table, such as -1 for no selection, changes nothing.
            if (row < 0 || row >= kPaperCount) return TRUE;
            d.dm.dmPaperSize = SHORT(PaperFormats[row].paperId);
            paperBanner(page, s);
        }
        break;
    case IDC_MEDIA:
        if (code != CBN_SELCHANGE) return FALSE;
        {
            LRESULT p = SendDlgItemMessageA(page, IDC_MEDIA, CB_GETCURSEL, 0, 0);
            // Media rows 0 to 5 map to media types 1 to 6.
            if (p < 0 || p > 5) return TRUE;
            d.dm.dmMediaType = DWORD(p + 1);
        }
        break;
    case IDC_COPIES:
        // Copies are taken on every EN_CHANGE, typed or set by the up-down; changes made during a
        // load are skipped, and other edit notices are answered as handled.
        if (code == EN_CHANGE && !g_loading) copiesTyped(page, s);
        return TRUE;
    case IDC_COLLATE:
        if (code != BN_CLICKED) return FALSE;
        d.dm.dmCollate = checked(page, IDC_COLLATE) ? 1 : 0;
        break;
    case IDC_REVERSE:
        if (code != BN_CLICKED) return FALSE;
        d.dmReverseOrder = checked(page, IDC_REVERSE) ? 1 : 0;
        break;
    case IDC_PORTRAIT:
    case IDC_LANDSCAPE:
        if (code != BN_CLICKED) return FALSE;
        d.dm.dmOrientation = id == IDC_LANDSCAPE ? 2 : 1;
        break;
    case IDC_CUSTOM:
        if (code != BN_CLICKED) return FALSE;
        // A cancelled custom size leaves the record and the page unchanged, with no change notice.
        if (runCustomSizeDialog(page, &d) != IDOK) return TRUE;
        break;
    default: return FALSE;
    }
    // Every handled change ends here: the summary is refreshed from the record, then the sheet is
    // told.
    refreshSummary(page, IDC_SUMMARY_PAPER, s);
    changed(page);
    return TRUE;
}

// ---- second page: colour -------------------------------------------------

void colourControls(HWND page, const SheetState* s) {
    // Colour matching applies only in colour: monochrome (dmColor 1) disables its three radios,
    // while the record's matching value is kept.
    bool colour = s->working.dm.dmColor != 1;
    for (int id : {IDC_MATCH_2, IDC_MATCH_1, IDC_MATCH_0}) enable(page, id, colour);
}

void loadColour(HWND page, SheetState* s) {
    Loading loading;
    const DriverDevmode& d = s->working;
    CheckRadioButton(page, IDC_COLOUR, IDC_MONO, d.dm.dmColor == 1 ? IDC_MONO : IDC_COLOUR);
    int match = d.dmColorMatching == 2 ? IDC_MATCH_2 : d.dmColorMatching == 1 ? IDC_MATCH_1 : IDC_MATCH_0;
    CheckRadioButton(page, IDC_MATCH_2, IDC_MATCH_0, match);
    // Any halftone value other than 3 or 4 shows Automatic; the three radios are set one by one,
    // so exactly one of them ends up checked.
    int ht = d.dmHalftoneMode == 3 ? IDC_HT_MATRIX : d.dmHalftoneMode == 4 ? IDC_HT_DIFFUSION : IDC_HT_AUTO;
    setCheck(page, IDC_HT_AUTO, ht == IDC_HT_AUTO);
    setCheck(page, IDC_HT_MATRIX, ht == IDC_HT_MATRIX);
    setCheck(page, IDC_HT_DIFFUSION, ht == IDC_HT_DIFFUSION);
    SendDlgItemMessageA(page, IDC_BRIGHTNESS, TBM_SETPOS, TRUE, d.dmBrightness);
    // The value is written signed, so a brightness of -20 shows "-20".
    SetDlgItemInt(page, IDC_BRIGHTNESS_VALUE, UINT(int(d.dmBrightness)), TRUE);
    SendDlgItemMessageA(page, IDC_CONTRAST, TBM_SETPOS, TRUE, d.dmContrast);
    SetDlgItemInt(page, IDC_CONTRAST_VALUE, UINT(int(d.dmContrast)), TRUE);
    colourControls(page, s);
    refreshSummary(page, IDC_SUMMARY_COLOR, s);
}

void initColour(HWND page, SheetState* s) {
    for (int id : {IDC_BRIGHTNESS, IDC_CONTRAST}) {
        // The range is -50 to 50, arrow and page keys both step 10, and a tick every 10 gives
        // eleven ticks.
        SendDlgItemMessageA(page, id, TBM_SETRANGEMIN, FALSE, -50);
        SendDlgItemMessageA(page, id, TBM_SETRANGEMAX, FALSE, 50);
        SendDlgItemMessageA(page, id, TBM_SETLINESIZE, 0, 10);
        SendDlgItemMessageA(page, id, TBM_SETPAGESIZE, 0, 10);
        SendDlgItemMessageA(page, id, TBM_SETTICFREQ, 10, 0);
    }
    initSummary(item(page, IDC_SUMMARY_COLOR));
    loadColour(page, s);
}

INT_PTR colourCommand(HWND page, SheetState* s, int id, WORD code) {
    if (code != BN_CLICKED) return FALSE;
    DriverDevmode& d = s->working;
    switch (id) {
    case IDC_COLOUR: d.dm.dmColor = 2; break;
    case IDC_MONO: d.dm.dmColor = 1; break;
    case IDC_MATCH_2: d.dmColorMatching = 2; break;
    case IDC_MATCH_1: d.dmColorMatching = 1; break;
    case IDC_MATCH_0: d.dmColorMatching = 0; break;
    // Automatic is stored as 1; loadColour and the summary show every value except 3 and 4 as
    // Automatic, so 1 reads back the same way.
    case IDC_HT_AUTO: d.dmHalftoneMode = 1; break;
    case IDC_HT_MATRIX: d.dmHalftoneMode = 3; break;
    case IDC_HT_DIFFUSION: d.dmHalftoneMode = 4; break;
    default: return FALSE;
    }
    if (id == IDC_HT_AUTO || id == IDC_HT_MATRIX || id == IDC_HT_DIFFUSION) {
        // The halftone radios are checked explicitly so that exactly one of the three shows
        // checked after a click.
        setCheck(page, IDC_HT_AUTO, id == IDC_HT_AUTO);
        setCheck(page, IDC_HT_MATRIX, id == IDC_HT_MATRIX);
        setCheck(page, IDC_HT_DIFFUSION, id == IDC_HT_DIFFUSION);
    }
    // Run after every click, so choosing colour or monochrome enables or disables the matching row
    // at once.
    colourControls(page, s);
    refreshSummary(page, IDC_SUMMARY_COLOR, s);
    changed(page);
    return TRUE;
}

void colourSlider(HWND page, SheetState* s, HWND slider) {
    int v = int(SendMessageA(slider, TBM_GETPOS, 0, 0));
    // Clamped to the slider's range before being stored in a CHAR, which holds -50 to 50.
    v = v < -50 ? -50 : v > 50 ? 50 : v;
    if (slider == item(page, IDC_BRIGHTNESS)) {
        s->working.dmBrightness = CHAR(v);
        SetDlgItemInt(page, IDC_BRIGHTNESS_VALUE, UINT(v), TRUE);
    } else if (slider == item(page, IDC_CONTRAST)) {
        s->working.dmContrast = CHAR(v);
        SetDlgItemInt(page, IDC_CONTRAST_VALUE, UINT(v), TRUE);
    } else {
        // Scroll messages from any other control change nothing and send no notice.
        return;
    }
    refreshSummary(page, IDC_SUMMARY_COLOR, s);
    changed(page);
}

// ---- third page: options -------------------------------------------------

void loadOptions(HWND page, SheetState* s) {
    Loading loading;
    const DriverDevmode& d = s->working;
    // Banner paper disables the three duplex radios but keeps the stored duplex value checked.
    setCheck(page, IDC_PAGE_PARAM, d.dmPageParam != 0);
    int duplex = d.dm.dmDuplex == 2 ? IDC_DUPLEX_LONG : d.dm.dmDuplex == 3 ? IDC_DUPLEX_SHORT : IDC_SIMPLEX;
    setCheck(page, IDC_SIMPLEX, duplex == IDC_SIMPLEX);
    setCheck(page, IDC_DUPLEX_LONG, duplex == IDC_DUPLEX_LONG);
    setCheck(page, IDC_DUPLEX_SHORT, duplex == IDC_DUPLEX_SHORT);
    setCheck(page, IDC_DUPLEX_SHEET, d.dmDuplexSheet != 0);
    bool banner = bannerPaper(d.dm.dmPaperSize);
    for (int id : {IDC_SIMPLEX, IDC_DUPLEX_LONG, IDC_DUPLEX_SHORT}) enable(page, id, !banner);
    // The envelope instructions are for the envelope rows of the paper table.
    enable(page, IDC_ENVELOPE, PaperFormats[GetPaperIndex(d.dm.dmPaperSize)].envelope != 0);
    // The status program's button is enabled only when that program's file opens in the driver
    // folder.
    enable(page, IDC_STATUS_PROGRAM, fileOpens(driverFile("KT38SW32.EXE")));
    refreshSummary(page, IDC_SUMMARY_OPTIONS, s);
}

// Serves the envelope dialog directly and the web dialog as its fallback: OK or Cancel ends the
// dialog with that id.
INT_PTR closeOnOk(HWND dialog, UINT message, WPARAM w, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(w));
        return TRUE;
    }
    return FALSE;
}

INT_PTR webDialog(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DRAWITEM && w == WPARAM(IDC_WEB_BUTTON)) {
        drawWebButton(reinterpret_cast<const DRAWITEMSTRUCT*>(l));
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(w) == IDC_WEB_BUTTON && HIWORD(w) == BN_CLICKED) {
        std::string folder = machine::driverDirectory() + "\\2";
        // The path is quoted (the driver folder may hold spaces); start takes
        // a first quoted argument as the window's title, so an empty one leads.
        startCommand("cmd /c start \"\" \"" + folder + "\\TVNWWW.HTM\"", SW_HIDE, kCreateNewProcessGroup,
                     folder.c_str());
        return TRUE;
    }
    return closeOnOk(dialog, message, w, l);
}

INT_PTR optionsCommand(HWND page, SheetState* s, int id, WORD code) {
    // Only clicks count. The envelope, status program and web buttons only open something and
    // return without a change notice, since the record is untouched.
    if (code != BN_CLICKED) return FALSE;
    DriverDevmode& d = s->working;
    switch (id) {
    case IDC_PAGE_PARAM: d.dmPageParam = checked(page, IDC_PAGE_PARAM) ? 1 : 0; break;
    case IDC_SIMPLEX:
    case IDC_DUPLEX_LONG:
    case IDC_DUPLEX_SHORT:
        // Duplex 1 is one-sided, 2 long edge and 3 short edge, matching loadOptions and the
        // summary.
        d.dm.dmDuplex = id == IDC_SIMPLEX ? 1 : id == IDC_DUPLEX_LONG ? 2 : 3;
        setCheck(page, IDC_SIMPLEX, id == IDC_SIMPLEX);
        setCheck(page, IDC_DUPLEX_LONG, id == IDC_DUPLEX_LONG);
        setCheck(page, IDC_DUPLEX_SHORT, id == IDC_DUPLEX_SHORT);
        break;
    case IDC_DUPLEX_SHEET: d.dmDuplexSheet = checked(page, IDC_DUPLEX_SHEET) ? 1 : 0; break;
    case IDC_ENVELOPE:
        DialogBoxParamA(resourceLibrary(), MAKEINTRESOURCEA(IDD_ENVELOPE), page, closeOnOk, 0);
        return TRUE;
    case IDC_STATUS_PROGRAM:
        // The program's path is quoted, so the folder names no other program.
        startCommand(std::string(1, '"').append(driverFile("KT38SW32.EXE")).append("\" CART"), SW_SHOWNORMAL, 0,
                     nullptr);
        return TRUE;
    case IDC_WEB:
        DialogBoxParamA(resourceLibrary(), MAKEINTRESOURCEA(IDD_WEB), page, webDialog, 0);
        return TRUE;
    case IDC_DEFAULTS: {
        std::string question = resourceText(IDS_RESTORE_QUESTION), caption = resourceText(IDS_RESTORE_CAPTION);
        if (MessageBoxA(page, question.c_str(), caption.c_str(), MB_OKCANCEL) != IDOK) return TRUE;
        restoreSheetDefaults(&d);
        loadOptions(page, s);
        // The envelope button is disabled after the reload, whatever loadOptions decided for the
        // restored paper.
        enable(page, IDC_ENVELOPE, false);
        // The other two pages still show the old values; these flags make them reload every
        // control when next shown.
        s->reloadPaper = TRUE;
        s->reloadColor = TRUE;
        break;
    }
    default: return FALSE;
    }
    refreshSummary(page, IDC_SUMMARY_OPTIONS, s);
    changed(page);
    return TRUE;
}

// ---- the pages' procedure ------------------------------------------------

enum class Page { Paper, Colour, Options };

// Help popup, description and bitmap of each control.
constexpr ControlHelp kPaperHelp[] = {
    {IDC_PAPER, 23, 1156, 161},     {IDC_MEDIA, 28, 1162, 155},     {IDC_COPIES, 20, 1161, 140},
    {IDC_COPIES_SPIN, 20, 1161, 140}, {IDC_COLLATE, 18, 1160, 137}, {IDC_REVERSE, 36, 1165, 152},
    {IDC_PORTRAIT, 35, 1164, 121},  {IDC_LANDSCAPE, 34, 1163, 122}, {IDC_QUALITY, 25, 1159, 123},
    {IDC_QUALITY_PICTURE, 25, 1159, 123}, {IDC_CUSTOM, 13, 1157, 141}, {IDC_SUMMARY_PAPER, 0, 1185, 133},
};
// Each row holds a control id, its help popup topic (0 for none), its description string and its
// bitmap; paired controls such as a slider and its value text share one entry's values.
constexpr ControlHelp kColourHelp[] = {
    {IDC_COLOUR, 19, 1135, 138},   {IDC_MONO, 3, 1140, 135},          {IDC_MATCH_2, 32, 1142, 153},
    {IDC_MATCH_1, 31, 1143, 150},  {IDC_MATCH_0, 2, 1141, 133},       {IDC_HT_AUTO, 22, 1144, 133},
    {IDC_HT_MATRIX, 30, 1145, 149}, {IDC_HT_DIFFUSION, 1, 1146, 142}, {IDC_BRIGHTNESS, 11, 1136, 136},
    {IDC_BRIGHTNESS_VALUE, 11, 1136, 136}, {IDC_CONTRAST, 12, 1137, 139}, {IDC_CONTRAST_VALUE, 12, 1137, 139},
    {IDC_SUMMARY_COLOR, 0, 1185, 133},
};
constexpr ControlHelp kOptionsHelp[] = {
    {IDC_PAGE_PARAM, 9, 1138, 146},  {IDC_SIMPLEX, 33, 1151, 161},     {IDC_DUPLEX_LONG, 10, 1152, 159},
    {IDC_DUPLEX_SHORT, 8, 1154, 160}, {IDC_DUPLEX_SHEET, 21, 1155, 156}, {IDC_ENVELOPE, 15, 1148, 147},
    {IDC_STATUS_PROGRAM, 14, 1147, 148}, {IDC_DEFAULTS, 17, 1149, 143}, {IDC_WEB, 16, 1150, 164},
    {IDC_HELP_1085, 26, 1139, 151},  {IDC_HELP_1090, 0, 1138, 117},     {IDC_SUMMARY_OPTIONS, 0, 1185, 133},
};

// An unknown page gets an empty table, so no help is installed or found for it.
PageHelp helpOf(Page which) {
    switch (which) {
    case Page::Paper: return {kPaperHelp, std::size(kPaperHelp)};
    case Page::Colour: return {kColourHelp, std::size(kColourHelp)};
    case Page::Options: return {kOptionsHelp, std::size(kOptionsHelp)};
    }
    return {nullptr, 0};
}

INT_PTR pageProc(Page which, HWND page, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_INITDIALOG) {
        attachPageState(page, l);
        // Without a valid state the page stays unloaded, and each later message falls to the
        // default handling.
        SheetState* s = pageState(page);
        if (!s) return TRUE;
        if (which == Page::Paper) initPaper(page, s);
        if (which == Page::Colour) initColour(page, s);
        if (which == Page::Options) {
            initSummary(item(page, IDC_SUMMARY_OPTIONS));
            loadOptions(page, s);
        }
        // Help is installed after the controls are loaded, and each control of the table is
        // subclassed once.
        installControlHelp(page, helpOf(which));
        return TRUE;
    }
    SheetState* s = pageState(page);
    if (!s) return FALSE;
    switch (message) {
    case WM_KT38_POINTER_OVER: showDescription(page, int(w), helpOf(which)); return TRUE;
    case WM_CONTEXTMENU: return contextHelp(page, HWND(w), helpOf(which)) ? TRUE : FALSE;
    case WM_HELP:
        if (!controlHelp(page, reinterpret_cast<const HELPINFO*>(l), helpOf(which))) return FALSE;
        // TRUE in DWLP_MSGRESULT reports that the help was shown.
        return answer(page, TRUE);
    case WM_PAINT:
        if (which != Page::Paper) return FALSE;
        // Only the paper page paints a picture of its own.
        paintPaperPage(page);
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(w);
        WORD code = HIWORD(w);
        if (which == Page::Paper) return paperCommand(page, s, id, code);
        if (which == Page::Colour) return colourCommand(page, s, id, code);
        return optionsCommand(page, s, id, code);
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        HWND from = HWND(l);
        WORD code = LOWORD(w);
        // Trackbars send TB_THUMBTRACK while dragging and SB_ENDSCROLL after each action; skipping
        // both applies a change once, from the position message or the step itself.
        if (code == SB_ENDSCROLL || code == TB_THUMBTRACK) return TRUE;
        if (which == Page::Paper && from == item(page, IDC_QUALITY)) {
            applyQualityPosition(&s->working, int(SendMessageA(from, TBM_GETPOS, 0, 0)));
            showQualityPicture(page);
        } else if (which == Page::Paper && from == item(page, IDC_COPIES_SPIN)) {
            // Up-down clicks arrive as scroll messages; the up-down's range keeps the position
            // within 1 to 99.
            s->working.dm.dmCopies = SHORT(SendMessageA(from, UDM_GETPOS32, 0, 0));
        } else if (which == Page::Colour) {
            colourSlider(page, s, from);
            // colourSlider refreshes the colour summary and sends the notice itself.
            return TRUE;
        } else {
            return FALSE;
        }
        // Only the paper page's two controls reach this point, so the paper summary is the one
        // refreshed.
        refreshSummary(page, IDC_SUMMARY_PAPER, s);
        changed(page);
        return TRUE;
    }
    case WM_NOTIFY: {
        auto* n = reinterpret_cast<const NMHDR*>(l);
        if (!n) return FALSE;
        switch (n->code) {
        case PSN_SETACTIVE:
            if (which == Page::Paper && s->reloadPaper) {
                // The flag is cleared before the reload, so only the first activation after a
                // restore reloads.
                s->reloadPaper = FALSE;
                loadPaper(page, s);
            }
            if (which == Page::Colour && s->reloadColor) {
                s->reloadColor = FALSE;
                loadColour(page, s);
            }
            // The paper chosen on the first page decides the duplex controls here.
            if (which == Page::Options) loadOptions(page, s);
            // Shown again, the page starts with its own text and no control's picture.
            SetDlgItemTextA(page, IDC_DESCRIPTION, resourceText(IDS_PAGE_TEXT).c_str());
            showPicture(item(page, IDC_PICTURE), 0);
            applyPermission(s, page, which == Page::Paper);
            // An answer of 0 accepts the activation.
            return answer(page, 0);
        case PSN_APPLY:
            applyPage(s, page);
            return answer(page, PSNRET_NOERROR);
        case PSN_HELP: sheetHelp(page, which == Page::Paper ? 37 : which == Page::Colour ? 38 : 39); return TRUE;
        default: return FALSE;
        }
    }
    default: return FALSE;
    }
}

INT_PTR paperPage(HWND h, UINT m, WPARAM w, LPARAM l) { return pageProc(Page::Paper, h, m, w, l); }
INT_PTR colourPage(HWND h, UINT m, WPARAM w, LPARAM l) { return pageProc(Page::Colour, h, m, w, l); }
INT_PTR optionsPage(HWND h, UINT m, WPARAM w, LPARAM l) { return pageProc(Page::Options, h, m, w, l); }

// ---- the sheet -----------------------------------------------------------

struct PageEntry {
    int templateId;
    UINT titleId;
    DLGPROC proc;
};
// The array's order is the order of the sheet's tabs.
constexpr PageEntry kDocumentPages[3] = {
    {IDD_PAGE_PAPER, IDS_TITLE_PAPER, paperPage},
    {IDD_PAGE_COLOR, IDS_TITLE_COLOR, colourPage},
    {IDD_PAGE_OPTIONS, IDS_TITLE_OPTIONS, optionsPage},
};

SheetState* sheetState(const PROPSHEETUI_INFO* info) {
    auto* s = reinterpret_cast<SheetState*>(info->UserData);
    return SheetStateValid(s) ? s : nullptr;
}

LONG documentSheetInit(PROPSHEETUI_INFO* info, DOCUMENTPROPERTYHEADER* header) {
    if (!header) return -1;
    SheetState* s = FillUiData(header->hPrinter, header->pdmIn);
    if (!s) return -1;
    if (header->fMode & DM_NOPERMISSION) s->permission = FALSE;
    // The stored record replaces the merged one, the caller's input included.
    if (header->fMode & DM_USER_DEFAULT) {
        // The printer's stored record ("CurrentDevmode", checked as always).
        DriverDevmode stored{};
        if (GetDeviceMode(header->hPrinter, resourceLibrary(), &stored, nullptr)) s->working = stored;
    }
    s->comPropSheet = info->pfnComPropSheet;
    s->comSheet = info->hComPropSheet;
    // changed starts FALSE, so nothing is stored unless a page is later applied.
    s->changed = FALSE;
    info->UserData = reinterpret_cast<ULONG_PTR>(s);
    registerSheetTemplates();
    for (const PageEntry& e : kDocumentPages) {
        PROPSHEETPAGEW page{};
        page.dwSize = 40;
        page.dwFlags = PSP_USETITLE | PSP_HASHELP;
        page.hInstance = resourceLibrary();
        page.pszTemplate = MAKEINTRESOURCEW(e.templateId);
        page.pszTitle = MAKEINTRESOURCEW(int(e.titleId));
        page.pfnDlgProc = e.proc;
        page.lParam = reinterpret_cast<LPARAM>(s);
        LONG_PTR added = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, LPARAM(&page), 0);
        // A failed add stops the loop and its value is returned as the sheet's answer.
        if (added <= 0) return LONG(added);
    }
    // The result stays 0 until a result reason sets it.
    info->Result = 0;
    return 1;
}

// Hands the working record back when a page was applied: into the
// caller's output record and as the printer's "CurrentDevmode".
void storeWhenChanged(PROPSHEETUI_INFO* info, SheetState* s, const DOCUMENTPROPERTYHEADER* header) {
    // The record is stored only when a page was applied and the caller asked for DM_UPDATE or
    // DM_COPY; the output record is optional, but the printer data is written whenever this branch
    // runs.
    if (s->changed && header && (header->fMode & (DM_UPDATE | DM_COPY))) {
        if (header->pdmOut) CopyDevmodeOut(&s->working, header->pdmIn, header->pdmOut);
        writePrinterData(s->printer, u"CurrentDevmode", REG_BINARY, &s->working, kDriverDevmodeSize);
    }
    // The sheet's result; the common UI's set-result call would come back
    // here as this same reason, so the result is set directly.
    info->Result = s->changed ? CPSUI_OK : CPSUI_CANCEL;
}

LONG documentSheet(PROPSHEETUI_INFO* info, LPARAM param) {
    if (!info) return -1;
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: return documentSheetInit(info, header);
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        if (!sheetState(info)) return -1;
        auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(param);
        if (!h) return -1;
        h->Flags = PSUIHDRF_PROPTITLE;
        h->pTitle = header ? header->pszPrinterName : nullptr;
        h->hInst = resourceLibrary();
        h->IconID = IDI_CPSUI_PRINTER;
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
    // Both reasons store: SET_RESULT follows each apply through applyPage, DESTROY comes at close;
    // only DESTROY frees the state.
    case PROPSHEETUI_REASON_SET_RESULT: {
        SheetState* s = sheetState(info);
        if (!s) return -1;
        storeWhenChanged(info, s, header);
        if (info->Reason == PROPSHEETUI_REASON_DESTROY) {
            FreeUiData(s);
            info->UserData = 0;
        }
        return 1;
    }
    default: return LONG(info->Reason) - 3;
    }
}

}  // namespace

LONG runCommonPropertySheet(HWND owner, LONG (*proc)(PROPSHEETUI_INFO*, LPARAM), LPARAM param, DWORD* result) {
    // The library is loaded for each call and released after it, so it is held only while the
    // sheet runs.
    HMODULE ui = LoadLibraryA("compstui.dll");
    if (!ui) return -1;
    using Entry = LONG (*)(HWND, LONG (*)(PROPSHEETUI_INFO*, LPARAM), LPARAM, DWORD*);
    auto entry = procAs<Entry>(ui, "CommonPropertySheetUIW");
    // A missing entry gives -1, as a missing library does, and the library is still released.
    LONG r = entry ? entry(owner, proc, param, result) : -1;
    FreeLibrary(ui);
    return r;
}

LONG runDocumentSheet(HWND owner, DOCUMENTPROPERTYHEADER* header) {
    DWORD result = 0;
    // The sheet's result code is dropped; the caller gets only the common UI's return value.
    return runCommonPropertySheet(owner, documentSheet, reinterpret_cast<LPARAM>(header), &result);
}

extern "C" LONG DrvDocumentPropertySheets(void* sheetInfo, LPARAM param) {
    ensureLibraryStarted();
    OutputDebugStringA("DrvDocumentPropertySheets\n");
    // A null sheetInfo means no UI is wanted: param is then a DOCUMENTPROPERTYHEADER, handled by
    // StoreDocumentProperties without a sheet.
    if (!sheetInfo) return StoreDocumentProperties(reinterpret_cast<DOCUMENTPROPERTYHEADER*>(param));
    return documentSheet(static_cast<PROPSHEETUI_INFO*>(sheetInfo), param);
}
