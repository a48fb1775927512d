// A plain popup frame of the settings dialog's page size, in the program's
// module, that holds one page on its own in a test.
#pragma once

#include "controlcentre/app/resources.h"
#include "platform/framework/afx.h"
#include "platform/framework/dialog.h"

inline BOOL createPageFrame(framework::CDialog& frame, int templateId) {
    framework::DialogTemplate t;
    t.style = WS_POPUP;
    t.cx = 353;
    t.cy = 260;
    framework::registerDialog(ccapp::kAppModule, templateId, t);
    frame.module = ccapp::kAppModule;
    return frame.Create(templateId);
}
