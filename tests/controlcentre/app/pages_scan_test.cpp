// The Scan page on the real road: the first run's defaults in the registry
// and on the simulated device, the page shown in a frame, the scripted user
// moving sliders, scrolling through the Scan To entries, typing names and
// choosing folders and programs; then the page is hidden and the entries
// are read back from the registry and the Scan To menu from the device.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "controlcentre/app/page_scan.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settings_resources.h"
#include "controlcentre/app/settingsdlg.h"
#include "controlcentre/services/recordset.h"
#include "controlcentre/services/registrykey.h"
#include "platform/base/machine.h"
#include "platform/framework/controls.h"
#include "platform/framework/dialog.h"
#include "platform/framework/script.h"
#include "platform/framework/shell.h"
#include "platform/framework/ui.h"
#include "tests/controlcentre/app/pageframe.h"
#include "tests/controlcentre/services/servicesmachine.h"

namespace {

// A frame template id of its own, apart from the 9300 and 9301 used by the Copy and Control Form
// frames.
constexpr int kFrame = 9302;
const std::string kBase = "Software\\Torvane\\K3820 All-In-One";
const std::string kList = kBase + "\\ScanToEntries";
// The path the page shows for entry 1 after the first run, and again whenever entry 1's stored
// folder is empty; machine::hostPath maps it to a directory on the host.
const std::string kUserFolder = "c:\\My Documents\\My Pictures";

constexpr int kType = 2215, kContrast = 2216, kTypeText = 2218, kContrastText = 2217;
constexpr int kNumber = 2249, kSpin = 2251, kName = 2252, kApplication = 2224, kBrowse = 2128;
constexpr int kFileType = 2289, kClear = 2130, kDefaults = 2129, kInstructions = 2288, kLabel = 2290;

// fileType starts at 0xDEAD, so a record without a FileType value reads as neither 0 nor any
// listed type.
struct Entry {
    std::string name, application;
    DWORD fileType = 0xDEAD;
};

// The record of Scan To entry n as the registry holds it.
std::optional<Entry> storedEntry(DWORD n) {
    // Returns the first record whose ScanToIndex equals n. Records without that value are skipped,
    // and nullopt comes back when the key is missing or nothing matches.
    CRegRecordSet set;
    if (set.Open(kList) != 0) return std::nullopt;
    for (set.MoveFirst(); set.GetPosition() < set.GetRecordCount(); set.MoveNext()) {
        DWORD index = 0;
        if (!set.GetDWord("ScanToIndex", index) || index != n) continue;
        Entry e;
        set.GetString("DisplayName", e.name);
        set.GetString("Application", e.application);
        set.GetDWord("FileType", e.fileType);
        return e;
    }
    return std::nullopt;
}

// A record written as an older program may have left it: only the values
// named (empty texts and ~0 for values left out).
void addRecord(DWORD n, const std::string& name, const std::string& application, DWORD fileType) {
    CRegRecordSet set;
    ASSERT_EQ(set.Open(kList), 0);
    ASSERT_GE(set.AddNew(), 0);
    set.SetDWord("ScanToIndex", n);
    if (!name.empty()) set.SetString("DisplayName", name);
    if (!application.empty()) set.SetString("Application", application);
    // 0xFFFFFFFF is the caller's way of saying the FileType value is left out, just as an empty
    // name or application leaves out that string.
    if (fileType != 0xFFFFFFFF) set.SetDWord("FileType", fileType);
    set.ClearNewFlag();
}

// Reads one value from the Scan subkey, or gives 0xDEAD when the key or the value is absent.
DWORD scanValue(const char* name) {
    CRegistryKey k;
    DWORD v = 0xDEAD;
    if (k.Open(HKEY_LOCAL_MACHINE, kBase + "\\Scan")) k.GetDWord(name, v);
    return v;
}

// The device keeps the name in a fixed byte buffer. Cutting at the first NUL gives, for example,
// "User Folder:1". If the buffer holds no NUL, find returns npos and substr keeps the whole
// buffer.
std::string menuName(const sim::ScanToEntry& e) {
    std::string s(reinterpret_cast<const char*>(e.name.data()), e.name.size());
    return s.substr(0, s.find('\0'));
}

class ScanPage : public ServicesMachine {
protected:
    void SetUp() override {
        ServicesMachine::SetUp();
        // Clears the modal answers and recorded message boxes left by any earlier test.
        framework::script().reset();
        // The first run: defaults in the registry, then sent to the device.
        services.InitializeServices();
        services.SyncSettings();
        ASSERT_EQ(device.scanToMenu().size(), 2u);
        theServices.RegisterAlertWindow(client);
        ASSERT_TRUE(createPageFrame(frame, kFrame));
    }
    void TearDown() override {
        dropPage();
        if (frame.m_hWnd) frame.DestroyWindow();
        theServices.UnregisterAlertWindow();
        framework::script().reset();
        ServicesMachine::TearDown();
    }
    // The page is made on first use only. Holding it in a unique_ptr lets dropPage destroy it and
    // let a later show() build a new one that reads the registry afresh.
    void show() {
        if (!page) {
            page = std::make_unique<CScanPage>(nullptr);
            ASSERT_TRUE(page->Create(CScanPage::IDD, &frame));
        }
        ShowWindow(page->m_hWnd, SW_SHOW);
    }
    void hide() { ShowWindow(page->m_hWnd, SW_HIDE); }
    void dropPage() {
        if (page && page->m_hWnd) page->DestroyWindow();
        page.reset();
    }
    HWND item(int id) { return GetDlgItem(page->m_hWnd, id); }
    std::string text(int id) { return framework::ui::text(item(id)); }
    bool enabled(int id) { return IsWindowEnabled(item(id)) != FALSE; }
    // Moves one spin step at a time and reads the number back after each step, so every step goes
    // through the page's own move to another entry, including saving the entry it leaves.
    void spinTo(int n) {
        while (std::stoi(text(kNumber)) < n) framework::ui::spin(item(kSpin), +1);
        while (std::stoi(text(kNumber)) > n) framework::ui::spin(item(kSpin), -1);
    }
    // CB_GETCURSEL gives -1 when no item is selected, which the out-of-list file type test
    // expects.
    int selectedType() { return static_cast<int>(SendMessageA(item(kFileType), CB_GETCURSEL, 0, 0)); }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        // Only boxes recorded since the last script().reset() are returned.
        for (const auto& b : framework::script().messageBoxes()) out.push_back(b.text);
        return out;
    }

