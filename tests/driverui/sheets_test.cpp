// The document and printer property sheets, run by the common property-sheet
// UI for the spooler's document-properties and printer-properties calls and
// driven by the test script as a user would: every change is read back
// from the printer's stored settings record as the driver reads it.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "driverui/devmode_rules.h"
#include "driverui/exports.h"
#include "driverui/sheets_common.h"
#include "driverui/sheets_pictures.h"
#include "outside/kt38strn/resource_table.h"
#include "platform/base/machine.h"
#include "platform/framework/compstui.h"
#include "platform/framework/mouse.h"
#include "platform/framework/shell.h"
#include "platform/framework/system.h"
#include "platform/ipc/process.h"
#include "platform/framework/listview.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/picture.h"
#include "platform/framework/propsheet.h"
#include "platform/framework/script.h"
#include "platform/framework/ui.h"
#include "tests/driverui/spooler_fixture.h"

namespace {

using framework::Modal;

// A host file of the machine (made with its folders).
void writeMachineFile(const std::string& windowsPath, const std::string& text) {
    // ASSERT_TRUE in a void helper returns only from this helper; the calling test goes on.
    auto p = machine::hostPath(windowsPath);
    ASSERT_TRUE(p);
    // The parent folders are made first, so that the stream can open the file.
    std::filesystem::create_directories(p->parent_path());
    std::ofstream(*p) << text;
}
using framework::ModalKind;
namespace ui = framework::ui;

// Pixel (x, y) of a bitmap of the resource library (24 bits, rows bottom-up) as 0x00RRGGBB.
uint32_t libraryPixel(UINT id, int x, int y) {
    HMODULE lib = LoadLibraryA("KT38STRN.DLL");
    auto table = procAs<PFN_K3820ResourceTable>(lib, "K3820ResourceTable");
    // Returned when the bitmap is not found, is not 24-bit, or the point is outside it. Real
    // results have a zero top byte, so this can never equal one.
    uint32_t colour = 0xFF000000;
    uint32_t count = 0;
    const ResourceEntry* e = table ? table(&count) : nullptr;
    for (uint32_t i = 0; e && i < count; ++i) {
        if (e[i].type != RESOURCE_TYPE_BITMAP || e[i].id != id) continue;
        const auto* b = static_cast<const uint8_t*>(e[i].data);
        // Reads a little-endian 32-bit field at byte offset `at` of the bitmap header.
        auto le32 = [b](int at) { return int(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
        // Width and height are at offsets 4 and 8 of the 40-byte info header. Rows are padded to 4
        // bytes, so a width of 10 gives 30 bytes, rounded up to 32.
        int width = le32(4), height = le32(8), stride = (width * 3 + 3) / 4 * 4;
        // Byte 14 is the bit count; only 24-bit bitmaps are read.
        if (b[14] != 24 || x < 0 || y < 0 || x >= width || y >= height) break;
        // Pixels start right after the 40-byte header. Because rows are stored bottom-up, row y is
        // stored at height-1-y.
        const uint8_t* p = b + 40 + size_t(height - 1 - y) * size_t(stride) + size_t(x) * 3;
        // Stored pixel bytes are blue, green, red, so they are reassembled as 0x00RRGGBB.
        colour = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    if (lib) FreeLibrary(lib);
    return colour;
}

// The mode flags for a prompt that both updates and copies out the record.
constexpr DWORD kUpdateCopy = DM_UPDATE | DM_COPY;


class SheetsTest : public SpoolerTest {
protected:
    void SetUp() override {
        SpoolerTest::SetUp();
        // Clears leftover script steps before the printer is added, so that nothing from an
        // earlier test answers this test's dialogs.
        framework::script().reset();
        printer = addPrinter(name);
        ASSERT_NE(printer, 0u);
    }
    void TearDown() override {
        // Resets the script again, so that unused steps do not carry over into the next test.
        framework::script().reset();
        SpoolerTest::TearDown();
    }

    // The printer's stored record, as the driver reads it for a new document.
    DriverDevmode stored() {
        DriverDevmode d{};
        // With DM_COPY and no input record, the call fills `d` with the printer's stored record,
        // and 1 means it succeeded.
        EXPECT_EQ(DocumentPropertiesW(0, printer, name.c_str(), &d.dm, nullptr, DM_COPY), 1);
        return d;
    }
    // A step inside the next property sheet; `page(i)` switches to and answers page i.
    void onSheet(std::function<void(HWND sheet)> step) {
        // The step fires for the next dialog whose caption contains "Properties", and receives the
        // sheet window.
        framework::script().on(
            ModalKind::Dialog, [](const Modal& m) { return m.caption.find("Properties") != std::string::npos; },
            [step](Modal& m) { step(m.window); });
    }
    static HWND page(HWND sheet, int index) {
        // Switches pages first, so that the page returned is the one just selected.
        SendMessageA(sheet, PSM_SETCURSEL, WPARAM(index), 0);
        return HWND(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    static void ok(HWND sheet) { ui::click(GetDlgItem(sheet, IDOK)); }
    static bool enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != 0; }
    static std::string summary(HWND page, int list, int row) {
        char text[128] = {};
        LVITEMA item{};
        // Sub-item 1 is the second column of the summary list, which holds each row's value.
        item.iSubItem = 1;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendDlgItemMessageA(page, list, LVM_GETITEMTEXTA, WPARAM(row), LPARAM(&item));
        return text;
    }
    LONG prompt(DWORD mode, DriverDevmode* out) {
        // DM_PROMPT shows the sheet. In these tests 1 means OK, 2 means Cancel and -1 means
        // failure.
        return DocumentPropertiesW(0, printer, name.c_str(), &out->dm, nullptr, DM_PROMPT | mode);
    }

    std::u16string name = u"Torvane K3820";
    HANDLE printer = 0;
};

TEST_F(SheetsTest, ChangesOnEveryPageReachThePrintersRecord) {
    onSheet([](HWND sheet) {
        HWND p1 = page(sheet, 0);
        ui::selectComboItem(GetDlgItem(p1, 1006), 3);  // A4
        ui::click(GetDlgItem(p1, 1018));
        // Position 4 sets mode 5 at 600 dpi.
        ui::dragSlider(GetDlgItem(p1, 1086), 4);
        ui::selectComboItem(GetDlgItem(p1, 1007), 2);
        // The copies edit becomes 12, and the summary list's fifth row reflects it.
        ui::retype(GetDlgItem(p1, 1027), "12");
        ui::click(GetDlgItem(p1, 1110));
        EXPECT_EQ(summary(p1, 1100, 3), "Landscape");
        EXPECT_EQ(summary(p1, 1100, 4), "12");
        HWND p2 = page(sheet, 1);
        ui::click(GetDlgItem(p2, 1049));
        // After 1049 is clicked, the colour-matching control 1003 is disabled.
        EXPECT_FALSE(enabled(p2, 1003)) << "colour matching needs colour";
        ui::click(GetDlgItem(p2, 1037));
        ui::dragSlider(GetDlgItem(p2, 1038), -20);
        EXPECT_EQ(ui::text(GetDlgItem(p2, 1050)), "-20");
        ui::dragSlider(GetDlgItem(p2, 1040), 30);
        HWND p3 = page(sheet, 2);
        ui::click(GetDlgItem(p3, 1099));
        ui::click(GetDlgItem(p3, 1089));
        ok(sheet);
    });
    DriverDevmode out{};
    EXPECT_EQ(prompt(kUpdateCopy, &out), 1);
    // No pending steps means the scripted step really ran inside the sheet.
    EXPECT_EQ(framework::script().pendingSteps(), 0u);
    DriverDevmode d = stored();
    EXPECT_EQ(d.dm.dmPaperSize, 9);
    EXPECT_EQ(d.dm.dmOrientation, 2);
    EXPECT_EQ(d.dmPrintMode, 5);
    EXPECT_EQ(d.dm.dmPrintQuality, 600);
    EXPECT_EQ(d.dm.dmMediaType, 3u);
    EXPECT_EQ(d.dm.dmCopies, 12);
    EXPECT_EQ(d.dmReverseOrder, 1);
    EXPECT_EQ(d.dm.dmColor, 1);
    EXPECT_EQ(d.dmHalftoneMode, 4);
    EXPECT_EQ(d.dmBrightness, -20);
    EXPECT_EQ(d.dmContrast, 30);
    EXPECT_EQ(d.dm.dmDuplex, 2);
    EXPECT_EQ(d.dmPageParam, 1);
    // The caller's buffer matches the stored record byte for byte.
    EXPECT_EQ(std::memcmp(&out, &d, sizeof d), 0) << "the caller's copy is the stored record";
}

TEST_F(SheetsTest, CancelLeavesTheRecordAndCopyAloneStoresOnApply) {
    DriverDevmode before = stored();
    onSheet([](HWND sheet) {
        ui::click(GetDlgItem(page(sheet, 0), 1018));
        ui::click(GetDlgItem(sheet, IDCANCEL));
    });
    DriverDevmode out{};
    // Cancel returns 2 and leaves the stored record unchanged.
    EXPECT_EQ(prompt(kUpdateCopy, &out), 2);
    DriverDevmode after = stored();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

    onSheet([this](HWND sheet) {
        ui::click(GetDlgItem(page(sheet, 0), 1018));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, IDAPPLY)));
        // Apply stores the record while the sheet is still open, before OK.
        ui::click(GetDlgItem(sheet, IDAPPLY));
        EXPECT_EQ(stored().dm.dmOrientation, 2) << "Apply stores at once";
        ok(sheet);
    });
    // DM_COPY without DM_UPDATE still stores the change.
    EXPECT_EQ(prompt(DM_COPY, &out), 1);
    EXPECT_EQ(out.dm.dmOrientation, 2);
    EXPECT_EQ(stored().dm.dmOrientation, 2) << "DM_COPY alone stores too";
}

TEST_F(SheetsTest, BannerPaperDisablesCopiesCollationReverseAndDuplex) {
    onSheet([](HWND sheet) {
        HWND p1 = page(sheet, 0);
        // Row 10 is the banner paper. It disables copies, collation, reverse order and duplex on
        // page one, and also the page-three controls.
        ui::selectComboItem(GetDlgItem(p1, 1006), 10);  // banner, paper id 261
        for (int id : {1027, 1028, 1025, 1110}) EXPECT_FALSE(enabled(p1, id)) << id;
        HWND p3 = page(sheet, 2);
        for (int id : {1098, 1099, 1004}) EXPECT_FALSE(enabled(p3, id)) << id;
        EXPECT_FALSE(enabled(p3, 1073));
        p1 = page(sheet, 0);
        ui::selectComboItem(GetDlgItem(p1, 1006), 0);  // Letter
        for (int id : {1027, 1028, 1025, 1110}) EXPECT_TRUE(enabled(p1, id)) << id;
        // The envelope instructions are offered for the envelope rows (12 to 20) only, not the Hagaki card (6).
        for (auto [row, envelope] : {std::pair{6, false}, std::pair{12, true}, std::pair{20, true}}) {
            ui::selectComboItem(GetDlgItem(page(sheet, 0), 1006), row);
            p3 = page(sheet, 2);
            for (int id : {1098, 1099, 1004}) EXPECT_TRUE(enabled(p3, id)) << id;
            EXPECT_EQ(enabled(p3, 1073), envelope) << row;
        }
        // The sheet is cancelled, so none of the paper changes are stored.
        ui::click(GetDlgItem(sheet, IDCANCEL));
    });
    DriverDevmode out{};
    EXPECT_EQ(prompt(kUpdateCopy, &out), 2);
}

TEST_F(SheetsTest, RestoreDefaultsInALetterCountry) {
    onSheet([](HWND sheet) {
        HWND p1 = page(sheet, 0);
        ui::selectComboItem(GetDlgItem(p1, 1006), 3);
        ui::dragSlider(GetDlgItem(p1, 1086), 1);
        ui::click(GetDlgItem(page(sheet, 1), 1049));
        HWND p3 = page(sheet, 2);
        ui::click(GetDlgItem(p3, 1004));
        // The answer is queued before clicking 1061, which raises the "Restore Defaults" message
        // box.
        framework::script().answerMessageBox(IDOK);
        ui::click(GetDlgItem(p3, 1061));
        // Box 1098 is checked again after the restore.
        EXPECT_TRUE(IsDlgButtonChecked(p3, 1098));
        // The first two pages show the defaults when next shown.
        p1 = page(sheet, 0);
        EXPECT_EQ(SendDlgItemMessageA(p1, 1006, CB_GETCURSEL, 0, 0), 0);
        // The slider is back at position 2, which is the default mode 2.
        EXPECT_EQ(SendDlgItemMessageA(p1, 1086, TBM_GETPOS, 0, 0), 2);
        EXPECT_TRUE(IsDlgButtonChecked(page(sheet, 1), 1048));
        ok(sheet);
    });
    DriverDevmode out{};
    EXPECT_EQ(prompt(kUpdateCopy, &out), 1);
    auto boxes = framework::script().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Restore Defaults");
    DriverDevmode d = stored();
    EXPECT_EQ(d.dm.dmPaperSize, 1);
    EXPECT_EQ(d.dm.dmPrintQuality, 600);
    EXPECT_EQ(d.dmPrintMode, 2);
    EXPECT_EQ(d.dm.dmColor, 2);
    EXPECT_EQ(d.dm.dmDuplex, 1);
    EXPECT_EQ(d.dmCustomWidth, 850);
    EXPECT_EQ(d.dmCustomHeight, 1100);
}

TEST_F(SheetsTest, CustomSizeInMillimetres) {
    // Dialog 111 opens from the sheet's button 1064, so its step is registered before the sheet's.
    framework::script().onDialog(111, [](Modal& m) {
        HWND d = m.window;
        ui::click(GetDlgItem(d, 1096));
        EXPECT_EQ(ui::text(GetDlgItem(d, 1067)), "216") << "850 hundredths shown in millimetres";
        ui::retype(GetDlgItem(d, 1067), "50");
        // The answer is queued before OK, because OK raises the range message for the width of 50.
        framework::script().answerMessageBox(IDOK);
        ui::click(GetDlgItem(d, IDOK));
        // The width is raised to 76 mm, and the dialog stays open for another try.
        EXPECT_EQ(ui::text(GetDlgItem(d, 1067)), "76") << "clamped, the dialog stays";
        ui::retype(GetDlgItem(d, 1067), "77");
        ui::spin(GetDlgItem(d, 1066), -1);  // 1100 - 4 hundredths
        // 1096 hundredths = 278.4 mm, shown as 278.
        EXPECT_EQ(ui::text(GetDlgItem(d, 1068)), "278");
        ui::click(GetDlgItem(d, IDOK));
    });
    onSheet([](HWND sheet) {
        ui::click(GetDlgItem(page(sheet, 0), 1064));
        ok(sheet);
    });
    DriverDevmode out{};
    EXPECT_EQ(prompt(kUpdateCopy, &out), 1);
    auto boxes = framework::script().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Custom Paper Size");
    EXPECT_EQ(boxes[0].text, "Width must be between 76 and 216.");
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONINFORMATION);
    DriverDevmode d = stored();
    EXPECT_EQ(d.dmCustomWidth, 303) << "77 mm";
    // The height is taken from the millimetre text, not from the spinner's hundredths: 278 mm =
    // 1094.5, stored as 1094.
    EXPECT_EQ(d.dmCustomHeight, 1094) << "taken from its edit: 278 mm";
    EXPECT_EQ(d.dmCustomUnit, 0);
    EXPECT_EQ(d.dmCustomDisplayUnit, 1);
}

TEST_F(SheetsTest, HelpDescriptionsAndTheProgramsThePagesStart) {
    const std::string folder = machine::driverDirectory() + "\\2";
    // Writes the status program into the driver folder, so that the page's button finds it.
    writeMachineFile(folder + "\\KT38SW32.EXE", "status program");
    ipc::registerProgram("KT38SW32.EXE", [](const ipc::ProgramStart&) { return DWORD(0); });
    ipc::registerProgram("cmd.exe", [](const ipc::ProgramStart&) { return DWORD(0); });
    ipc::clearProgramStarts();
    framework::clearShellRecords();
    // Dialog 113 is opened by page three's 1088. Its button 1227 makes the second start, which
    // opens the web page.
    framework::script().onDialog(113, [](Modal& m) {
        ui::click(GetDlgItem(m.window, 1227));
        ui::click(GetDlgItem(m.window, IDOK));
    });
    onSheet([](HWND sheet) {
        HWND p1 = page(sheet, 0);
        // The pointer over the collate box shows its description.
        RECT r{};
        GetWindowRect(GetDlgItem(p1, 1025), &r);
        ui::moveMouse((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        EXPECT_EQ(ui::text(GetDlgItem(p1, 1104)), "Prints whole copies of the document one after the other.");
        // A context menu on 1018 gives the first help call, with the pair {1018, 34}.
        SendMessageA(p1, WM_CONTEXTMENU, WPARAM(GetDlgItem(p1, 1018)), 0);
        // Help on page one uses context 37; the Help click on page three uses context 39.
        ui::click(GetDlgItem(sheet, IDHELP));
        HWND p3 = page(sheet, 2);
        EXPECT_TRUE(enabled(p3, 1074));
        ui::click(GetDlgItem(p3, 1074));
        ui::click(GetDlgItem(p3, 1088));
        ui::click(GetDlgItem(sheet, IDHELP));
        ui::click(GetDlgItem(sheet, IDCANCEL));
    });
    DriverDevmode out{};
    EXPECT_EQ(prompt(kUpdateCopy, &out), 2);
    auto help = framework::helpCalls();
    ASSERT_EQ(help.size(), 3u);
    const std::string file = folder + "\\KT38NTUI.HLP";
    EXPECT_EQ(help[0].file, file);
    EXPECT_EQ(help[0].command, HELP_CONTEXTMENU);
    EXPECT_EQ(help[0].pairs, (std::vector<std::pair<DWORD, DWORD>>{{1018, 34}}));
    EXPECT_EQ(help[1].command, HELP_CONTEXT);
    EXPECT_EQ(help[1].data, 37u);
    EXPECT_EQ(help[2].data, 39u);
    auto starts = ipc::programStarts();
    ASSERT_EQ(starts.size(), 2u);
    // Starts are recorded in order: first the status program (from 1074), then the web page.
    EXPECT_EQ(starts[0].commandLine, "\"" + folder + "\\KT38SW32.EXE\" CART");
    EXPECT_EQ(starts[0].showCommand, SW_SHOWNORMAL);
    // The web page is opened through cmd with a hidden window, from the driver folder.
    EXPECT_EQ(starts[1].commandLine, "cmd /c start \"\" \"" + folder + "\\TVNWWW.HTM\"");
    EXPECT_EQ(starts[1].showCommand, SW_HIDE);
    EXPECT_EQ(starts[1].currentDirectory, folder);
    ipc::clearPrograms();
}

TEST_F(SheetsTest, PicturesTicksAndF1Help) {
    framework::clearShellRecords();
    // The web dialog's owner-drawn button: bitmap 167 while pressed, 168 otherwise.
    uint32_t pressed = 0, released = 0;
    framework::script().onDialog(113, [&](Modal& m) {
        HWND button = GetDlgItem(m.window, 1227);
        SendMessageA(button, BM_SETSTATE, TRUE, 0);
        // The pixel at (205, 12) is sampled once pressed and once released, and matched after the
        // sheet closes.
        pressed = framework::drawWindow(button).pixel(205, 12);
        SendMessageA(button, BM_SETSTATE, FALSE, 0);
        released = framework::drawWindow(button).pixel(205, 12);
        ui::click(GetDlgItem(m.window, IDOK));
    });
    onSheet([](HWND sheet) {
        HWND p1 = page(sheet, 0);
        // The first page's own picture at (55, 153).
        framework::Raster shot = framework::drawWindow(p1);
        // Points inside bitmap 166, offset by the picture's position on the page.
        const std::pair<int, int> points[] = {{5, 5}, {100, 30}, {140, 78}, {205, 68}, {120, 135}, {279, 159}};
        for (auto [x, y] : points)
            EXPECT_EQ(shot.pixel(55 + x, 153 + y), libraryPixel(166, x, y)) << x << "," << y;
        // The pointer over a control shows its picture in field 1105 too.
        HWND field = GetDlgItem(p1, 1105);
        auto hover = [](HWND control) {
            RECT r{};
            GetWindowRect(control, &r);
            ui::moveMouse((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        };
        hover(GetDlgItem(p1, 1025));
        // The handle is kept, to check below that hovering 1018 swaps the image.
        LRESULT collate = SendMessageA(field, STM_GETIMAGE, IMAGE_BITMAP, 0);
        EXPECT_NE(collate, 0);
        EXPECT_EQ(framework::drawWindow(field).pixel(40, 15), libraryPixel(137, 40, 15));
        EXPECT_EQ(framework::drawWindow(field).pixel(12, 7), libraryPixel(137, 12, 7));
        hover(GetDlgItem(p1, 1018));
        EXPECT_NE(SendMessageA(field, STM_GETIMAGE, IMAGE_BITMAP, 0), collate);
        EXPECT_EQ(framework::drawWindow(field).pixel(40, 15), libraryPixel(122, 40, 15));
        // The quality picture follows the slider: 105, 103, 104, 105.
        HWND quality = GetDlgItem(p1, 1086), picture = GetDlgItem(p1, 1015);
        const UINT expected[4] = {105, 103, 104, 105};
        for (int position = 1; position <= 4; ++position) {
            ui::dragSlider(quality, position);
            EXPECT_EQ(framework::drawWindow(picture).pixel(28, 14), libraryPixel(expected[position - 1], 28, 14))
                << position;
        }
        // Ticks: the quality slider's at 2 and 3, brightness and contrast every 10.
        EXPECT_EQ(SendMessageA(quality, TBM_GETNUMTICS, 0, 0), 4);
        EXPECT_EQ(SendMessageA(quality, TBM_GETTIC, 0, 0), 2);
        EXPECT_EQ(SendMessageA(quality, TBM_GETTIC, 1, 0), 3);
        HWND p2 = page(sheet, 1);
        for (int id : {1038, 1040}) {
            // Eleven ticks: the two ends plus nine ticks from -40 to 40 in steps of 10.
            EXPECT_EQ(SendDlgItemMessageA(p2, id, TBM_GETNUMTICS, 0, 0), 11) << id;
            EXPECT_EQ(SendDlgItemMessageA(p2, id, TBM_GETTIC, 0, 0), -40) << id;
            EXPECT_EQ(SendDlgItemMessageA(p2, id, TBM_GETTIC, 8, 0), 40) << id;
        }
        // F1 on a control shows its popup; a control without one has none.
        p1 = page(sheet, 0);
        // F1 on 1025 makes the one WM_HELP call, with the pair {1025, 18}. The list 1100 has no
        // popup, so the message returns FALSE.
        HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, 1025, GetDlgItem(p1, 1025), 0, {0, 0}};
        EXPECT_TRUE(SendMessageA(p1, WM_HELP, 0, LPARAM(&info)));
        info.iCtrlId = 1100;
        info.hItemHandle = GetDlgItem(p1, 1100);
        EXPECT_FALSE(SendMessageA(p1, WM_HELP, 0, LPARAM(&info)));
        ui::click(GetDlgItem(page(sheet, 2), 1088));
        ui::click(GetDlgItem(sheet, IDCANCEL));
    });
    DriverDevmode out{};
    EXPECT_EQ(prompt(kUpdateCopy, &out), 2);
    EXPECT_EQ(pressed, libraryPixel(167, 205, 12));
    EXPECT_EQ(released, libraryPixel(168, 205, 12));
    EXPECT_NE(pressed, released);
    auto help = framework::helpCalls();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].command, HELP_WM_HELP);
    EXPECT_EQ(help[0].file, machine::driverDirectory() + "\\2\\KT38NTUI.HLP");
    EXPECT_EQ(help[0].pairs, (std::vector<std::pair<DWORD, DWORD>>{{1025, 18}}));
}

TEST_F(SheetsTest, WithoutPermissionEveryControlIsDisabled) {
    onSheet([](HWND sheet) {
        HWND p1 = page(sheet, 0);
        // With DM_NOPERMISSION, page one's controls and OK are disabled, so Cancel is the only way
        // out.
        for (int id : {1006, 1007, 1027, 1025, 1017, 1086, 1064}) EXPECT_FALSE(enabled(p1, id)) << id;
        EXPECT_FALSE(enabled(sheet, IDOK));
        EXPECT_FALSE(enabled(page(sheet, 1), 1048));
        ui::click(GetDlgItem(sheet, IDCANCEL));
    });
    DriverDevmode out{};
    EXPECT_EQ(prompt(kUpdateCopy | DM_NOPERMISSION, &out), 2);
}

TEST_F(SheetsTest, PrinterSheetHasOnePageAndNoApplyButton) {
    int shown = 0;
    onSheet([&shown](HWND sheet) {
        ++shown;
        EXPECT_EQ(ui::text(sheet), "Torvane K3820 Properties") << "the caption names the printer";
        // The printer sheet has no Apply button.
        EXPECT_EQ(GetDlgItem(sheet, IDAPPLY), 0u);
        EXPECT_NE(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
        ok(sheet);
    });
    // PrinterProperties returns FALSE even after OK, and the sheet leaves Permission stored as
    // DWORD 1.
    EXPECT_FALSE(PrinterProperties(0, printer)) << "the page sets no result";
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(dataA(printer, "Permission"), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST_F(SheetsTest, SheetCallsWithoutAStateOrWithOtherReasons) {
    // Calls the sheet exports directly, with a state that no sheet set up.
    auto sheets = procAs<LONG (*)(void*, LPARAM)>(ui_, "DrvDocumentPropertySheets");
    auto device = procAs<LONG (*)(void*, LPARAM)>(ui_, "DrvDevicePropertySheets");
    ASSERT_TRUE(sheets && device);
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    PROPSHEETUI_INFO_HEADER header{};
    for (WORD reason : {PROPSHEETUI_REASON_GET_INFO_HEADER, PROPSHEETUI_REASON_DESTROY, PROPSHEETUI_REASON_SET_RESULT}) {
        info.Reason = reason;
        // Without a state, each of these three reasons returns -1 from both exports.
        EXPECT_EQ(sheets(&info, LPARAM(&header)), -1) << reason;
        EXPECT_EQ(device(&info, LPARAM(&header)), -1) << reason;
    }
    info.Reason = 7;
    // Reason 7 is answered differently: 4 from the document sheets and -1 from the device sheets.
    EXPECT_EQ(sheets(&info, 0), 4);
    EXPECT_EQ(device(&info, 0), -1);
    // A failed page addition is the answer of INIT, and the state is freed at DESTROY.
    framework::failPageAddAfter(1);
    DriverDevmode out{};
    EXPECT_EQ(prompt(kUpdateCopy, &out), -1);
    // -1 turns off the page-addition failure for later tests.
    framework::failPageAddAfter(-1);
}

}  // namespace
