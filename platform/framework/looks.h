// The default look of the framework's controls: one drawing function for
// each class (each in its own look_*.cpp file), called by the controls'
// WM_PAINT with the control's client area as `box`, and the helpers they
// share. Texts are drawn in the control's font (WM_SETFONT, or the one its
// parent selected answering WM_CTLCOLOR*, else the dialog face) and laid
// out as the platform lays them out.
#pragma once

#include <string>

#include "platform/framework/control_state.h"
#include "platform/framework/gdi_internal.h"
#include "platform/framework/picture.h"
#include "platform/framework/scrollbar.h"

namespace framework::detail {

// How a control is to be drawn: its parent's WM_CTLCOLOR answer, its font
// and state, and whether a text it drew did not fit its place.
struct Look {
    uint32_t ink = kText;
    bool fill = false;  // the parent gave a brush: its colour is `background`
    uint32_t background = kFace;
    HFONT font = 0;
    bool enabled = true;
    bool cut = false;
    // The ink of text: grey for a disabled control.
    uint32_t textInk() const { return enabled ? ink : kShadow; }
};

std::string className(HWND h);
DWORD styleOf(HWND h);

// A text in `box` laid out for the DT_ format in the look's font; a text
// that does not fit sets look.cut.
void label(Raster& r, const RECT& box, const std::string& text, Look& look, uint32_t ink, UINT format);
// A single-line text in the middle of the box's height, from its left.
inline void rowText(Raster& r, const RECT& box, const std::string& text, Look& look, uint32_t ink) {
    label(r, box, text, look, ink, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}
int textWidth(const Look& look, const std::string& text);

// A triangle pointing up, down, left or right, centred in `box`.
enum class Arrow { Up, Down, Left, Right };
void arrow(Raster& r, const RECT& box, Arrow direction, uint32_t colour);
// A raised or pressed button face.
void buttonFace(Raster& r, const RECT& box, bool pressed);
// The drop-down button inside the right end of a sunken field; answers its box.
RECT dropDownButton(Raster& r, const RECT& field, Look& look);
// Two arrow buttons filling the box, up above down.
void upDownButtons(Raster& r, const RECT& box, uint32_t ink);

void drawButton(Raster& r, HWND h, const RECT& box, Look& look);
// The caption bar of top-level window `top` across the raster's top.
void drawCaption(Raster& r, HWND top);
void drawStatic(Raster& r, HWND h, const RECT& box, Look& look);
void drawEdit(Raster& r, HWND h, const RECT& box, Look& look);
void drawListBox(Raster& r, HWND h, const RECT& box, Look& look);
void drawComboBox(Raster& r, HWND h, const RECT& box, Look& look);
void drawProgress(Raster& r, HWND h, const RECT& box, Look& look);
void drawUpDown(Raster& r, HWND h, const RECT& box, Look& look);
void drawListView(Raster& r, HWND h, const RECT& box, Look& look);
void drawHeader(Raster& r, HWND h, const RECT& box, Look& look);
void drawScrollBar(Raster& r, HWND h, const RECT& box, Look& look);
void drawTreeView(Raster& r, HWND h, const RECT& box, Look& look);
void drawToolbar(Raster& r, HWND h, const RECT& box, Look& look);
void drawMonthCalendar(Raster& r, HWND h, const RECT& box, Look& look);
void drawDateTimePicker(Raster& r, HWND h, const RECT& box, Look& look);
void drawTab(Raster& r, HWND h, const RECT& box, Look& look);
// A scroll bar of the information `si` in `box`: arrows at both ends and
// the thumb where the position lies (none when disabled or too short).
void drawBar(Raster& r, const RECT& box, const SCROLLINFO& si, bool vertical, bool enabled, uint32_t background);

}  // namespace framework::detail
