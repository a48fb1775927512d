#include "controlcentre/app/page_controlform.h"

CControlFormPage::CControlFormPage(CSettingsDlg* dlg) : CSkinDialog(IDD), settings_(dlg) {}
