// The settings dialog's templates are laid out in dialog units over the
// frame's 353 x 260 client area: the pages fill it above the OK button, the
// Welcome page covers it whole. The Welcome page's pictures are flat
// tiles named for what they open, one colour per button and a lighter or
// darker one by state.
#include "controlcentre/app/settings_resources.h"

#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "controlcentre/app/resources.h"
#include "platform/framework/dialog.h"
#include "platform/framework/listview.h"
#include "platform/framework/picture.h"
#include "platform/framework/resources.h"
#include "platform/framework/shell.h"

namespace ccapp {

namespace {

using framework::DialogItem;
using framework::DialogTemplate;

// Pages are child controls embedded in the frame, with no caption or border of their own.
constexpr DWORD kPageStyle = WS_CHILD | DS_CONTROL;
// Every button is owner-drawn, so its face comes from the skin rather than the system.
constexpr DWORD kButton = BS_OWNERDRAW | WS_TABSTOP;
constexpr DWORD kSlider = TBS_AUTOTICKS | WS_TABSTOP;

// The default height of 236 keeps pages above the frame's OK button at y 240. The Welcome page
// passes 260 to cover the whole 353 x 260 client area.
DialogTemplate page(int cy = 236) {
    DialogTemplate t;
    t.style = kPageStyle;
    t.cx = 353;
    t.cy = cy;
    return t;
}

// Every heading carries the same id, IDC_PAGE_HEADING, at the same place on each page.
DialogItem heading(const char* text) { return {"Static", text, IDC_PAGE_HEADING, 0, 0, 10, 6, 250, 16}; }
// Group boxes are Button controls with BS_GROUPBOX; they are never addressed, so they take
// IDC_STATIC.
DialogItem group(const char* text, int x, int y, int cx, int cy) {
    return {"Button", text, IDC_STATIC, BS_GROUPBOX, 0, x, y, cx, cy};
}
// Fixed captions keep IDC_STATIC. A label whose text is set at run time passes its own id, like
// the empty value labels beside the fax sliders.
DialogItem label(const char* text, int x, int y, int cx, int id = IDC_STATIC) {
    return {"Static", text, id, 0, 0, x, y, cx, 10};
}
// msctls_trackbar32 is the common-controls trackbar, 16 units high and 90 wide unless cx is given.
DialogItem slider(int id, int x, int y, int cx = 90) { return {"msctls_trackbar32", "", id, kSlider, 0, x, y, cx, 16}; }
DialogItem button(const char* text, int id, int x, int y) { return {"Button", text, id, kButton, 0, x, y, 50, 14}; }

// The OK button sits at (290, 240) in the bottom right, below the 236-unit pages and the same 50 x
// 14 size as every other text button.
DialogTemplate frame() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = 353;
    t.cy = 260;
    t.caption = "Torvane K3820 All-In-One Settings";
    t.items = {{"Button", "OK", IDC_SETTINGS_OK, kButton, 0, 290, 240, 50, 14}};
    return t;
}

// The help label (2201, transparent) spans the bottom. The six 80 x 64 buttons sit in two rows of
// three: column i % 3 steps 105 across and row i / 3 steps 80 down, so i = 4 lands at (135, 110).
// The ids match kFirstButton and kHelpLabel in page_welcome.cpp.
DialogTemplate welcome() {
    DialogTemplate t = page(260);
    t.items = {{"Static", "", 2201, SS_CENTER, WS_EX_TRANSPARENT, 20, 200, 313, 40}};
    const int ids[] = {2123, 2124, 2125, 2126, 2127, 2128};
    for (int i = 0; i < 6; ++i)
        t.items.push_back({"Button", "", ids[i], kButton, 0, 30 + (i % 3) * 105, 30 + (i / 3) * 80, 80, 64});
    return t;
}

DialogTemplate print() {
    DialogTemplate t = page();
    t.items = {heading("PRINT SETTINGS"),
               {"Static",
                "The control program shows you information on cartridge type and ink levels, and allows you to "
                "modify the All-In-One's printing behavior.\n\nPress the button below to start the Printer Control "
                "Program.",
                IDC_STATIC, 0, 0, 20, 35, 310, 60},
               button("Control", 2121, 150, 100),
               {"Static",
                "The printer properties include job finishing options like bookletting and n-up printing, paper "
                "type, color management, and advanced color settings.\n\nPress the button below to view the "
                "Printer Properties.",
                IDC_STATIC, 0, 0, 20, 125, 310, 60},
               button("Properties", 2122, 150, 190)};
    return t;
}

// Each setting's slider is paired with an empty label that has its own id, so code can write the
// chosen value's name there. A combo box's cy of 60 includes its dropped-down list. Defaults
// (2129) uses the same id as on the advanced page, since ids only need to be unique within one
// template.
DialogTemplate fax() {
    DialogTemplate t = page();
    t.items = {heading("FAX SETTINGS"),
               group("Fax Type", 8, 24, 110, 42), slider(2206, 14, 34), label("", 14, 52, 90, 2214),
               group("Print Quality", 122, 24, 110, 42), slider(2216, 128, 34), label("", 128, 52, 90, 2218),
               group("Fax Resolution", 236, 24, 110, 42), slider(2230, 242, 34), label("", 242, 52, 90, 2228),
               group("Fax Contrast", 8, 70, 110, 42), slider(2231, 14, 80), label("", 14, 98, 90, 2232),
               group("Paper Size", 122, 70, 110, 42), slider(2204, 128, 80), label("", 128, 98, 90, 2213),
               label("Answer on Ring:", 236, 74, 60), slider(2207, 236, 84, 80), label("", 320, 88, 20, 2240),
               label("Receive Mode:", 8, 118, 60),
               {"ComboBox", "", 2226, CBS_DROPDOWNLIST | WS_TABSTOP, 0, 70, 116, 70, 60},
               label("Message Confirm:", 8, 134, 60),
               {"ComboBox", "", 2227, CBS_DROPDOWNLIST | WS_TABSTOP, 0, 70, 132, 70, 60},
               label("Auto Reduction:", 8, 150, 60),
               {"ComboBox", "", 2229, CBS_DROPDOWNLIST | WS_TABSTOP, 0, 70, 148, 70, 60},
               label("Fax ID:", 150, 118, 30), {"Edit", "", 2234, WS_TABSTOP, 0, 185, 116, 155, 12},
               label("Name:", 150, 134, 30), {"Edit", "", 2235, WS_TABSTOP, 0, 185, 132, 155, 12},
               button("Defaults", 2129, 290, 150),
               group("Speed Send", 8, 168, 165, 62),
               {"Static", "To assign frequently dialed numbers to your Speed Send list, select the Setup button.",
                IDC_STATIC, 0, 0, 14, 178, 152, 28},
               button("Setup", 2233, 60, 208),
               group("Advanced Fax Settings", 180, 168, 165, 62),
               {"Static", "To access advanced or less frequently used fax settings, select the Advanced button.",
                IDC_STATIC, 0, 0, 186, 178, 152, 28},
               button("Advanced", 2130, 232, 208)};
    return t;
}

// WS_GROUP on Tone starts the radio group, so Tone and Pulse exclude each other. The forwarding
// combo is CBS_DROPDOWN, which lets text be typed, unlike the drop-down lists on the fax page.
// Labels 2293 to 2296 have ids so they can be addressed.
DialogTemplate faxAdvanced() {
    DialogTemplate t = page();
    t.items = {heading("ADVANCED FAX SETTINGS"),
               group("Dial Mode", 8, 24, 80, 36),
               {"Button", "Tone", 2236, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 14, 34, 60, 10},
               {"Button", "Pulse", 2237, BS_AUTORADIOBUTTON, 0, 14, 46, 60, 10},
               label("Ringer:", 96, 26, 40), slider(2211, 136, 24, 70), label("", 210, 28, 40, 2218),
               label("Speaker:", 96, 44, 40), slider(2208, 136, 42, 70), label("", 210, 46, 40, 2216),
               group("Redialing", 8, 64, 170, 40),
               label("Minutes to wait:", 14, 72, 60), slider(2209, 76, 70, 80), label("", 160, 74, 14, 2217),
               label("Times to try:", 14, 88, 60), slider(2244, 76, 86, 80), label("", 160, 90, 14, 2245),
               group("Discard Size", 184, 64, 160, 40), slider(2213, 190, 76, 110),
               label("", 304, 78, 16, 2219), label("mm", 322, 78, 16),
               {"Button", "Get date and time from the computer", 2011, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 8, 110,
                160, 10},
               label("Set To:", 8, 126, 30, 2293),
               {"SysDateTimePick32", "", 2238, DTS_SHORTDATEFORMAT | DTS_RIGHTALIGN | WS_TABSTOP, 0, 40, 124, 60,
                12},
               {"SysDateTimePick32", "", 2239, DTS_TIMEFORMAT | WS_TABSTOP, 0, 104, 124, 60, 12},
               {"Button", "Print the Terminal ID", 2012, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 8, 142, 160, 10},
               {"Button", "Automatically print fax logs", 2013, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 8, 156, 160, 10},
               {"Button", "Always scan fax into memory", 2014, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 8, 170, 160, 10},
               {"Button", "Error Correction Mode (ECM)", 2016, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 8, 184, 160, 10},
               group("Fax Forwarding", 184, 108, 160, 100),
               label("Forwarding Mode:", 190, 120, 60),
               {"ComboBox", "", 2292, CBS_DROPDOWN | WS_TABSTOP, 0, 252, 118, 86, 60},
               label("Phone number:", 190, 136, 60, 2294), {"Edit", "", 2291, WS_TABSTOP, 0, 252, 134, 86, 12},
               label("Start:", 190, 154, 30, 2295),
               {"SysDateTimePick32", "", 2240, DTS_SHORTDATEFORMAT | WS_TABSTOP, 0, 222, 152, 60, 12},
               {"SysDateTimePick32", "", 2241, DTS_TIMEFORMAT | WS_TABSTOP, 0, 286, 152, 52, 12},
               label("End:", 190, 172, 30, 2296),
               {"SysDateTimePick32", "", 2242, DTS_SHORTDATEFORMAT | WS_TABSTOP, 0, 222, 170, 60, 12},
               {"SysDateTimePick32", "", 2243, DTS_TIMEFORMAT | WS_TABSTOP, 0, 286, 170, 52, 12},
               button("Defaults", 2129, 290, 214)};
    return t;
}

// The two empty centred statics, 2297 and 2298, are left for text set at run time, below the fixed
// title.
DialogTemplate about() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 200;
    t.cy = 100;
    t.caption = "About K3820 Settings";
    t.items = {{"Static", "K3820 Settings Utility", 2299, SS_CENTER, 0, 10, 10, 180, 18},
               {"Static", "", 2297, SS_CENTER, 0, 10, 36, 180, 10},
               {"Static", "", 2298, SS_CENTER, 0, 10, 50, 180, 10},
               {"Button", "OK", IDOK, kButton, 0, 75, 76, 50, 14}};
    return t;
}

