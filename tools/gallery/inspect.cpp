/*
 * Looks over a drawn window and returns one line for each fault found. inspect checks the window's
 * own caption and text, then inspectChildren walks every visible child depth first: each gets
 * cut-off text and empty-picture checks, and each pair of visible siblings of one parent is tested
 * for overlapping screen rectangles unless either frames others or the pair is meant to overlap.
 * The helpers judge a control's kind by its class name and style bits.
 */
#include "tools/gallery/inspect.h"

#include <algorithm>
#include <string>

#include "platform/framework/caption.h"
#include "platform/framework/controls.h"
#include "platform/framework/picture.h"
#include "platform/framework/system.h"
#include "platform/framework/ui.h"

namespace gallery {

namespace {

constexpr DWORD kFrameKinds[] = {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0x10, 0x11, 0x12};  // rectangles, frames, etched lines
constexpr UINT kGetBuddy = WM_USER + 106;                                       // UDM_GETBUDDY

std::string classOf(HWND h) {
    char cls[64] = "";
    GetClassNameA(h, cls, sizeof cls);
    return cls;
}
DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

std::string describe(HWND h) {
    std::string text = framework::ui::text(h);
    // Text over 40 characters is cut to 40 and marked "...", so a finding reads like Button 1 "OK"
    // on one short line.
    if (text.size() > 40) text = text.substr(0, 40) + "...";
    return classOf(h) + " " + std::to_string(GetDlgCtrlID(h)) + " \"" + text + "\"";
}

bool isPicture(HWND h) {
    if (classOf(h) != "Static") return false;
    DWORD kind = styleOf(h) & SS_TYPEMASK;
    return kind == SS_BITMAP || kind == SS_ICON;
}

// Controls that frame others: group boxes, static frames and lines, tab controls.
bool frames(HWND h) {
    std::string cls = classOf(h);
    // Only group boxes frame among buttons; push buttons and check boxes take part in the overlap
    // test.
    if (cls == "Button") return (styleOf(h) & BS_TYPEMASK) == BS_GROUPBOX;
    if (cls == "SysTabControl32") return true;
    if (cls == "Static") return std::find(std::begin(kFrameKinds), std::end(kFrameKinds), styleOf(h) & SS_TYPEMASK) != std::end(kFrameKinds);
    return false;
}

// The part of a control a user sees: a combo box's closed field, not its list.
RECT shownRect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    // The height is capped at 21 pixels from the top, so a combo box taller than that is compared
    // by its top 21 pixels only.
    if (classOf(h) == "ComboBox") r.bottom = std::min<LONG>(r.bottom, r.top + 21);
    return r;
}

bool meant(const InspectOptions& o, HWND a, HWND b) {
    int x = GetDlgCtrlID(a), y = GetDlgCtrlID(b);
    // Pairs listed in the options match in either order, by control id.
    for (const MeantOverlap& m : o.meant)
        if ((m.first == x && m.second == y) || (m.first == y && m.second == x)) return true;
    // An up-down control sits on the edge of its buddy.
    if (classOf(a) == "msctls_updown32" && static_cast<HWND>(SendMessageA(a, kGetBuddy, 0, 0)) == b) return true;
    if (classOf(b) == "msctls_updown32" && static_cast<HWND>(SendMessageA(b, kGetBuddy, 0, 0)) == a) return true;
    return false;
}

bool drawsNothing(HWND h) {
    framework::Raster r = framework::currentPicture(h);
    // A picture of at most one pixel each way counts as drawing nothing.
    if (r.width() <= 1 && r.height() <= 1) return true;
    // A picture draws nothing when every pixel equals its top-left one; one differing pixel is
    // enough to count it as drawn.
    uint32_t first = r.pixel(0, 0);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            if (r.pixel(x, y) != first) return false;
    return true;
}

void inspectChildren(HWND parent, const InspectOptions& o, std::vector<std::string>& out) {
    std::vector<HWND> shown;
    // Only visible children take part, in the parent's z-order.
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsWindowVisible(c)) shown.push_back(c);
    for (HWND c : shown) {
        if (framework::textCutOff(c)) out.push_back("text cut off: " + describe(c));
        if (isPicture(c)) {
            // STM_GETIMAGE is asked for the image type the static's style names; a nonzero answer
            // means an image is set.
            bool image = SendMessageA(c, STM_GETIMAGE, (styleOf(c) & SS_TYPEMASK) == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP, 0) != 0;
            RECT r{};
            GetClientRect(c, &r);
            // A picture without an image is checked only when picturesNeedImages is set, and one
            // with an empty client area never is.
            if ((image || o.picturesNeedImages) && r.right > 0 && r.bottom > 0 && drawsNothing(c))
                out.push_back("picture draws nothing: " + describe(c));
        }
        // Grandchildren are inspected under their own parent, so overlaps are tested only between
        // siblings.
        inspectChildren(c, o, out);
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            HWND a = shown[i], b = shown[j];
            // A frame lies over its contents by design, so any pair with a group box, tab control
            // or static frame is skipped.
            if (frames(a) || frames(b) || meant(o, a, b)) continue;
            RECT ra = shownRect(a), rb = shownRect(b);
            // The comparisons are strict: a control ending at x=100 and one starting at x=100 only
            // touch and do not overlap.
            bool overlap = ra.left < rb.right && rb.left < ra.right && ra.top < rb.bottom && rb.top < ra.bottom;
            // A control of no width is never reported as overlapping.
            if (overlap && ra.right > ra.left && rb.right > rb.left) out.push_back("overlap: " + describe(a) + " and " + describe(b));
        }
}

}  // namespace

std::vector<std::string> inspect(HWND window, const InspectOptions& options) {
    std::vector<std::string> out;
    if (framework::captionCutOff(window)) out.push_back("caption cut off: \"" + framework::ui::text(window) + "\"");
    if (framework::textCutOff(window)) out.push_back("text cut off in the window's own painting");
    inspectChildren(window, options, out);
    return out;
}

}  // namespace gallery
