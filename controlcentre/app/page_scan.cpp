#include "controlcentre/app/page_scan.h"

CScanPage::CScanPage(CSettingsDlg* dlg) : CSkinDialog(IDD), settings_(dlg) {}
