// The cartridge procedures with two-way communication off: the records go
// to the printer framed as class '@' packets, the choices to the printer's key.
#include <set>

#include "platform/framework/picture.h"
#include "platform/framework/ui.h"
#include "tests/statuswindow/fixture.h"

using namespace swtest;
using sw::g;

namespace {

void setPrinterOptions(BYTE b) {
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\KT38SW32.EXE\\OFN1", 0, KEY_ALL_ACCESS, &k),
              ERROR_SUCCESS);
    RegSetValueExA(k, "options", 0, REG_BINARY, &b, 1);
    RegCloseKey(k);
}

std::vector<sim::Bytes> framesOfClass(const std::vector<sim::Bytes>& writes, uint8_t cls, uint8_t b4, uint8_t b5) {
    std::vector<sim::Bytes> out;
    for (const auto& w : writes)
        if (w.size() >= 6 && w[0] == 0xA5 && w[3] == cls && w[4] == b4 && w[5] == b5) out.push_back(w);
    return out;
}

}  // namespace

TEST_F(StatusWindowMachine, InstallingAndAligningCartridgesWithTwoWayCommunicationOff) {
    setPrinterOptions(0x02 | 0x08 | 0x20 | 0x10);  // defaults with bidirectional support disabled
    writeFile(machine::driverDirectory() + "\\2\\kt38algn.out", "ALIGNMENT PAGE");
    int choose = 0, follow = 0, align = 0;
    std::string fieldB;
    framework::script().onDialog(102, [&](framework::Modal& m) {
        ++choose;
        // Two-way off: the lists start at colour and black; both stalls were empty, so both resets are ticked.
        EXPECT_EQ(SendDlgItemMessageA(m.window, 1003, LB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(SendDlgItemMessageA(m.window, 1004, LB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(IsDlgButtonChecked(m.window, 1005), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(m.window, 1006), BST_CHECKED);
        framework::ui::selectListItem(GetDlgItem(m.window, 1004), 1);  // black high yield
        framework::ui::click(GetDlgItem(m.window, IDOK));
    });
    framework::script().onDialog(103, [&](framework::Modal& m) {
        ++follow;
        framework::ui::click(GetDlgItem(m.window, IDOK));
    });
    framework::script().onDialog(221, [&](framework::Modal& m) {
        ++align;
        HWND b = GetDlgItem(m.window, 1056);
        framework::ui::retype(b, "45");
        fieldB = framework::ui::text(b);
        framework::ui::click(GetDlgItem(m.window, IDOK));
    });
    run("CART");
    EXPECT_EQ(choose, 1);
    EXPECT_EQ(follow, 1);
    EXPECT_EQ(align, 1);
    EXPECT_EQ(fieldB, "15");
    EXPECT_TRUE(g().twoWayOff);

    auto writes = device.writes();
    // The carrier went to the change position and back.
    auto moves = framesOfClass(writes, 0x40, 0xE0, 0x0A);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], (sim::Bytes{0xA5, 0x00, 0x05, 0x40, 0xE0, 0x0A, 0x1D, 0x70}));
    EXPECT_EQ(moves[1], (sim::Bytes{0xA5, 0x00, 0x05, 0x40, 0xE0, 0x0A, 0x01, 0x00}));
    // Codes (18 bytes), ink reset of ids 1, 2, 3, 0 (30), alignment (42), each framed with 8 more.
    auto records = framesOfClass(writes, 0x40, 0xE0, 0x81);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].size(), 26u);
    EXPECT_EQ(records[1].size(), 38u);
    EXPECT_EQ(records[2].size(), 50u);
    EXPECT_EQ(records[2][1], 0x00);
    EXPECT_EQ(records[2][2], 47);
    EXPECT_EQ(records[1][8 + 1], 4);  // four entries
    EXPECT_EQ((sim::Bytes(records[1].begin() + 10, records[1].begin() + 12)), (sim::Bytes{4, 1}));
    EXPECT_EQ(records[1][10 + 21 + 1], 0);  // the fourth entry is black, id 0
    // The printer applied them.
    sim::CartridgeBay bay = device.cartridgeBay();
    EXPECT_EQ(bay.stored[0], 0x50);
    EXPECT_EQ(bay.stored[1], 0x40);
    EXPECT_EQ(bay.alignment[1], 15);
    // The alignment page reached the printer as data.
    sim::Bytes data = device.dataReceived();
    EXPECT_NE(std::string(data.begin(), data.end()).find("ALIGNMENT PAGE"), std::string::npos);
    // And the printer's key has the choice and the values.
    EXPECT_EQ(keyValue("CartLeft"), std::string("\x50", 1));
    EXPECT_EQ(keyValue("CartRight"), std::string("\x40", 1));
    EXPECT_EQ(keyValue("AlignB"), std::string("\x0f", 1));
}

