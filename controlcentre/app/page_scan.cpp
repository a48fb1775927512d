/*
 * Edits the scan type and contrast and the fourteen Scan To menu entries, each entry a record in
 * entries_ keyed by its number. Showing the page reads the settings from theServices and loads the
 * current entry. Slider moves set changed, and entry edits also set entryChanged. Moving to
 * another number saves the edited entry before loading the next; hiding saves the current entry
 * and, if anything changed, sends the settings and uploads the menu. writing_ wraps each fill of
 * the controls so that the EN_CHANGE it causes is not taken as a user edit.
 */
#include "controlcentre/app/page_scan.h"

#include <cstring>

#include "controlcentre/app/page_controls.h"
#include "controlcentre/app/page_resources.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settingsdlg.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/strings.h"
#include "platform/framework/controls.h"
#include "platform/framework/shell.h"

namespace {

constexpr int kType = 2215, kContrast = 2216, kTypeText = 2218, kContrastText = 2217;
constexpr int kNumber = 2249, kSpin = 2251, kName = 2252, kApplication = 2224, kBrowse = 2128;
constexpr int kFileType = 2289, kClear = 2130, kDefaults = 2129, kInstructions = 2288, kApplicationLabel = 2290;
constexpr int kHeading = 2210;
// Entries are numbered 1 to 14; both the spin's range and the number's validation use this.
constexpr int kEntries = 14;

constexpr UINT IDS_LIST = 5548;  // "ScanToEntries"
constexpr UINT IDS_SAVE_FAILED = 5552;
constexpr UINT IDS_PROGRAM_FILTER = 5553;
constexpr UINT IDS_PROGRAM_EXTENSION = 5554;
constexpr UINT IDS_FOLDER_TITLE = 5555;
constexpr UINT IDS_OTHER_ENTRIES = 5568;
constexpr UINT IDS_FIRST_ENTRY = 5574;
constexpr UINT IDS_SECOND_ENTRY = 5575;
constexpr UINT IDS_APPLICATION_LABEL = 5576;
constexpr UINT IDS_FOLDER_LABEL = 5577;

// A file type is stored as its index in this list, so the order matters, and kFileTypeCount has to
// equal the list's length.
const char* const kFileTypes[] = {"BMP", "JPG", "TIF", "TXT", "RTF"};
constexpr int kFileTypeCount = 5;

using ccapp::loadString;
std::string S(UINT id) { return tvn::servicesString(id); }

}  // namespace

CScanPage::CScanPage(CSettingsDlg* dlg) : CSkinDialog(IDD), settings_(dlg) {
    module = ccapp::kAppModule;
    ccapp::registerPageResources();
}

BOOL CScanPage::OnInitDialog() {
    CMFPServices::GetDefaultScanSettings(settings);
    // Value texts: the scan type by slider position, the contrast by value.
    for (UINT i = 0; i < 6; ++i) typeTexts_[i] = ccapp::IDS_COPY_TYPE_FIRST + i;
    for (UINT i = 0; i < 5; ++i) contrastTexts_[i] = ccapp::IDS_CONTRAST_FIRST + i;
    // EN_CHANGE raised while the base class fills the controls is ignored as long as writing_ is
    // set.
    writing_ = true;
    CSkinDialog::OnInitDialog();
    // TBM_SETRANGE takes the maximum in the high word, so type runs 0 to 5 for six texts and
    // contrast 0 to 4 for five.
    SendDlgItemMessageA(m_hWnd, kType, TBM_SETRANGE, TRUE, (5 << 16));
    SendDlgItemMessageA(m_hWnd, kContrast, TBM_SETRANGE, TRUE, (4 << 16));
    defaultsButton.SetBitmaps(ccapp::IDB_BUTTON_NORMAL, ccapp::IDB_BUTTON_PRESSED, ccapp::IDB_BUTTON_FOCUSED, 0);
    clearButton.SetBitmaps(ccapp::IDB_BUTTON_NORMAL, ccapp::IDB_BUTTON_PRESSED, ccapp::IDB_BUTTON_FOCUSED, 0);
    if (settings_) settings_->StyleHeaderLabel(heading);
    // UDM_SETRANGE takes the upper limit in the low word and the lower limit in the high word, so
    // the spin runs 1 to 14.
    SendDlgItemMessageA(m_hWnd, kSpin, UDM_SETRANGE, 0, MAKELPARAM(kEntries, 1));
    SendDlgItemMessageA(m_hWnd, kSpin, UDM_SETPOS, 0, MAKELPARAM(1, 0));
    for (const char* type : kFileTypes)
        SendDlgItemMessageA(m_hWnd, kFileType, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type));
    entries_.Open(CMFPServices::GetRootKeyName() + "\\" + loadString(IDS_LIST));
    SetDlgItemTextA(m_hWnd, kInstructions, loadString(IDS_OTHER_ENTRIES).c_str());
    writing_ = false;
    initialised = 1;
    changed = 0;
    entryChanged = 0;
    return TRUE;
}

