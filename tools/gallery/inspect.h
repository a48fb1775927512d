// What the gallery looks for in a drawn window: a caption or a control's
// text that did not fit its place (measured in the font it was drawn in),
// two sibling controls that overlap where their dialog does not mean them
// to, and a picture static that draws nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/window/window.h"

namespace gallery {

// Two controls of a dialog that lie over each other on purpose (by id).
struct MeantOverlap {
    int first = 0;
    int second = 0;
};

struct InspectOptions {
    std::vector<MeantOverlap> meant;
    // Picture statics without an image yet are left alone: a dialog drawn
    // from its template alone gets its pictures from its procedure.
    bool picturesNeedImages = false;
};

// The faults of a window drawn just before (framework::drawWindow), one
// line each; none for a window that shows everything it should.
std::vector<std::string> inspect(HWND window, const InspectOptions& options = {});

}  // namespace gallery
