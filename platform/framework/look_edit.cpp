// Edits (and the rich edit, IP-address and hot-key fields drawn like
// them): a sunken field and its text, one line unless ES_MULTILINE.
#include "platform/framework/looks.h"

namespace framework::detail {

void drawEdit(Raster& r, HWND h, const RECT& box, Look& look) {
    DWORD style = styleOf(h);
    bool multiline = (style & ES_MULTILINE) != 0;
    r.fill(box, look.fill ? look.background : (style & ES_READONLY) || !look.enabled ? kFace : kWindow);
    r.edge(box, false);
    std::string text = windowText(h);
    if (style & ES_PASSWORD) text.assign(text.size(), '*');
    RECT place{box.left + 3, box.top + 2, box.right - 2, box.bottom - 1};
    // An edit scrolls a text wider than itself, so only a field too low for its line cuts it.
    Look own = look;
    label(r, place, text, own, look.textInk(), multiline ? DT_WORDBREAK | DT_NOPREFIX : DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (gdi::measure(look.font, "").height > box.bottom - box.top) look.cut = true;
}

}  // namespace framework::detail