void CScanPage::DoDataExchange(framework::CDataExchange* dx) {
    framework::DDX_Control(dx, kHeading, heading);
    framework::DDX_Control(dx, kDefaults, defaultsButton);
    framework::DDX_Control(dx, kClear, clearButton);
    const bool save = dx->m_bSaveAndValidate != 0;
    if (save) {
        settings.Mode = static_cast<BYTE>(SendDlgItemMessageA(m_hWnd, kType, TBM_GETPOS, 0, 0));
        // The contrast slider is reversed: position p stores 4 - p, so the leftmost position
        // stores 4 and the rightmost stores 0, the first contrast text.
        settings.Contrast = static_cast<BYTE>(4 - SendDlgItemMessageA(m_hWnd, kContrast, TBM_GETPOS, 0, 0));
    } else {
        // Stored values out of range are shown at the nearest end.
        SendDlgItemMessageA(m_hWnd, kType, TBM_SETPOS, TRUE, settings.Mode > 5 ? 5 : settings.Mode);
        SendDlgItemMessageA(m_hWnd, kContrast, TBM_SETPOS, TRUE, settings.Contrast > 4 ? 0 : 4 - settings.Contrast);
    }
    framework::DDX_Text(dx, kApplication, application);
    framework::DDV_MaxChars(dx, application, kApplicationChars);
    framework::DDX_Text(dx, kName, displayName);
    framework::DDV_MaxChars(dx, displayName, kNameChars);
    framework::DDX_Text(dx, kNumber, entryNumber);
    framework::DDV_MinMaxUInt(dx, entryNumber, 1, kEntries);
    framework::DDX_CBIndex(dx, kFileType, fileType);
    if (!save) UpdateTexts();
}

void CScanPage::UpdateTexts() {
    int type = static_cast<int>(SendDlgItemMessageA(m_hWnd, kType, TBM_GETPOS, 0, 0));
    int contrast = 4 - static_cast<int>(SendDlgItemMessageA(m_hWnd, kContrast, TBM_GETPOS, 0, 0));
    SetDlgItemTextA(m_hWnd, kTypeText, type >= 0 && type < 6 ? loadString(typeTexts_[type]).c_str() : "");
    SetDlgItemTextA(m_hWnd, kContrastText,
                    contrast >= 0 && contrast < 5 ? loadString(contrastTexts_[contrast]).c_str() : "");
}

void CScanPage::fillControls() {
    // The previous flag is restored rather than cleared, so a fill during OnInitDialog, where
    // writing_ is already set, does not end the suppression early.
    const bool was = writing_;
    writing_ = true;
    UpdateData(FALSE);
    writing_ = was;
}

void CScanPage::markEntryChanged() {
    entryChanged = 1;
    changed = 1;
}

int CScanPage::FindEntry(int n) {
    // Returns a negative value when no record carries index n. After a non-negative result, the
    // reads, writes and Delete that follow use entries_ without a position.
    return ccapp::findRecord(entries_, S(tvn::IDS_SCANTO_INDEX), static_cast<unsigned>(n));
}

void CScanPage::LoadEntry(int n) {
    bool success = false;
    if (FindEntry(n) >= 0) {
        entries_.GetString(S(tvn::IDS_SCANTO_DISPLAYNAME), displayName);
        entries_.GetString(S(tvn::IDS_APPLICATION), application);
        // Entry 1 with an empty stored folder shows the user folder, and entry 2 always shows it,
        // whatever its record holds.
        if (n == 1 && application.empty()) application = CMFPServices::GetUserFolder();
        if (n == 2) application = CMFPServices::GetUserFolder();
        DWORD type = 0;
        success = entries_.GetDWord(S(tvn::IDS_FILE_TYPE), type);
        // A type the list does not hold shows no selection.
        if (success) fileType = type < DWORD(kFileTypeCount) ? int(type) : -1;
    }
    // Entries 1 and 2 get their own instructions and a folder label; 3 and up share the
    // application texts.
    const UINT instructions = n == 1 ? IDS_FIRST_ENTRY : n == 2 ? IDS_SECOND_ENTRY : IDS_OTHER_ENTRIES;
    SetDlgItemTextA(m_hWnd, kInstructions, loadString(instructions).c_str());
    SetDlgItemTextA(m_hWnd, kApplicationLabel, loadString(n <= 2 ? IDS_FOLDER_LABEL : IDS_APPLICATION_LABEL).c_str());
    folderMode = n == 1 ? 1 : 0;
    fillControls();
    entryChanged = 0;
    // The entry's other controls unlock only when a record was found and its file type was read.
    EnableEntryControls(success);
}

