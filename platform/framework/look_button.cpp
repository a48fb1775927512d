// Buttons: push buttons, check boxes, radio buttons and group boxes.
#include <algorithm>

#include "platform/framework/looks.h"

namespace framework::detail {

namespace {

constexpr DWORD kMultiline = 0x2000;  // BS_MULTILINE
constexpr int kMark = 13;             // the check mark's square and the radio's circle

bool isCheck(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool isRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// The sunken two-pixel border of a check box: shadow over dark shadow on
// the upper left, highlight over face on the lower right.
void sunken(Raster& r, const RECT& mark) {
    r.edge(mark, false);
    RECT inner{mark.left + 1, mark.top + 1, mark.right - 1, mark.bottom - 1};
    r.fill({inner.left, inner.top, inner.right, inner.top + 1}, kDarkShadow);
    r.fill({inner.left, inner.top, inner.left + 1, inner.bottom}, kDarkShadow);
    r.fill({inner.left, inner.bottom - 1, inner.right, inner.bottom}, kFace);
    r.fill({inner.right - 1, inner.top, inner.right, inner.bottom}, kFace);
}

void checkMark(Raster& r, const RECT& mark, LRESULT check, bool enabled) {
    r.fill(mark, enabled ? kWindow : kFace);
    sunken(r, mark);
    if (check == BST_INDETERMINATE) r.fill({mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3}, kShadow);
    if (check != BST_CHECKED) return;
    // The tick: a short stroke down to the right, then a long one up.
    uint32_t ink = enabled ? kText : kShadow;
    for (int i = 0; i < 7; ++i) {
        int x = mark.left + 3 + i;
        int y = i < 3 ? mark.top + 5 + i : mark.top + 7 - (i - 2);
        r.fill({x, y, x + 1, y + 3}, ink);
    }
}

void radioMark(Raster& r, const RECT& mark, bool checked, bool enabled) {
    // A circle sunken as a check box is: two rings, shadow over dark shadow
    // on the upper-left half and highlight over face on the rest, round a
    // white inside.
    int d = kMark, cx2 = 2 * mark.left + d, cy2 = 2 * mark.top + d;
    for (int y = 0; y < d; ++y)
        for (int x = 0; x < d; ++x) {
            int dx = 2 * (mark.left + x) + 1 - cx2, dy = 2 * (mark.top + y) + 1 - cy2;
            int dist = dx * dx + dy * dy;
            if (dist > d * d) continue;
            bool upperLeft = dx + dy < 0;
            uint32_t c = enabled ? kWindow : kFace;
            if (dist > (d - 2) * (d - 2)) c = upperLeft ? kShadow : kHighlight;
            else if (dist > (d - 4) * (d - 4)) c = upperLeft ? kDarkShadow : kFace;
            if (checked && dist <= 5 * 5) c = enabled ? kText : kShadow;
            r.set(mark.left + x, mark.top + y, c);
        }
}

}  // namespace

void drawButton(Raster& r, HWND h, const RECT& box, Look& look) {
    DWORD style = styleOf(h);
    DWORD type = style & BS_TYPEMASK;
    std::string text = windowText(h);
    LRESULT check = SendMessageA(h, BM_GETCHECK, 0, 0);
    UINT lines = (style & kMultiline) ? DT_WORDBREAK | gdi::kPlaceAllLines : DT_SINGLELINE;
    if (type == BS_GROUPBOX) {
        // The frame runs through the middle of the label's line; the label
        // blanks it out. The inside is left as the parent drew it.
        int line = gdi::measure(look.font, "").height;
        r.frame({box.left, box.top + line / 2, box.right, box.bottom}, kShadow);
        r.frame({box.left + 1, box.top + line / 2 + 1, box.right - 1, box.bottom - 1}, kHighlight);
        r.frame({box.left, box.top + line / 2, box.right - 1, box.bottom - 1}, kShadow);
        if (text.empty()) return;
        int w = std::min<int>(textWidth(look, text), box.right - box.left - 16);
        RECT place{box.left + 8, box.top, box.left + 12 + w, box.top + line};
        r.fill(place, look.fill ? look.background : kFace);
        label(r, {place.left + 2, place.top, place.right - 2, place.bottom}, text, look, look.textInk(), DT_SINGLELINE);
        return;
    }
    bool pushLike = (style & BS_PUSHLIKE) && (isCheck(type) || isRadio(type));
    if (isCheck(type) || isRadio(type)) {
        if (pushLike) {
            buttonFace(r, box, check == BST_CHECKED);
            label(r, {box.left + 4, box.top + 2, box.right - 4, box.bottom - 2}, text, look, look.textInk(),
                  DT_CENTER | DT_VCENTER | lines);
            return;
        }
        if (look.fill) r.fill(box, look.background);
        bool markRight = (style & BS_LEFTTEXT) != 0;
        int cy = static_cast<int>((box.top + box.bottom) / 2);
        RECT mark = markRight ? RECT{box.right - kMark, cy - kMark / 2, box.right, cy - kMark / 2 + kMark}
                              : RECT{box.left, cy - kMark / 2, box.left + kMark, cy - kMark / 2 + kMark};
        if (isRadio(type)) radioMark(r, mark, check == BST_CHECKED, look.enabled);
        else checkMark(r, mark, check, look.enabled);
        RECT place = markRight ? RECT{box.left, box.top, box.right - kMark - 4, box.bottom}
                               : RECT{box.left + kMark + 4, box.top, box.right, box.bottom};
        label(r, place, text, look, look.textInk(), DT_VCENTER | lines);
        return;
    }
    bool pushed = (SendMessageA(h, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    buttonFace(r, box, pushed);
    if (type == BS_DEFPUSHBUTTON) r.frame(box, kText);
    RECT place{box.left + 3, box.top + 2, box.right - 3, box.bottom - 2};
    if (pushed) place = {place.left + 1, place.top + 1, place.right + 1, place.bottom + 1};
    label(r, place, text, look, look.textInk(), DT_CENTER | DT_VCENTER | lines);
}

}  // namespace framework::detail