TEST_F(StatusWindowMachine, ABusyPrinterAbandonsTheAlignmentPageButAFailedSendStillAligns) {
    int alignDialogs = 0;
    std::vector<std::string> boxTexts;
    step([&] {
        framework::script().onDialog(221, [&](framework::Modal& m) {
            ++alignDialogs;
            framework::ui::click(GetDlgItem(m.window, IDCANCEL));
        });
        // Printing: the page is abandoned (2); Cancel on the box: no Align dialog.
        std::string page = machine::driverDirectory() + "\\2\\kt38algn.out";
        writeFile(page, "ALIGN");
        device.setBusy(true);
        framework::script().answerMessageBox(IDCANCEL);
        SendMessageA(g().cartridgePage, WM_COMMAND, MAKEWPARAM(sw::ID_ALIGN, BN_CLICKED), 0);
        EXPECT_EQ(alignDialogs, 0);
        // Not printing but no page file: the send fails (1); Cancel: the dialog is shown all the same.
        std::filesystem::remove(*machine::hostPath(page));
        device.setBusy(false);
        framework::script().answerMessageBox(IDCANCEL);
        SendMessageA(g().cartridgePage, WM_COMMAND, MAKEWPARAM(sw::ID_ALIGN, BN_CLICKED), 0);
        EXPECT_EQ(alignDialogs, 1);
        // Saving while printing: the settings box, Retry, then Cancel.
        device.setBusy(true);
        framework::script().answerMessageBox(IDRETRY);
        framework::script().answerMessageBox(IDCANCEL);
        sw::SendAlignment(g().cartridgePage);
        device.setBusy(false);
        for (auto& b : framework::script().messageBoxes()) boxTexts.push_back(b.text.substr(0, 30));
    });
    run("CART");
    ASSERT_EQ(boxTexts.size(), 4u);
    EXPECT_EQ(boxTexts[0], "I can not communicate with pri");
    EXPECT_EQ(boxTexts[1], "I can not communicate with pri");
    EXPECT_EQ(boxTexts[2], "The printer is printing and yo");
    EXPECT_EQ(boxTexts[3], "The printer is printing and yo");
    EXPECT_TRUE(device.cartridgeBay().recordsReceived.empty());  // nothing saved while printing
}

// Each field's example shows pattern boxes of the alignment page to choose
// between (the chosen one framed in green), each field its own.
TEST_F(StatusWindowMachine, TheAlignDialogShowsAnExampleForEachField) {
    std::vector<framework::Raster> examples;
    step([&] {
        writeFile(machine::driverDirectory() + "\\2\\kt38algn.out", "ALIGNMENT PAGE");
        framework::script().onDialog(221, [&](framework::Modal& m) {
            framework::drawWindow(m.window);
            for (int id = 1011; id <= 1016; ++id) examples.push_back(framework::currentPicture(GetDlgItem(m.window, id)));
            framework::ui::click(GetDlgItem(m.window, IDCANCEL));
        });
        SendMessageA(g().cartridgePage, WM_COMMAND, MAKEWPARAM(sw::ID_ALIGN, BN_CLICKED), 0);
    });
    run("CART");
    ASSERT_EQ(examples.size(), 6u);
    for (size_t i = 0; i < examples.size(); ++i) {
        const std::vector<uint32_t>& px = examples[i].pixels();
        std::set<uint32_t> colours(px.begin(), px.end());
        SCOPED_TRACE("field " + std::string(1, char('A' + i)));
        EXPECT_GE(colours.size(), 4u) << "paper, frames and ink, not a plain pattern";
        EXPECT_TRUE(colours.count(0x20A040)) << "the box to choose";
        for (size_t j = 0; j < i; ++j) EXPECT_NE(px, examples[j].pixels()) << "the same as field " << char('A' + j);
    }
}

TEST_F(StatusWindowMachine, TheSetupRunKeepsInstalledCartridgesAlignsAndEnds) {
    ASSERT_NO_FATAL_FAILURE(setSetupPending());
    writeFile(machine::driverDirectory() + "\\2\\kt38algn.out", "ALIGN");
    int setupDialogs = 0, alignDialogs = 0;
    framework::script().onDialog(270, [&](framework::Modal& m) {
        ++setupDialogs;
        framework::ui::click(GetDlgItem(m.window, IDOK));  // Continue: the codes are sent
    });
    framework::script().onDialog(221, [&](framework::Modal& m) {
        ++alignDialogs;
        framework::ui::click(GetDlgItem(m.window, IDOK));
    });
    step([&] { SendMessageA(g().cartridgePage, WM_COMMAND, MAKEWPARAM(sw::ID_INSTALL, BN_CLICKED), 0); });
    step([&] { ADD_FAILURE() << "the setup run ends after the alignment"; });
    run("SETUP \"Torvane K3820\"");
    framework::script().reset();
    EXPECT_EQ(setupDialogs, 1);
    EXPECT_EQ(alignDialogs, 1);
    for (auto& m : framework::script().unanswered()) EXPECT_NE(m.templateId, 102);
    auto records = device.cartridgeBay().recordsReceived;
    ASSERT_EQ(records.size(), 2u);  // the codes from dialog 270, then the alignment
    EXPECT_EQ(records[0].size(), 18u);
    EXPECT_EQ(records[1].size(), 42u);
    EXPECT_EQ(keyValue("RunOnce"), std::string("\x01", 1));
}