bool CScanPage::SaveEntry(int n) {
    if (!UpdateData(TRUE)) return false;  // the framework has told the user why
    const bool found = FindEntry(n) >= 0;
    if (!found && entries_.AddNew() < 0) return false;
    bool ok = false;
    if (!displayName.empty()) {
        // No selection is stored as the list's first type.
        const DWORD type = fileType >= 0 && fileType < kFileTypeCount ? DWORD(fileType) : 0;
        // Every value must reach the record: a refused one would be lost
        // while the save looked complete.
        auto write = [&] {
            bool all = entries_.SetDWord(S(tvn::IDS_SCANTO_INDEX), DWORD(n));
            all = entries_.SetString(S(tvn::IDS_SCANTO_DISPLAYNAME), displayName) && all;
            all = entries_.SetString(S(tvn::IDS_APPLICATION), application) && all;
            return entries_.SetDWord(S(tvn::IDS_FILE_TYPE), type) && all;
        };
        ok = write();
        // A record lacking one of the values (an older program's) takes no
        // new value: it is written anew.
        if (!ok && found && entries_.Delete(entries_.GetPosition()) == 1 && entries_.AddNew() >= 0) ok = write();
        // An empty user folder is stored empty (it means the default one),
        // which must exist for the scans: the service makes it when missing.
        if (n == 1 && application.empty()) application = CMFPServices::GetUserFolder();
    } else {
        // An empty name deletes the record at the current position; for an entry that had no
        // record, that is the one AddNew just made.
        ok = entries_.Delete(entries_.GetPosition()) == 1;
    }
    entries_.ClearNewFlag();
    // An entry that could not be saved keeps its mark, so moving on later
    // tries again instead of dropping the user's edits.
    if (ok) entryChanged = 0;
    return ok;
}

void CScanPage::ResetEntry() {
    // Entries 3 and up are cleared entirely, entry 1 falls back to the user folder, and entry 2
    // keeps its name and application; each entry's type returns to the first type.
    if (entryNumber >= 3) {
        application.clear();
        displayName.clear();
        fileType = 0;
    } else if (entryNumber == 1) {
        application = CMFPServices::GetUserFolder();
        fileType = 0;
    } else {
        fileType = 0;
    }
    fillControls();
    EnableEntryControls(false);
}

void CScanPage::EnableEntryControls(bool on) {
    auto enable = [this](int id, bool e) { ::EnableWindow(::GetDlgItem(m_hWnd, id), e ? TRUE : FALSE); };
    // For entries 3 and up the name stays editable and on decides the rest. Entries 1 and 2 lock
    // the name, allow application and browse only for entry 1, and always allow file type and
    // Clear.
    if (entryNumber >= 3) {
        enable(kName, true);
        for (int id : {kApplication, kBrowse, kFileType, kClear}) enable(id, on);
        return;
    }
    enable(kName, false);
    enable(kApplication, entryNumber == 1);
    enable(kBrowse, entryNumber == 1);
    enable(kFileType, true);
    enable(kClear, true);
}

void CScanPage::entryNumberChanged() {
    if (!initialised) return;
    const unsigned old = entryNumber;
    char text[32] = "";
    GetDlgItemTextA(m_hWnd, kNumber, text, sizeof text);
    if (std::to_string(old) == text) return;  // the number shown is the entry's
    bool moved = false;
    if (entryChanged) {
        // SaveEntry's exchange has already read the new number into entryNumber, while the name,
        // application and type still belong to the old entry, which is why the save uses old.
        if (SaveEntry(static_cast<int>(old))) {
            moved = true;
        } else {
            framework::AfxMessageBox(loadString(IDS_SAVE_FAILED), MB_OK | MB_ICONEXCLAMATION);
        }
    } else {
        moved = UpdateData(TRUE) != FALSE;
    }
    if (moved) {
        // ResetEntry comes before LoadEntry so that an entry without a record does not show the
        // previous entry's fields, which LoadEntry leaves untouched when nothing is found.
        ResetEntry();
        LoadEntry(static_cast<int>(entryNumber));
        return;
    }
    // The page stays on the entry it shows.
    entryNumber = old;
    const bool was = writing_;
    writing_ = true;
    framework::setWindowTextIfDifferent(::GetDlgItem(m_hWnd, kNumber), std::to_string(old));
    SendDlgItemMessageA(m_hWnd, kSpin, UDM_SETPOS, 0, MAKELPARAM(old, 0));
    writing_ = was;
}

