/*
 * Draws the platform's stock icons by code and keeps each one once made. draw paints one square
 * raster of SM_CXICON pixels on the button-face colour, using disc for the round icons and glyph
 * for the centred characters. stockIconPicture draws a picture only for the five stock ids it
 * accepts and returns null for any other id. It caches each picture under a mutex, so every later
 * request for that id shares the same const picture.
 */
#include "platform/framework/stock_icons.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/framework/system.h"

namespace framework::detail {

namespace {

constexpr uint32_t kRed = 0xD01010, kBlue = 0x1050C0, kYellow = 0xF0D020, kWhite = 0xFFFFFF, kBlack = 0x000000;

// A disc filling the icon, the background left as the button face.
void disc(Raster& r, uint32_t colour) {
    // Coordinates are doubled so that the centre stays exact for an even size. For n = 32, c2 = 31
    // and the centre is at 15.5, so dx = 2x - 31. The test radius is n - 2 = 30, which means 900
    // is compared with dx² + dy². Column 0 gives 961 and stays button face, so the disc keeps a
    // one-pixel margin.
    int n = r.width(), c2 = n - 1;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int dx = 2 * x - c2, dy = 2 * y - c2;
            if (dx * dx + dy * dy <= (n - 2) * (n - 2)) r.set(x, y, colour);
        }
}

void glyph(Raster& r, const char* text, uint32_t colour, int size) {
    int w = r.textWidth(text, size, true);
    // Centres the text across the width and places it 2 pixels above the vertical centre.
    r.text((r.width() - w) / 2, (r.height() - size) / 2 - 2, text, colour, size, true);
}

Raster draw(int id) {
    int n = GetSystemMetrics(SM_CXICON);
    Raster r(n, n, kFace);
    switch (id) {
    case IDI_HAND:
        disc(r, kRed);
        // Two diagonal strokes, each 5 pixels wide, run from n/4 to n - n/4. At n = 32 that is i =
        // 8 to 23.
        for (int i = n / 4; i < n - n / 4; ++i)
            for (int t = -2; t <= 2; ++t) {
                r.set(i + t, i, kWhite);
                r.set(n - 1 - i + t, i, kWhite);
            }
        break;
    case IDI_QUESTION:
        disc(r, kBlue);
        glyph(r, "?", kWhite, n * 3 / 4);
        break;
    case IDI_ASTERISK:
        disc(r, kBlue);
        glyph(r, "i", kWhite, n * 3 / 4);
        break;
    case IDI_EXCLAMATION:
        for (int y = 2; y < n - 1; ++y) {
            // The half-width grows by one every two rows from 1 at the apex (y = 2). At n = 32 the
            // last row is y = 30, with half-width 15, which spans x = 1 to 31.
            int half = (y - 2) / 2 + 1;
            for (int x = n / 2 - half; x <= n / 2 + half; ++x) r.set(x, y, kYellow);
        }
        glyph(r, "!", kBlack, n * 5 / 8);
        break;
    default:  // the application: a window with its caption
        r.fill({3, 5, n - 3, n - 4}, kWhite);
        r.frame({3, 5, n - 3, n - 4}, kBlack);
        r.fill({4, 6, n - 4, 11}, kCaption);
        break;
    }
    return r;
}

}  // namespace

std::shared_ptr<const Raster> stockIconPicture(int id) {
    if (id != static_cast<int>(IDI_HAND) && id != static_cast<int>(IDI_QUESTION) && id != static_cast<int>(IDI_EXCLAMATION) &&
        id != static_cast<int>(IDI_ASTERISK) && id != static_cast<int>(IDI_APPLICATION))
        return nullptr;
    static std::mutex m;
    static std::map<int, std::shared_ptr<const Raster>> made;
    std::lock_guard<std::mutex> hold(m);
    // made[id] creates an empty slot that is filled only on the first request. Later requests hand
    // back the same pointer without drawing again.
    auto& p = made[id];
    if (!p) p = std::make_shared<Raster>(draw(id));
    return p;
}

}  // namespace framework::detail
