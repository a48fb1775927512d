// The Speed Send page: the editor of the Speed Send list the device's front
// panel offers. Entries 1 to 59 are single destinations (a name with an
// e-mail address and/or a fax number), groups 60 to 69 named sets of
// entries. The page edits one entry and one group at a time, straight in
// the registry lists, and uploads the whole list to the device when it is
// hidden after a change.
#pragma once

#include <string>

#include "controlcentre/app/colorlabel.h"
#include "controlcentre/app/skinbutton.h"
#include "controlcentre/app/skindialog.h"
#include "controlcentre/services/recordset.h"

class CSettingsDlg;

class CSpeedSendPage : public CSkinDialog {
public:
    enum { IDD = 547 };
    // FindEntry and FindGroup when no record has the number.
    static constexpr int kNotFound = RS_NO_VALUE;

    explicit CSpeedSendPage(CSettingsDlg* dlg);

    BOOL OnInitDialog() override;
    void DoDataExchange(framework::CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

    // The data exchange of one half of the page only (save: from the
    // controls); clears that half's changed flag when it succeeds.
    bool ExchangeEntry(bool save);
    bool ExchangeGroup(bool save);
    // Position of the record with that number (the set is left on it), or
    // kNotFound.
    int FindEntry(int n);
    int FindGroup(int g);
    bool LoadEntry(int n);
    bool SaveEntry(int n);
    bool LoadGroup(int g);
    bool SaveGroup(int g);
    void ClearEntry();
    void ClearGroup();
    // Takes entry n out of every group record and out of the member list.
    void RemoveFromGroups(int n);
    void EnableEntryControls(bool on);
    void EnableGroupControls(bool on);

    // The entry being edited.
    unsigned entryNumber = 1;
    std::string entryName, emailAddress, faxNumber;
    int type = -1;  // -1 none, 0 e-mail, 1 fax
    int faxNoEmail = 0;
    // The group being edited; its members are the items of the list box.
    unsigned groupNumber = 60;
    std::string groupName;

    bool entryChanged = false, groupChanged = false;
    // Any entry or group change since the page was shown: upload on hide.
    bool listChanged = false;
    bool initialised = false;

    CColorLabel heading;
    CSkinButton clearEntryButton, addButton, removeButton, clearGroupButton;

protected:
    CSettingsDlg* settings_;

private:
    void markEntryChanged();
    void markGroupChanged();
    void entryNumberChanged();
    void groupNumberChanged();
    // Saves a changed entry before another is loaded; false (after the
    // message, back on the old number) when that failed.
    bool leaveEntry();
    bool leaveGroup();
    // Loads another entry (saving a changed one first); false when the
    // save failed.
    bool chooseEntry(DWORD number);
    void nameChosen();
    void rebuildNameList();
    void emailEdited();
    void faxEdited();
    void checkFaxNumber();
    void addMember();
    void removeMember();
    // Whether the member list holds entry `number`.
    bool memberListed(int number) const;
    bool deleteCurrent(CRegRecordSet& set);
    HWND item(int id) const;
    std::string text(int id) const;

    CRegRecordSet entries_, groups_;
    // Which half the data exchange covers.
    bool exchangeEntry_ = true, exchangeGroup_ = true;
    // Set while the page writes its own controls: their notifications are
    // no edits by the user.
    int writing_ = 0;
};