    framework::CDialog frame{kFrame};
    std::unique_ptr<CScanPage> page;
};

TEST_F(ScanPage, FirstEntryIsTheUserFolderChosenWithAFolderChooser) {
    show();
    EXPECT_EQ(text(kNumber), "1");
    EXPECT_EQ(text(kLabel), "User Folder:");
    // rfind(prefix, 0) == 0 checks only that the instructions begin with this sentence.
    EXPECT_EQ(text(kInstructions).rfind("The first menu entry is always your User Folder.", 0), 0u);
    EXPECT_EQ(text(kName), "User Folder");
    EXPECT_EQ(text(kApplication), kUserFolder);
    EXPECT_EQ(selectedType(), 0);
    EXPECT_FALSE(enabled(kName));
    EXPECT_TRUE(enabled(kApplication));
    EXPECT_TRUE(enabled(kBrowse));
    EXPECT_TRUE(enabled(kFileType));
    EXPECT_TRUE(enabled(kClear));
    // Typing into the disabled name box leaves "User Folder" in place.
    framework::ui::type(item(kName), "X");
    EXPECT_EQ(text(kName), "User Folder");

    framework::Modal chooser;
    // Handles the next folder chooser: it keeps a copy of the request for the checks below and
    // answers with C:\Scans.
    framework::script().on(framework::ModalKind::Folder, nullptr, [&](framework::Modal& m) {
        chooser = m;
        m.path = "C:\\Scans";
        m.answered = true;
    });
    framework::ui::click(item(kBrowse));
    EXPECT_EQ(chooser.text, "Select the Scan To user directory");
    EXPECT_EQ(chooser.flags, BIF_RETURNONLYFSDIRS);
    EXPECT_EQ(text(kApplication), "C:\\Scans");
    framework::ui::selectComboItem(item(kFileType), 1);
    hide();

    auto e = storedEntry(1);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "User Folder");
    EXPECT_EQ(e->application, "C:\\Scans");
    EXPECT_EQ(e->fileType, 1u);
    auto menu = device.scanToMenu();
    ASSERT_TRUE(menu.count(1));
    EXPECT_EQ(menu[1].fileType, 1);
    // The device menu name is the display name, a colon and the entry number.
    EXPECT_EQ(menuName(menu[1]), "User Folder:1");
}

