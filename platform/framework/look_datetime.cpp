// Month calendars (the month shown) and date and time pickers (the date or
// time chosen in a sunken field, with the drop-down button or the arrows).
#include <cstdio>

#include "platform/framework/listview.h"
#include "platform/framework/looks.h"
#include "platform/framework/othercontrols.h"

namespace framework::detail {

void drawMonthCalendar(Raster& r, HWND h, const RECT& box, Look& look) {
    r.fill(box, kWindow);
    r.edge(box, false);
    SYSTEMTIME st{};
    if (!SendMessageA(h, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&st))) return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u/%04u", st.wMonth, st.wYear);
    label(r, {box.left, box.top + 2, box.right, box.top + 18}, buf, look, look.textInk(), DT_CENTER | DT_SINGLELINE | DT_VCENTER);
}

void drawDateTimePicker(Raster& r, HWND h, const RECT& box, Look& look) {
    r.fill(box, look.enabled ? kWindow : kFace);
    r.edge(box, false);
    // A time (DTS_UPDOWN) is stepped with arrows; a date drops its calendar down.
    RECT button{box.right - 17, box.top + 2, box.right - 2, box.bottom - 2};
    if (styleOf(h) & DTS_UPDOWN)
        upDownButtons(r, button, look.enabled ? kText : kShadow);
    else
        button = dropDownButton(r, box, look);
    SYSTEMTIME st{};
    if (SendMessageA(h, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != static_cast<LRESULT>(GDT_VALID)) return;
    char buf[32];
    if ((styleOf(h) & DTS_TIMEFORMAT) == DTS_TIMEFORMAT)
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", st.wHour, st.wMinute, st.wSecond);
    else
        std::snprintf(buf, sizeof buf, "%02u/%02u/%04u", st.wMonth, st.wDay, st.wYear);
    rowText(r, {box.left + 3, box.top, button.left - 1, box.bottom}, buf, look, look.textInk());
}

}  // namespace framework::detail