// Ids 5010 to 5114 are the names of slider and combo choices. 5522 to 5527 are the hover texts the
// Welcome buttons load through kRoles. IDS_VERSION takes a string and IDS_FIRMWARE a
// floating-point number as format arguments.
void registerStrings() {
    const std::pair<UINT, const char*> strings[] = {
        {5010, "Darkest"}, {5011, "Darker"}, {5012, "Normal"}, {5013, "Lighter"}, {5014, "Lightest"},
        {5020, "FAX"}, {5021, "TEL"}, {5022, "ANS/FAX"}, {5023, "DRPD"},
        {5030, "Low"}, {5031, "Mid Low"}, {5032, "Mid High"}, {5033, "High"},
        {5049, "Silent"}, {5050, "Low"}, {5051, "Mid"}, {5052, "High"},
        {5060, "On"}, {5061, "Off"}, {5062, "On Error"},
        {5070, "Letter"}, {5071, "A4"}, {5072, "Legal"},
        {5080, "Letter"}, {5081, "Draft"},
        {5090, "Standard"}, {5091, "Fine"}, {5092, "Super Fine"},
        {5095, "Black"}, {5096, "Black Photo"}, {5097, "Color"},
        {5112, "Off"}, {5113, "On Vertical Only"}, {5114, "On"},
        {5522, "Select this button to close (hide) the Settings Utility. Right click on the icon in the system "
               "tray and select Shutdown if you wish to close the Settings Utility completely."},
        {5523, "Select this button to learn more about the Torvane Control Form...a unique feature of your "
               "Torvane printer!"},
        {5524, "Select this button to change the default Copy settings, including copy type, contrast, and size."},
        {5525, "Select this button to change the Fax settings, such as fax resolution and quality, or set up your "
               "Speed Send list with your frequently dialed numbers."},
        {5526, "Select this button to change the printer properties, or to access the Printer Control Program."},
        {5527, "Select this button to change the default Scan settings, or to set up your scanning \"Scan To\" "
               "destinations."},
        {IDS_WELCOME, "Welcome to the Torvane K3820 Settings Utility! Select a button to set up one of the many "
                      "features of your printer."},
        {5592, "Disabled"}, {5593, "Forward"}, {5594, "Forward and Print"},
        {IDS_ABOUT_MENU, "&About K3820 Settings..."}, {IDS_VERSION, "Version %s"}, {IDS_FIRMWARE, "Firmware %1.02f"},
    };
    for (const auto& [id, text] : strings) framework::registerString(kAppModule, id, text);
}

