// The Scan page: the device's default scan settings and the editor of the
// Scan To menu its panel offers. Entries 1 to 14 live in the registry list
// "ScanToEntries" and are edited one at a time; entry 1 is always the user
// folder, entry 2 always e-mail, entries 3 to 14 name programs. The entry
// shown is saved whenever the user moves to another one and when the page
// is hidden; after a change the scan settings go to the registry and the
// device, and the menu is uploaded to the device.
#pragma once

#include <string>

#include "controlcentre/app/colorlabel.h"
#include "controlcentre/app/skinbutton.h"
#include "controlcentre/app/skindialog.h"
#include "controlcentre/services/recordset.h"
#include "controlcentre/services/settingsrecords.h"

class CSettingsDlg;

class CScanPage : public CSkinDialog {
public:
    enum { IDD = 536 };
    explicit CScanPage(CSettingsDlg* dlg);

    BOOL OnInitDialog() override;
    void DoDataExchange(framework::CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

    void UpdateTexts();
    // Position of the record of entry n in the list, or RS_NO_VALUE.
    int FindEntry(int n);
    void LoadEntry(int n);
    bool SaveEntry(int n);
    void ResetEntry();
    void EnableEntryControls(bool on);

    // Limits of the entry's texts.
    static constexpr int kNameChars = 13;
    static constexpr int kApplicationChars = 128;

    tvn::ScanSettings settings;
    unsigned entryNumber = 1;
    std::string displayName;
    std::string application;  // entries 1 and 2: a folder
    int fileType = -1;        // index in the file type list; -1 before the first load

    BYTE changed = 0;       // settings or menu changed: applied on hide
    BYTE entryChanged = 0;  // the entry shown was edited
    BYTE initialised = 0;
    BYTE folderMode = 0;    // the browse button chooses a folder

    CColorLabel heading;
    CSkinButton defaultsButton, clearButton;

protected:
    CSettingsDlg* settings_;

private:
    void markEntryChanged();
    // Data exchange into the controls; the notifications it causes are not
    // the user's edits.
    void fillControls();
    void entryNumberChanged();
    void browse();
    void hidden();

    CRegRecordSet entries_;
    UINT typeTexts_[6] = {};
    UINT contrastTexts_[5] = {};
    bool writing_ = false;
};