TEST_F(ScanPage, EmptyUserFolderIsStoredEmptyAndTheUserFolderMade) {
    show();
    framework::ui::retype(item(kApplication), "");
    // The host directory is removed before the page is hidden, so finding it again afterwards
    // shows that leaving the page made it.
    std::filesystem::remove_all(*machine::hostPath(kUserFolder));
    hide();
    auto e = storedEntry(1);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->application, "");
    EXPECT_TRUE(std::filesystem::is_directory(*machine::hostPath(kUserFolder)));
    // Shown again, the empty folder reads as the user folder.
    show();
    EXPECT_EQ(text(kApplication), kUserFolder);
}

TEST_F(ScanPage, SecondEntryIsEmailWithOnlyItsFileTypeToChoose) {
    show();
    spinTo(2);
    EXPECT_EQ(text(kLabel), "User Folder:");
    EXPECT_EQ(text(kInstructions).rfind("The second menu entry is always Scan To Email.", 0), 0u);
    EXPECT_EQ(text(kName), "Email");
    EXPECT_EQ(text(kApplication), kUserFolder);
    EXPECT_EQ(selectedType(), 3);
    EXPECT_FALSE(enabled(kName));
    EXPECT_FALSE(enabled(kApplication));
    EXPECT_FALSE(enabled(kBrowse));
    EXPECT_TRUE(enabled(kFileType));
    framework::ui::selectComboItem(item(kFileType), 4);
    hide();
    EXPECT_EQ(storedEntry(2)->fileType, 4u);
    EXPECT_EQ(device.scanToMenu()[2].fileType, 4);
}

