// The caption bar: the text from the bar's left end to the close box, or
// to the bar's end without one. A text too long for its place ends in
// "..." there, as the platform's does, and is noted as cut.
#include "platform/framework/caption.h"

#include <mutex>
#include <set>

#include "platform/framework/looks.h"

namespace framework {

namespace {

constexpr int kTextLeft = 4, kTextTop = 3, kTextSize = 12, kTextGap = 4;
constexpr int kCloseWidth = 16, kCloseHeight = 14, kCloseRight = 2, kCloseTop = 3;

std::mutex g_captionMutex;
std::set<HWND>& cutCaptions() {
    static std::set<HWND> s;
    return s;
}

bool hasCloseBox(DWORD style) { return (style & WS_SYSMENU) != 0; }

// Where the caption's text may go in a window `width` pixels wide.
int textRight(int width, DWORD style) {
    return width - kTextGap - (hasCloseBox(style) ? kCloseWidth + kCloseRight : 0);
}

// The close box: a raised button with a cross.
void drawCloseBox(Raster& r, int width) {
    RECT box{width - kCloseRight - kCloseWidth, kCloseTop, width - kCloseRight, kCloseTop + kCloseHeight};
    r.fill(box, kFace);
    r.edge(box, true);
    for (int i = 0; i < 7; ++i) {
        int x = box.left + 4 + i, y = box.top + 3 + i;
        r.fill({x, y, x + 2, y + 1}, kText);
        r.fill({box.right - 6 - i, y, box.right - 4 - i, y + 1}, kText);
    }
}

}  // namespace

int captionWidthFor(const std::string& caption, DWORD style) {
    return kTextLeft + Raster(1, 1).textWidth(caption, kTextSize, true) + (kTextGap + 1) +
           (hasCloseBox(style) ? kCloseWidth + kCloseRight : 0);
}

bool captionCutOff(HWND h) {
    std::lock_guard<std::mutex> hold(g_captionMutex);
    return cutCaptions().count(h) != 0;
}

namespace detail {

void drawCaption(Raster& r, HWND top) {
    const DWORD style = styleOf(top);
    r.fill({0, 0, r.width(), kCaptionHeight}, kCaption);
    std::string text = windowText(top);
    const int room = textRight(r.width(), style) - kTextLeft;
    bool cut = r.textWidth(text, kTextSize, true) > room;
    if (cut) {
        // Letters come off the end until the rest and "..." fit.
        while (!text.empty() && r.textWidth(text + "...", kTextSize, true) > room) text.pop_back();
        text += "...";
    }
    r.text(kTextLeft, kTextTop, text, kHighlight, kTextSize, true);
    if (hasCloseBox(style)) drawCloseBox(r, r.width());
    std::lock_guard<std::mutex> hold(g_captionMutex);
    if (cut) cutCaptions().insert(top);
    else cutCaptions().erase(top);
}

}  // namespace detail

}  // namespace framework
