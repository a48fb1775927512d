#include "controlcentre/app/page_speedsend.h"

CSpeedSendPage::CSpeedSendPage(CSettingsDlg* dlg) : CSkinDialog(IDD), settings_(dlg) {}