// A Welcome page tile: its colour, a darker outline and the name of what
// it opens, in white bold letters across its middle.
std::vector<BYTE> tile(int width, int height, uint32_t colour, const std::string& name) {
    // (colour >> 1) & 0x7F7F7F halves each channel, and the mask drops the bit each channel would
    // shift into its neighbour; for example 0x3C6EB4 gets the outline 0x1E375A.
    framework::Raster r(width, height, colour);
    r.frame({0, 0, width, height}, (colour >> 1) & 0x7F7F7F);
    int size = 14;
    while (size > 8 && r.textWidth(name, size, true) > width - 8) --size;
    r.text((width - r.textWidth(name, size, true)) / 2, (height - size) / 2, name, 0xFFFFFF, size, true);
    return framework::makeDib(width, height, r.pixels());
}

// The shade at (x, y) of a picture made to be tiled: the shades run in a
// soft diagonal wave with one period across the picture and one down it,
// so each edge meets the opposite one as its neighbouring pixels do.
uint32_t seamlessPixel(int x, int y) {
    // u is 0 at the top-left corner and grows by 1 across the full width and by 1 down the full
    // height.
    const double u = double(x) / kBackgroundWidth + double(y) / kBackgroundHeight;
    // level = (1 - cos 2πu) / 2 lies in [0, 1] and is 0 whenever u is a whole number, so column W
    // meets column 0 and row H meets row 0. At x = 60, y = 0, u is 0.5 and level is 1, giving
    // shade 63. std::acos(-1.0) is π.
    const double level = (1.0 - std::cos(2.0 * std::acos(-1.0) * u)) / 2.0;
    return backgroundShade(int(std::lround(level * 63.0)));
}

