// The Control Form page: which Speed Send entries the printed Control Form
// offers as senders ("From", at most 8) and destinations ("To", at most 16).
// Every Add and Remove is written to the entry's record at once.
#pragma once

#include <string>

#include "controlcentre/app/colorlabel.h"
#include "controlcentre/app/skinbutton.h"
#include "controlcentre/app/skindialog.h"
#include "controlcentre/services/recordset.h"

class CSettingsDlg;

class CControlFormPage : public CSkinDialog {
public:
    enum { IDD = 537 };
    explicit CControlFormPage(CSettingsDlg* dlg);

    BOOL OnInitDialog() override;
    void DoDataExchange(framework::CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

    void Populate();
    void SetupColumns(HWND list);
    // which: 0 To, 1 From, -1 nothing written.
    void AddToList(HWND list, const std::string& name, const std::string& type, DWORD number, int which);
    bool SetControlFormFlag(DWORD number, int which, DWORD value);

    CColorLabel heading;
    CSkinButton addFrom, removeFrom, addTo, removeTo;

protected:
    CSettingsDlg* settings_;

private:
    void addSelected(HWND to, int which, int limit, int button);
    void removeSelected(HWND from, int which, int limit, int removeButton, int addButton);
    void clicked(int id);

    CRegRecordSet entries_, groups_;
};
