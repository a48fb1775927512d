// Drawing a window to a picture for a person to look at: a 32-bit raster
// with fills, one-pixel frames and text (FreeType with the Liberation
// faces of fonts-liberation2, DejaVu when those are missing), written as
// PNG (libpng). A window is drawn with its caption, then its visible
// children in creation order (none for a minimized window), each in the
// default look of its class as its state shows through its messages
// (checks, positions, rows, texts).
// Since windows paint themselves into their top-level window's framebuffer
// (framework/paint.h), drawing a window sends each visible window, parents
// before children, WM_NCPAINT, WM_ERASEBKGND and WM_PAINT; the controls of
// the framework paint their default look in their WM_PAINT (asking their
// parent for colours with WM_CTLCOLOR*, owner-drawn buttons with
// WM_DRAWITEM), so a window's own painting lands over that look.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace framework {

// 0x00RRGGBB colours.
constexpr uint32_t kFace = 0xD4D0C8;       // button face
constexpr uint32_t kShadow = 0x808080;     // button shadow
constexpr uint32_t kHighlight = 0xFFFFFF;  // button highlight
constexpr uint32_t kDarkShadow = 0x404040;
constexpr uint32_t kWindow = 0xFFFFFF;
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kCaption = 0x0A246A;
constexpr uint32_t kSelection = 0x0A246A;

class Raster {
public:
    Raster(int width, int height, uint32_t colour = kFace);
    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t pixel(int x, int y) const;
    // Sets one pixel; nothing outside the raster.
    void set(int x, int y, uint32_t colour);
    uint32_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
    // Every pixel, top row first (as makeDib takes them).
    const std::vector<uint32_t>& pixels() const { return pixels_; }
    void fill(const RECT& r, uint32_t colour);
    void frame(const RECT& r, uint32_t colour);
    void edge(const RECT& r, bool raised);  // the two-tone 3-D border
    // Text with its top-left at (x, y), `size` pixels high; false without a font.
    bool text(int x, int y, const std::string& s, uint32_t colour, int size = 11, bool bold = false);
    int textWidth(const std::string& s, int size = 11, bool bold = false);
    bool writePng(const std::string& path) const;

private:
    void blend(int x, int y, uint32_t colour, int alpha);
    int width_, height_;
    std::vector<uint32_t> pixels_;
};

// The whole window (caption included) painted afresh and copied out of the
// framebuffer (for a child: its part of its top-level window's).
Raster drawWindow(HWND hwnd);
// What the framebuffer holds now (drawings through DCs since the last
// painting included), without painting; a 1 x 1 raster for a dead window.
Raster currentPicture(HWND hwnd);
// The same, written to a PNG file; false when the window is dead or the file cannot be written.
bool drawWindowToPng(HWND hwnd, const std::string& path);
// Whether a text of the window did not fit its place the last time the
// window was drawn: a control's own text (measured in the font it is drawn
// in), or a DrawText of its painting that did not fit its rectangle.
bool textCutOff(HWND h);
namespace detail {
// Notes how the window's text fitted when drawn (a cut text stays noted
// until the window is painted afresh).
void noteTextFit(HWND h, bool cut);
}  // namespace detail

// Caption height of a drawn window with WS_CAPTION.
constexpr int kCaptionHeight = 20;

}  // namespace framework
