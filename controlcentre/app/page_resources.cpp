// The pages are laid out in dialog units over the settings frame's 353 x 236
// page area. The order pictures show three sheets: collated as 1-2-3 in
// three colours, uncollated as one colour repeated.
#include "controlcentre/app/page_resources.h"

#include <mutex>
#include <utility>
#include <vector>

#include "controlcentre/app/resources.h"
#include "platform/framework/controls.h"
#include "platform/framework/dialog.h"
#include "platform/framework/listview.h"
#include "platform/framework/resources.h"
#include "platform/framework/shell.h"

namespace ccapp {

namespace {

using framework::DialogItem;
using framework::DialogTemplate;

// Owner-drawn buttons are painted by their parent window rather than the system, which lets the
// pages' CSkinButton members draw them from bitmaps.
constexpr DWORD kButton = BS_OWNERDRAW | WS_TABSTOP;
// TBS_AUTOTICKS puts a tick at every position of the range a page sets later, e.g. six ticks for a
// 0 to 5 slider.
constexpr DWORD kSlider = TBS_AUTOTICKS | WS_TABSTOP;

// Every page starts from this child template of the page-area size; DS_CONTROL lets it sit inside
// the settings frame and join the frame's tab navigation.
DialogTemplate page() {
    DialogTemplate t;
    t.style = WS_CHILD | DS_CONTROL;
    t.cx = 353;
    t.cy = 236;
    return t;
}

// Each template puts its heading, id 2210, at the same spot; CScanPage binds that id as its
// heading label.
DialogItem heading(const char* text) { return {"Static", text, 2210, 0, 0, 10, 6, 250, 16}; }
// Group boxes default to IDC_STATIC; the Copy Order box passes 2214 so it can be reached by id.
DialogItem group(const char* text, int x, int y, int cx, int cy, int id = IDC_STATIC) {
    return {"Button", text, id, BS_GROUPBOX, 0, x, y, cx, cy};
}
// Labels with empty text and their own id are value lines that a page fills later, as
// CScanPage::UpdateTexts does for the scan type name.
DialogItem label(const char* text, int x, int y, int cx, int id = IDC_STATIC) {
    return {"Static", text, id, 0, 0, x, y, cx, 10};
}
DialogItem slider(int id, int x, int y) { return {"msctls_trackbar32", "", id, kSlider, 0, x, y, 120, 16}; }
DialogItem button(const char* text, int id, int x, int y) { return {"Button", text, id, kButton, 0, x, y, 50, 14}; }

// The four settings form a two by two grid of 160 x 44 boxes at x 10 and 180. Each slider is inset
// 10 units, with its value label 18 units below it, e.g. Copy Type's slider at (20, 40) and its
// label at (20, 58).
DialogTemplate copy() {
    DialogTemplate t = page();
    t.items = {heading("COPY SETTINGS"),
               group("Copy Type", 10, 28, 160, 44), slider(2203, 20, 40), label("", 20, 58, 140, 2209),
               group("Copy Contrast", 180, 28, 160, 44), slider(2205, 190, 40), label("", 190, 58, 140, 2211),
               group("Copy Size", 10, 80, 160, 44), slider(2207, 20, 92), label("", 20, 110, 140, 2212),
               group("Paper Type", 180, 80, 160, 44), slider(2208, 190, 92), label("", 190, 110, 140, 2215),
               group("Copy Order", 10, 132, 330, 70, 2214),
               {"Button", "Collate Copies", 2011, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 20, 150, 100, 12},
               {"Static", "", 2213, 0, 0, 200, 144, 80, 50, true},
               button("Defaults", 2129, 290, 210)};
    return t;
}

// Report-style lists keep their rows sorted ascending, and their column headers cannot be clicked
// to sort again.
DialogItem list(int id, int x, int y, int cx, int cy) {
    return {"SysListView32", "", id, LVS_REPORT | LVS_SORTASCENDING | LVS_NOSORTHEADER | WS_BORDER | WS_TABSTOP, 0,
            x, y, cx, cy};
}

DialogTemplate controlForm() {
    DialogTemplate t = page();
    DialogItem add1 = button("Add", 2125, 150, 60), remove1 = button("Remove", 2122, 150, 78);
    DialogItem add2 = button("Add", 2123, 150, 140), remove2 = button("Remove", 2124, 150, 158);
    // The template creates all four Add and Remove buttons greyed out.
    for (DialogItem* b : {&add1, &remove1, &add2, &remove2}) b->style |= WS_DISABLED;
    t.items = {heading("CONTROL FORM SETTINGS"),
               label("Speed Send Entries:", 10, 28, 130), list(2283, 10, 40, 130, 146),
               label("From:", 210, 28, 130), list(2284, 210, 40, 130, 70),
               label("To:", 210, 116, 130), list(2285, 210, 128, 130, 62),
               add1, remove1, add2, remove2,
               // Five lines of text below the lists.
               {"Static", "", 2287, 0, 0, 10, 194, 330, 44}};
    return t;
}

// These ids are the ones CScanPage uses: 2215 and 2216 for the sliders, 2218 and 2217 for their
// texts, 2249 and 2251 for the entry number and its spin, 2252 and 2224 for name and application.
DialogTemplate scan() {
    DialogTemplate t = page();
    constexpr DWORD kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    // The entry number edit is read-only, so only the spin changes it. UDS_AUTOBUDDY pairs the
    // spin with the item just before it, and UDS_SETBUDDYINT makes each step rewrite that edit's
    // text, which reaches CScanPage as EN_CHANGE.
    t.items = {heading("SCAN SETTINGS"),
               group("Scan Type", 10, 28, 160, 44), slider(2215, 20, 40), label("", 20, 58, 140, 2218),
               group("Scan Contrast", 180, 28, 160, 44), slider(2216, 190, 40), label("", 190, 58, 140, 2217),
               group("Scan To Menu ", 10, 78, 330, 132),
               {"Static", "When you press the Scan button on the K3820, you can select a destination from the Scan "
                          "To Menu that appears. To customize the menu, scroll through the Scan To Entry numbers "
                          "below.", IDC_STATIC, 0, 0, 18, 88, 314, 24},
               label("Scan To Entry:", 18, 116, 60),
               {"Edit", "1", 2249, kEdit | ES_READONLY | ES_NUMBER, 0, 80, 114, 24, 12},
               {"msctls_updown32", "", 2251, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 0,
                104, 114, 10, 12},
               label("Display Name:", 124, 116, 54),
               {"Edit", "", 2252, kEdit, 0, 180, 114, 80, 12},
               label("Application:", 18, 132, 60, 2290),
               {"Edit", "", 2224, kEdit, 0, 80, 130, 200, 12},
               {"Button", "...", 2128, BS_PUSHBUTTON | WS_TABSTOP, 0, 284, 130, 20, 12},
               label("File Type:", 18, 148, 60),
               {"ComboBox", "", 2289, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 80, 146, 60, 80},
               button("Clear", 2130, 284, 146),
               {"Static", "", 2288, 0, 0, 18, 164, 314, 42},
               button("Defaults", 2129, 290, 214)};
    return t;
}

// Runs of consecutive ids form lists that the pages index from a first id: 5100 to 5105 hold the
// six types, 5010 to 5014 the five contrasts and 5569 to 5572 the four paper types.
void registerStrings() {
    // The filter at 5553 keeps its "|" separators here; CScanPage turns them into NULs before the
    // open-file dialog sees it.
    const std::pair<UINT, const char*> strings[] = {
        {5100, "Black Draft"}, {5101, "Black Normal"}, {5102, "Black Photo"},
        {5103, "Color Draft"}, {5104, "Color Normal"}, {5105, "Color Best"},
        {5010, "Darkest"}, {5011, "Darker"}, {5012, "Normal"}, {5013, "Lighter"}, {5014, "Lightest"},
        {5129, "75% (Legal to Letter)"}, {5130, "90% (A4 to Letter)"}, {5131, "93% (Letter to A4)"},
        {5132, "80% (Legal to A4)"}, {5133, "100% (Normal)"},
        {508, "DisplayName"}, {5603, "Name"}, {518, "Type"}, {5533, "SpeedSendEntries"}, {5534, "SpeedSendGroups"},
        {5561, "E-mail"}, {5562, "Fax"}, {5563, "Group"},
        {5564, "This form allows you to designate eight of your Speed Send entries as \"From\" locations and 16 as "
               "\"To\" locations for selection on the Control Form.  Setting up your Control Form Settings allows "
               "you to quickly and easily send messages to multiple destinations.  Simply check-off the From and To "
               "selections on the Control Form, insert it as the first document in the packet to be sent, and push "
               "the \"Control Form\" button on the front panel of your Torvane K3820 All-In-One to start the job."},
        {5569, "Plain"}, {5570, "Coated"}, {5571, "Glossy"}, {5572, "Transparent"},
        {5548, "ScanToEntries"}, {5552, "Error saving Scan To entry!"},
        {5553, "Executable Files (*.exe)|*.exe|All Files (*.*)|*.*||"}, {5554, "exe"},
        {5555, "Select the Scan To user directory"},
        {5568, "All other menu entries are user definable. You can scan files directly to applications already on "
               "your computer. To add your favorite programs to your Scan To menu, select an entry, type the name "
               "you want displayed on the scan menu, and select your application. To remove an entry, press Clear."},
        {5574, "The first menu entry is always your User Folder. Scanned files will be stored in this folder when "
               "you select User Folder as your Scan To destination. Select a folder and the default file format for "
               "your scanned files:"},
        {5575, "The second menu entry is always Scan To Email. You can scan directly to your MAPI email program by "
               "selecting Email as your Scan To destination. Scanned files are automatically placed in your User "
               "Folder. You can select the preferred type for your e-mail files:"},
        {5576, "Application:"}, {5577, "User Folder:"},
    };
    for (const auto& [id, text] : strings) framework::registerString(kAppModule, id, text);
}

// Three sheets side by side; `colours` gives each sheet's colour.
void registerOrderPair(int maskId, int imageId, const uint32_t (&colours)[3]) {
    // At 60 x 40 each sheet is 14 pixels wide and starts at x = 4 + 19 * s. The sheets therefore
    // cover x 4-17, 23-36 and 42-55, with 5-pixel gaps and 4-pixel side margins, and rows 4 to 35.
    const int w = kOrderPictureWidth, h = kOrderPictureHeight;
    // The mask starts white and the image black; each sheet's pixels then turn black in the mask
    // and take the sheet's colour in the image.
    std::vector<uint32_t> mask(static_cast<size_t>(w * h), 0xFFFFFF), image(static_cast<size_t>(w * h), 0);
    for (int s = 0; s < 3; ++s)
        for (int y = 4; y < h - 4; ++y)
            for (int x = 4 + s * 19; x < 4 + s * 19 + 14; ++x) {
                mask[static_cast<size_t>(y * w + x)] = 0;
                image[static_cast<size_t>(y * w + x)] = colours[s];
            }
    framework::registerBitmap(kAppModule, maskId, framework::makeDib(w, h, mask));
    framework::registerBitmap(kAppModule, imageId, framework::makeDib(w, h, image));
}

}  // namespace

// registerResources runs on every call. The page templates, strings and order pictures are
// registered once per process through call_once, so each page constructor, such as CScanPage's,
// can call this freely.
void registerPageResources() {
    registerResources();
    static std::once_flag once;
    std::call_once(once, [] {
        // Templates 535, 536 and 537 are the Copy, Scan and Control Form layouts.
        framework::registerDialog(kAppModule, 535, copy());
        framework::registerDialog(kAppModule, 536, scan());
        framework::registerDialog(kAppModule, 537, controlForm());
        registerStrings();
        registerOrderPair(IDB_ORDER_COLLATED_MASK, IDB_ORDER_COLLATED_IMAGE, {0xC03030, 0x30A030, 0x3050C0});
        registerOrderPair(IDB_ORDER_PLAIN_MASK, IDB_ORDER_PLAIN_IMAGE, {0xC03030, 0xC03030, 0xC03030});
    });
}

}  // namespace ccapp
