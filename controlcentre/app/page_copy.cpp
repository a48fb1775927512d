#include "controlcentre/app/page_copy.h"

CCopyPage::CCopyPage(CSettingsDlg* dlg) : CSkinDialog(IDD), settings_(dlg) {}