TEST_F(ScanPage, NewProgramEntryIsSavedOnMovingOnAndReachesTheDevice) {
    writeMachineFile("Apps/paint.exe", "MZ");
    show();
    spinTo(3);
    EXPECT_EQ(text(kLabel), "Application:");
    EXPECT_EQ(text(kInstructions).rfind("All other menu entries are user definable.", 0), 0u);
    EXPECT_EQ(text(kName), "");
    EXPECT_TRUE(enabled(kName));
    // Until entry 3 has a name, the program, browse, file type and clear controls stay disabled.
    for (int id : {kApplication, kBrowse, kFileType, kClear}) EXPECT_FALSE(enabled(id)) << id;

    // The box keeps 13 of the 15 characters: "Paint Program" is 13 long, the same limit the
    // 13-character message below reports.
    framework::ui::type(item(kName), "Paint Program X");  // 15 characters typed
    EXPECT_EQ(text(kName), "Paint Program");
    for (int id : {kApplication, kBrowse, kFileType, kClear}) EXPECT_TRUE(enabled(id)) << id;

    framework::Modal chooser;
    // The first chooser answers with an existing program; the one installed at the second browse
    // gives no path, which the test treats as cancelled.
    framework::script().on(framework::ModalKind::FileOpen, nullptr, [&](framework::Modal& m) {
        chooser = m;
        m.path = "C:\\Apps\\paint.exe";
        m.answered = true;
    });
    framework::ui::click(item(kBrowse));
    EXPECT_EQ(chooser.caption, "*.exe");  // the initial name
    EXPECT_EQ(chooser.flags, DWORD(OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST));
    EXPECT_EQ(text(kApplication), "C:\\Apps\\paint.exe");
    framework::ui::selectComboItem(item(kFileType), 2);

    spinTo(4);  // saves entry 3
    auto e = storedEntry(3);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "Paint Program");
    EXPECT_EQ(e->application, "C:\\Apps\\paint.exe");
    EXPECT_EQ(e->fileType, 2u);
    EXPECT_EQ(text(kName), "");
    EXPECT_EQ(text(kApplication), "");
    EXPECT_FALSE(storedEntry(4));  // looked at, never named: no record

    // Back on entry 3 the program is shown, and "..." starts at it.
    spinTo(3);
    EXPECT_EQ(text(kName), "Paint Program");
    EXPECT_EQ(selectedType(), 2);
    framework::script().on(framework::ModalKind::FileOpen, nullptr, [&](framework::Modal& m) {
        chooser = m;
        m.answered = true;  // cancelled
    });
    framework::ui::click(item(kBrowse));
    EXPECT_EQ(chooser.caption, "C:\\Apps\\paint.exe");
    EXPECT_EQ(text(kApplication), "C:\\Apps\\paint.exe");
    // The program's path takes at most 128 characters.
    framework::ui::retype(item(kApplication), "C:\\" + std::string(130, 'p'));
    // "C:\" plus 130 characters would be 133; the edit keeps 128.
    EXPECT_EQ(text(kApplication).size(), 128u);

    hide();
    EXPECT_EQ(storedEntry(3)->application.size(), 128u);
    auto menu = device.scanToMenu();
    ASSERT_TRUE(menu.count(3));
    EXPECT_EQ(menuName(menu[3]), "Paint Program:3");
    EXPECT_EQ(menu[3].fileType, 2);
    // Only entries 1, 2 and 3 are on the device; entry 4 was looked at but never named, so it sent
    // nothing.
    EXPECT_EQ(menu.size(), 3u);
}

TEST_F(ScanPage, ClearedEntryIsDeletedAndLeavesTheMenu) {
    addRecord(7, "Editor", "C:\\Apps\\edit.exe", 3);
    // Puts entry 7 on the device first, so the test can see it leave the menu when it is cleared.
    ASSERT_EQ(services.UploadScanToMenu(), tvn::TX_OK);
    ASSERT_TRUE(device.scanToMenu().count(7));
    show();
    spinTo(7);
    EXPECT_EQ(text(kName), "Editor");
    EXPECT_EQ(text(kApplication), "C:\\Apps\\edit.exe");
    EXPECT_EQ(selectedType(), 3);
    EXPECT_TRUE(enabled(kClear));
    framework::ui::click(item(kClear));
    // Clear empties the entry on the page and disables the program and clear controls, just as on
    // an unnamed entry.
    EXPECT_EQ(text(kName), "");
    EXPECT_EQ(text(kApplication), "");
    EXPECT_FALSE(enabled(kApplication));
    EXPECT_FALSE(enabled(kClear));
    hide();
    EXPECT_FALSE(storedEntry(7));
    auto menu = device.scanToMenu();
    EXPECT_FALSE(menu.count(7));
    EXPECT_TRUE(menu.count(1));
    EXPECT_TRUE(menu.count(2));
}

