// Combo boxes: the field with its drop-down button; a box with an edit
// child leaves the text to the edit.
#include <algorithm>

#include "platform/framework/looks.h"

namespace framework::detail {

RECT dropDownButton(Raster& r, const RECT& field, Look& look) {
    RECT button{field.right - 17, field.top + 2, field.right - 2, field.bottom - 2};
    buttonFace(r, button, false);
    arrow(r, button, Arrow::Down, look.enabled ? kText : kShadow);
    return button;
}

void drawComboBox(Raster& r, HWND h, const RECT& box, Look& look) {
    RECT field{box.left, box.top, box.right, std::min<LONG>(box.bottom, box.top + 21)};
    r.fill(field, look.enabled ? kWindow : kFace);
    r.edge(field, false);
    RECT button = dropDownButton(r, field, look);
    if (!GetDlgItem(h, kComboEditId))
        rowText(r, {field.left + 3, field.top, button.left - 1, field.bottom}, windowText(h), look, look.textInk());
}

}  // namespace framework::detail