void CScanPage::browse() {
    // Pending edits are exchanged first, because the UpdateData(FALSE) after a choice rewrites
    // every control from the members.
    if (!UpdateData(TRUE)) return;
    if (folderMode) {
        const std::string title = loadString(IDS_FOLDER_TITLE);
        char shown[MAX_PATH] = "";
        BROWSEINFOA info{};
        info.hwndOwner = m_hWnd;
        info.pszDisplayName = shown;
        info.lpszTitle = title.c_str();
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        LPITEMIDLIST list = SHBrowseForFolderA(&info);
        if (!list) return;
        char path[MAX_PATH] = "";
        if (SHGetPathFromIDListA(list, path)) {
            application = path;
            UpdateData(FALSE);  // the folder edit's change marks the entry
            changed = 1;
        }
        CoTaskMemFree(list);
        return;
    }
    // The filter's pairs are separated by "|" in the string table.
    std::string filter = loadString(IDS_PROGRAM_FILTER);
    // The filter ends in "||", so after the swap it ends in two NULs, the terminator the open
    // dialog needs.
    for (char& c : filter)
        if (c == '|') c = '\0';
    const std::string extension = loadString(IDS_PROGRAM_EXTENSION);
    // With no application, the dialog opens on a pattern built from the extension string. The copy
    // is cut to MAX_PATH - 1 characters so the zeroed buffer keeps its terminator.
    const std::string initial = application.empty() ? "*." + extension : application;
    char file[MAX_PATH] = "";
    std::memcpy(file, initial.data(), initial.size() < MAX_PATH - 1 ? initial.size() : MAX_PATH - 1);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.hInstance = ccapp::kAppModule;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    ofn.lpstrDefExt = extension.c_str();
    if (!GetOpenFileNameA(&ofn)) return;
    application = file;
    UpdateData(FALSE);  // the application edit's change marks the entry
}

void CScanPage::hidden() {
    const bool edited = entryChanged != 0;
    // The current entry is saved on every hide, but a failure is reported only when the user had
    // edited it.
    if (!SaveEntry(static_cast<int>(entryNumber)) && edited)
        framework::AfxMessageBox(loadString(IDS_SAVE_FAILED), MB_OK | MB_ICONEXCLAMATION);
    // Slider moves, Defaults and entry edits all set changed, so any of them sends the scan
    // settings and uploads the Scan To menu.
    if (changed) {
        theServices.SetScanSettings(settings);
        changed = 0;
        theServices.UploadScanToMenu();
        entryChanged = 0;
    }
}

LRESULT CScanPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SHOWWINDOW:
        if (wParam) {
            // Each showing rereads the settings from the service and reloads the current entry;
            // hidden runs only once the page is initialised.
            theServices.GetScanSettings(settings);
            LoadEntry(static_cast<int>(entryNumber));
        } else if (initialised) {
            hidden();
        }
        break;
    case WM_HSCROLL:
        // The record follows the sliders, so later exchanges into the
        // controls keep the user's positions.
        settings.Mode = static_cast<BYTE>(SendDlgItemMessageA(m_hWnd, kType, TBM_GETPOS, 0, 0));
        settings.Contrast = static_cast<BYTE>(4 - SendDlgItemMessageA(m_hWnd, kContrast, TBM_GETPOS, 0, 0));
        UpdateTexts();
        changed = 1;
        break;
    case WM_CLOSE:
    case WM_DESTROY:
        if (entries_.IsOpen()) entries_.Close();
        break;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const WORD code = HIWORD(wParam);
        // Button clicks are handled even while writing_ is set; only the edit and combo box
        // notifications below are suppressed.
        if (code == BN_CLICKED && id == kDefaults) {
            // Only the sliders: the entry's controls may hold edits not yet exchanged.
            CMFPServices::GetDefaultScanSettings(settings);
            SendDlgItemMessageA(m_hWnd, kType, TBM_SETPOS, TRUE, settings.Mode > 5 ? 5 : settings.Mode);
            SendDlgItemMessageA(m_hWnd, kContrast, TBM_SETPOS, TRUE,
                                settings.Contrast > 4 ? 0 : 4 - settings.Contrast);
            UpdateTexts();
            changed = 1;
            return 0;
        }
        if (code == BN_CLICKED && id == kClear) {
            // Clearing entry 3 or above empties its name, so the next SaveEntry deletes its record
            // instead of writing it.
            ResetEntry();
            markEntryChanged();
            return 0;
        }
        if (code == BN_CLICKED && id == kBrowse) {
            browse();
            return 0;
        }
        if (writing_) break;
        if (code == EN_CHANGE && id == kNumber) {
            entryNumberChanged();
            return 0;
        }
        if (code == EN_CHANGE && id == kName) {
            markEntryChanged();
            // Four characters are enough to tell whether the name is empty; a non-empty name
            // unlocks the entry's other controls.
            char text[4] = "";
            GetDlgItemTextA(m_hWnd, kName, text, sizeof text);
            EnableEntryControls(text[0] != '\0');
            return 0;
        }
        if ((code == EN_CHANGE && id == kApplication) || (code == CBN_SELCHANGE && id == kFileType)) {
            markEntryChanged();
            return 0;
        }
        break;
    }
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}