// A picture of the common background's shades, darker by `shift`: the
// common diagonal gradient, or (seamless) the wave that tiles.
std::vector<BYTE> background(int shift, bool seamless) {
    std::vector<uint32_t> px(static_cast<size_t>(kBackgroundWidth * kBackgroundHeight));
    for (int y = 0; y < kBackgroundHeight; ++y)
        for (int x = 0; x < kBackgroundWidth; ++x) {
            uint32_t c = seamless ? seamlessPixel(x, y) : backgroundPixel(x, y);
            // The shades' channels are at least 196, 200 and 215, so shifts up to 40 cannot wrap;
            // for example shade 0, 0xC8C4D7, with shift 40 becomes 0xA09CAF.
            uint32_t r = ((c >> 16) & 0xFF) - static_cast<uint32_t>(shift);
            uint32_t g = ((c >> 8) & 0xFF) - static_cast<uint32_t>(shift);
            uint32_t b = (c & 0xFF) - static_cast<uint32_t>(shift);
            px[static_cast<size_t>(y * kBackgroundWidth + x)] = (r << 16) | (g << 8) | b;
        }
    return framework::makeDib(kBackgroundWidth, kBackgroundHeight, px);
}

// Each Welcome button gets three tiles: the normal colour, a halved one for pressed, and one ORed
// with 0x404040 for focused. For example 0x3C6EB4 gives 0x1E375A pressed and 0x7C6EF4 focused. The
// faces rows follow the kRoles order in page_welcome.cpp.
void registerPictures() {
    // Welcome page buttons: normal, pressed, focused picture ids by button.
    const int faces[6][3] = {{513, 521, 520}, {516, 526, 527}, {515, 524, 525},
                             {514, 530, 522}, {517, 528, 529}, {518, 531, 523}};
    const uint32_t colours[6] = {0x3C6EB4, 0x4A9A5A, 0xB4783C, 0x8A4AB4, 0xB43C5A, 0x6E6E6E};
    const char* const names[6] = {"Print", "Fax", "Copy", "Scan", "Control Form", "Close"};
    for (int i = 0; i < 6; ++i) {
        uint32_t c = colours[i];
        framework::registerBitmap(kAppModule, faces[i][0], tile(kPageButtonWidth, kPageButtonHeight, c, names[i]));
        framework::registerBitmap(kAppModule, faces[i][1],
                                  tile(kPageButtonWidth, kPageButtonHeight, (c >> 1) & 0x7F7F7F, names[i]));
        framework::registerBitmap(kAppModule, faces[i][2],
                                  tile(kPageButtonWidth, kPageButtonHeight, c | 0x404040, names[i]));
    }
    // The Welcome page uses the plain gradient darkened by 40; the frame uses the seamless wave
    // darkened by 20.
    framework::registerBitmap(kAppModule, IDB_WELCOME_BACKGROUND, background(40, false));
    // The frame's picture is also the About dialog's, which tiles it.
    framework::registerBitmap(kAppModule, IDB_FRAME_BACKGROUND, background(20, true));
}

}  // namespace