TEST_F(ScanPage, SlidersAreSavedSentAndTheMenuUploadedOnLeaving) {
    // Removes entry 1 from the device only. The check at the end shows that leaving the page
    // uploads the whole menu again.
    services.ClearScanToEntry(1);  // the device's menu now differs from the registry's
    show();
    // The first run's settings: Color Normal, contrast 2.
    EXPECT_EQ(text(kTypeText), "Color Normal");
    EXPECT_EQ(text(kContrastText), "Normal");
    framework::ui::dragSlider(item(kType), 1);
    framework::ui::dragSlider(item(kContrast), 0);
    EXPECT_EQ(text(kTypeText), "Black Normal");
    EXPECT_EQ(text(kContrastText), "Lightest");
    hide();
    EXPECT_EQ(scanValue("Mode"), 1u);
    // Contrast position 0 is stored as 4, the same reversal the Copy page's contrast slider shows.
    EXPECT_EQ(scanValue("Contrast"), 4u);
    tvn::ScanSettings back;
    ASSERT_EQ(services.GetScanSettings(back), tvn::TX_OK);
    EXPECT_EQ(back.Mode, 1);
    EXPECT_EQ(back.Contrast, 4);
    EXPECT_TRUE(device.scanToMenu().count(1));

    // Defaults put the sliders back; leaving applies them.
    show();
    EXPECT_EQ(text(kTypeText), "Black Normal");
    framework::ui::click(item(kDefaults));
    EXPECT_EQ(text(kTypeText), "Color Normal");
    EXPECT_EQ(text(kContrastText), "Normal");
    hide();
    // Defaults store Mode 4 and Contrast 2, the values shown as Color Normal and Normal.
    EXPECT_EQ(scanValue("Mode"), 4u);
    EXPECT_EQ(scanValue("Contrast"), 2u);
}

TEST_F(ScanPage, LeavingWithoutChangesSendsNothing) {
    services.ClearScanToEntry(1);
    show();
    // Moving to entry 2 and back without editing marks nothing as changed.
    spinTo(2);
    spinTo(1);
    device.clearLog();
    hide();
    EXPECT_TRUE(writes().empty());
    // Entry 1 is still missing from the device, so with nothing changed the menu is not uploaded
    // again either.
    EXPECT_FALSE(device.scanToMenu().count(1));
    EXPECT_TRUE(framework::script().messageBoxes().empty());
}

TEST_F(ScanPage, UnsentMenuIsLeftForALaterUpload) {
    show();
    framework::ui::dragSlider(item(kType), 2);
    // With the device set silent, the mode still reaches the registry, and the upload is left
    // pending for later.
    sim::Faults f;
    f.silent = true;
    setFaults(f);
    hide();
    EXPECT_EQ(scanValue("Mode"), 2u);
    EXPECT_TRUE(CMFPServices::IsRefreshPending());
}

// Moving to another entry after an edit that cannot be saved: the message,
// and the page stays on the entry with the user's edits.
TEST_F(ScanPage, FailedSaveKeepsTheEntry) {
    // Each row brings its own cause of failure: a user for whom the registry list is read-only, or
    // a name one character past the 13 the menu takes.
    const struct {
        const char* why;
        std::function<void()> before;   // before the page is made
        std::function<void(HWND)> edit;  // the user's edit of entry 3's name
        std::vector<std::string> boxes;
    } rows[] = {
        {"registry read-only for a limited user", [] { machine::setSetting("User", "Bob"); },
         [](HWND name) { framework::ui::type(name, "Prog"); }, {"Error saving Scan To entry!"}},
        {"name longer than the menu takes", [] {},
         [](HWND name) { SetWindowTextA(name, "Fourteen chars"); },
         {"Please enter no more than 13 characters.", "Error saving Scan To entry!"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        r.before();
        show();
        spinTo(3);
        r.edit(item(kName));
        const std::string typed = text(kName);
        // Trying to move to entry 4 saves entry 3 first; that save fails, so the move is refused.
        framework::ui::spin(item(kSpin), +1);
        EXPECT_EQ(boxTexts(), r.boxes);
        for (const auto& b : framework::script().messageBoxes())
            if (b.text == "Error saving Scan To entry!") {
                EXPECT_TRUE(b.flags & MB_ICONEXCLAMATION);
            }
        EXPECT_EQ(text(kNumber), "3");
        EXPECT_EQ(page->entryNumber, 3u);
        EXPECT_EQ(text(kName), typed);
        EXPECT_EQ(page->entryChanged, 1);
        // Still marked: the next try to move on saves (and fails) again.
        framework::ui::spin(item(kSpin), +1);
        // The second try shows the same boxes again, so their count doubles.
        EXPECT_EQ(boxTexts().size(), 2 * r.boxes.size());
        EXPECT_EQ(text(kNumber), "3");
        // Puts back the administrator, a new page, an empty script and the first run's records 1
        // and 2 (types 0 and 3), so the next row starts from the same state.
        machine::setSetting("User", "Administrator");
        dropPage();
        framework::script().reset();
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, kList.c_str());
        addRecord(1, "User Folder", kUserFolder, 0);
        addRecord(2, "Email", kUserFolder, 3);
    }
}

}  // namespace

