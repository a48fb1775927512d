// The settings dialog: a frame hosting eight pages (modeless child dialogs)
// of which one is shown at a time. The Welcome page's buttons choose the
// page; the single OK button leads back to the return page.
#pragma once

#include "controlcentre/app/colorlabel.h"
#include "controlcentre/app/skinbutton.h"
#include "controlcentre/app/skindialog.h"

class CSettingsDlg : public CSkinDialog {
public:
    explicit CSettingsDlg(framework::CWnd* parent = nullptr);
    ~CSettingsDlg() override;

    // Page indices, in the order the pages are added.
    enum Page { Welcome, Print, Fax, FaxAdvanced, SpeedSend, Copy, Scan, ControlForm, kMaxPages };

    void AddPage(CSkinDialog* page);
    // Hides the current page, then shows page `index` (creating its window
    // on first use). An index outside the table only hides the current page.
    void ShowPage(int index);
    // The common look of a page's heading label (control 2210).
    void StyleHeaderLabel(CColorLabel& label);

    BOOL OnInitDialog() override;
    // Enter does not close the dialog.
    void OnOK() override;
    BOOL DestroyWindow() override;
    void DoDataExchange(framework::CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CSkinButton okButton;
    CSkinDialog* pages[kMaxPages] = {};
    int pageCount = 0;
    int currentPage = -1;
    int returnPage = 0;
};