// Maps a page index, in the order Welcome, Print, Fax, Advanced Fax, Speed Send, Copy, Scan,
// Control Form, to its template id. Indexes outside 0 to 7 give 0.
int pageTemplate(int index) {
    const int ids[] = {IDD_WELCOME_PAGE, IDD_PRINT_PAGE,     IDD_FAX_PAGE,  IDD_FAXADVANCED_PAGE,
                       IDD_SPEEDSEND_PAGE, IDD_COPY_PAGE, IDD_SCAN_PAGE, IDD_CONTROLFORM_PAGE};
    return index >= 0 && index < 8 ? ids[index] : 0;
}

void registerSettingsResources() {
    // The program's common resources are registered first. The call_once then makes every later
    // call a no-op, even when calls come from several threads.
    registerResources();
    static std::once_flag once;
    std::call_once(once, [] {
        framework::registerDialog(kAppModule, IDD_SETTINGS_FRAME, frame());
        framework::registerDialog(kAppModule, IDD_WELCOME_PAGE, welcome());
        framework::registerDialog(kAppModule, IDD_PRINT_PAGE, print());
        framework::registerDialog(kAppModule, IDD_FAX_PAGE, fax());
        framework::registerDialog(kAppModule, IDD_FAXADVANCED_PAGE, faxAdvanced());
        framework::registerDialog(kAppModule, IDD_ABOUT, about());
        registerStrings();
        registerPictures();
        // The program's own version resource, which the About dialog shows.
        framework::registerVersion("tvnk3820.exe",
                                   framework::VersionTable{{1, 0, 0, 0}, {1, 0, 0, 0}, {{"FileVersion", "1.0.0"}, {"ProductName", "Torvane K3820"}}});
    });
}

}  // namespace ccapp