namespace {

// Entry numbers the read-only edit can only get from outside: the
// framework's messages, then the entry shown is shown again.
TEST_F(ScanPage, EntryNumbersOutsideTheMenuAreRefused) {
    // The edit accepts only 1 to 14. Text set from outside is refused with the framework's
    // message, and the entry shown stays in place.
    const struct {
        const char* number;
        const char* box;
    } rows[] = {{"20", "Please enter an integer between 1 and 14."}, {"0", "Please enter an integer between 1 and 14."},
                {"x", "Please enter a positive integer."}};
    show();
    spinTo(2);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.number);
        framework::script().reset();
        // Setting the text directly is the only way to reach these values, and it runs the page's
        // validation.
        SetWindowTextA(item(kNumber), r.number);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{r.box});
        EXPECT_EQ(text(kNumber), "2");
        EXPECT_EQ(text(kName), "Email");
        EXPECT_EQ(page->entryNumber, 2u);
    }
    // After the refusals the spinner still moves on from 2 to 3.
    framework::ui::spin(item(kSpin), +1);
    EXPECT_EQ(text(kNumber), "3");
}

TEST_F(ScanPage, OldRecordLackingAValueIsWrittenAnew) {
    const struct {
        const char* why;
        const char* application;
        DWORD fileType;
    } rows[] = {{"no file type", "C:\\old.exe", 0xFFFFFFFF}, {"no program", "", 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        addRecord(3, "Old", r.application, r.fileType);
        show();
        spinTo(3);
        EXPECT_EQ(text(kName), "Old");
        framework::ui::retype(item(kName), "New");
        framework::ui::retype(item(kApplication), "C:\\new.exe");
        spinTo(4);
        EXPECT_TRUE(boxTexts().empty());
        auto e = storedEntry(3);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->name, "New");
        EXPECT_EQ(e->application, "C:\\new.exe");
        // A missing file type is saved as 0; the stored 1 is kept.
        EXPECT_EQ(e->fileType, r.fileType == 1 ? 1u : 0u);
        dropPage();
        // Deleting the list stops the next row's addRecord from leaving a second record 3, because
        // storedEntry returns only the first one it finds.
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, kList.c_str());
    }
}

TEST_F(ScanPage, EditedEntryThatCannotBeSavedOnLeavingIsReported) {
    machine::setSetting("User", "Bob");  // the machine's list is read-only for this user
    show();
    spinTo(3);
    framework::ui::type(item(kName), "New");
    hide();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Error saving Scan To entry!"});
    machine::setSetting("User", "Administrator");
    // The refused write left no record 3.
    EXPECT_FALSE(storedEntry(3));
    // Unedited, a failing save says nothing.
    framework::script().reset();
    show();
    hide();
    // Showing and hiding with no edit tries no save that would need reporting, so no box appears.
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(ScanPage, StoredFileTypeOutsideTheListShowsNoneAndIsSavedAsTheFirst) {
    // Type 9 is outside the combo's items: nothing is shown as selected, and the save writes 0 to
    // both the registry and the device.
    addRecord(5, "Viewer", "C:\\Apps\\view.exe", 9);
    show();
    spinTo(5);
    EXPECT_EQ(text(kName), "Viewer");
    EXPECT_EQ(selectedType(), -1);
    framework::ui::retype(item(kName), "Viewer 2");
    hide();
    EXPECT_EQ(storedEntry(5)->fileType, 0u);
    EXPECT_EQ(device.scanToMenu()[5].fileType, 0);
}

TEST_F(ScanPage, CancelledChoosersChangeNothing) {
    show();
    // An empty answer cancels the folder chooser, which leaves the path shown and page->changed at
    // 0.
    framework::script().answerFolder("");
    framework::ui::click(item(kBrowse));
    EXPECT_EQ(text(kApplication), kUserFolder);
    EXPECT_EQ(page->changed, 0);
    spinTo(3);
    framework::ui::type(item(kName), "Prog");
    framework::script().answerFile("");
    framework::ui::click(item(kBrowse));
    EXPECT_EQ(text(kApplication), "");
    // A program that does not exist is refused by the chooser.
    framework::script().answerFile("C:\\Apps\\missing.exe");
    framework::ui::click(item(kBrowse));
    EXPECT_EQ(text(kApplication), "");
}

// The page in the settings dialog: opened from the Welcome page, left with
// OK and with the dialog's end.
class ScanPageInSettings : public ServicesMachine {
protected:
    void SetUp() override {
        ServicesMachine::SetUp();
        framework::script().reset();
        services.InitializeServices();
        services.SyncSettings();
        theServices.RegisterAlertWindow(client);
        ASSERT_TRUE(dlg.Create(ccapp::IDD_SETTINGS_FRAME));
        ShowWindow(dlg.m_hWnd, SW_SHOW);
    }
    void TearDown() override {
        if (dlg.m_hWnd) dlg.DestroyWindow();
        theServices.UnregisterAlertWindow();
        framework::script().reset();
        ServicesMachine::TearDown();
    }
    // Gives a null window for a page the dialog has not made yet.
    HWND page(int index) { return dlg.pages[index] ? dlg.pages[index]->m_hWnd : HWND(0); }
    HWND item(int id) { return GetDlgItem(page(CSettingsDlg::Scan), id); }
    // Control 2126 on the Welcome page opens the Scan page.
    void openScan() { framework::ui::click(GetDlgItem(page(CSettingsDlg::Welcome), 2126)); }

    CSettingsDlg dlg;
};

TEST_F(ScanPageInSettings, EntriesReachTheDeviceWhenThePageIsLeft) {
    openScan();
    ASSERT_TRUE(IsWindowVisible(page(CSettingsDlg::Scan)));
    // Two spin steps move from entry 1 to entry 3.
    framework::ui::spin(item(kSpin), +1);
    framework::ui::spin(item(kSpin), +1);
    framework::ui::type(item(kName), "Notes");
    framework::ui::retype(item(kApplication), "C:\\Apps\\notes.exe");
    // OK goes back to Welcome, and leaving the Scan page saves entry 3 and uploads the menu.
    framework::ui::click(GetDlgItem(dlg.m_hWnd, ccapp::IDC_SETTINGS_OK));
    EXPECT_TRUE(IsWindowVisible(page(CSettingsDlg::Welcome)));
    EXPECT_EQ(storedEntry(3)->application, "C:\\Apps\\notes.exe");
    EXPECT_EQ(menuName(device.scanToMenu()[3]), "Notes:3");

    // Open again, edit, and end the dialog on the page.
    openScan();
    // The dialog keeps the page, so it opens again on entry 3 with its name.
    EXPECT_EQ(framework::ui::text(item(kNumber)), "3");
    EXPECT_EQ(framework::ui::text(item(kName)), "Notes");
    framework::ui::selectComboItem(item(kFileType), 1);
    // Ending the dialog while on the page still saves the new file type and sends it to the
    // device.
    dlg.DestroyWindow();
    EXPECT_EQ(storedEntry(3)->fileType, 1u);
    EXPECT_EQ(device.scanToMenu()[3].fileType, 1);
}

}  // namespace
